// Keeps one top-level menu of a menu bar at the bar's right end, as the last menu of the
// bar itself: its access key, the arrow keys and assistive technology reach it like any
// other, whatever menus are added to the bar later.
#pragma once

class QAction;
class QMenuBar;

namespace dx {

// The action (a menu's menuAction()) must already be the bar's last action.
void KeepAtRightEnd(QMenuBar* bar, QAction* last);

} // namespace dx
