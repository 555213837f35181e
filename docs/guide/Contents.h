// The user guide's contents page, made from its chapters: the line "<!-- obsah -->" in
// the Markdown source becomes a numbered list of the second-level headings, so that a
// new chapter is listed without anyone editing the list.
#pragma once

#include <QString>
#include <QStringList>

namespace dxguide {

inline constexpr const char* kContentsMarker = "<!-- obsah -->";

// The chapter titles (the "## " headings), in order.
QStringList ChapterTitles(const QString& markdown);

// The source with the marker line replaced by the list; unchanged without a marker.
QString WithContents(const QString& markdown);

} // namespace dxguide
