// Pictures of the program's real windows for the user guide and the README: each window
// is created offscreen, connected to an in-process virtual module through the real
// driver library, driven as a user would, and grabbed to a PNG file.
#pragma once

#include <QString>
#include <QStringList>

namespace dxguide {

// Writes one PNG per window into the folder (created when missing) and gives the file
// names written. Throws std::runtime_error when a window cannot be made or the module
// cannot be reached: the guide is never built from a program that does not work.
QStringList RenderSnapshots(const QString& folder);

} // namespace dxguide
