// How the desktop knows the program's windows: the icon they show (drawn from the same
// SVG file that is installed into the icon theme) and the names that tie them to the
// desktop entry w_dx610.desktop (the X11 window class, the Wayland application id).
#pragma once

#include <QIcon>

namespace dx {

// The window class every top-level window carries on X11; the desktop entry's
// StartupWMClass names it.
inline constexpr const char* kWindowClass = "W_dx610";
// The instance part of that class and the desktop entry's name without ".desktop".
inline constexpr const char* kDesktopName = "w_dx610";

// The program's icon at the sizes docks and title bars ask for.
QIcon ProgramIcon();

// Sets the icon of every window and the names above. After QApplication is made and
// before the first window is shown.
void SetDesktopIdentity();

} // namespace dx
