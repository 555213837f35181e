// The user guide's contents page, made from its chapters: the line "<!-- obsah -->" in
// the Markdown source becomes a numbered list of the second-level headings, so that a
// new chapter is listed without anyone editing the list, and with the page it begins on.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QTextDocument;

namespace dxguide {

inline constexpr const char* kContentsMarker = "<!-- obsah -->";

// The chapter titles (the "## " headings), in order.
QStringList ChapterTitles(const QString& markdown);

// The source with the marker line replaced by the list; unchanged without a marker.
QString WithContents(const QString& markdown);

// Puts each chapter's page number at the right end of its line of the contents list made
// by WithContents (the document's units give the text's width). Without pages the numbers
// are blanks as wide as two digits, so that the line breaks as it will with them.
void AddContentsPages(QTextDocument& doc, const QStringList& titles, const std::vector<int>& pages,
                      double textWidth);

} // namespace dxguide
