// What Qt's PDF writer leaves out of the user guide, added after it has written the file:
// a creation date that comes from the source (SOURCE_DATE_EPOCH) instead of the clock, so
// that two builds of one source give the same bytes, and an outline (bookmarks) of the
// chapters and their sections, so that a reader jumps to a window's chapter.
//
// Qt does not tell where it put a heading, so each heading carries a link to
// "dxguide-outline:N" while the document is printed: the PDF writer turns that into a
// link annotation with the heading's page and place. FinishPdf reads them back, points
// the outline there and takes the links out again, in one incremental update appended
// to the file (the bytes Qt wrote stay as they are, except for the date).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class QTextDocument;

namespace dxguide {

struct OutlineHeading {
    QString title;
    int level = 2; // 2: a chapter (one per window), 3: a section inside it
};

// Marks every heading of the levels in the outline; gives them in order.
std::vector<OutlineHeading> MarkOutlineHeadings(QTextDocument& doc);

// The seconds since 1970 in SOURCE_DATE_EPOCH, when it is set to a number.
std::optional<qint64> SourceDateEpoch();

// The page (1 for the first) each of the first `count` marked headings is printed on, 0
// where one was not found: the contents page lists them.
std::vector<int> HeadingPages(const QByteArray& pdf, size_t count);

// Sets the creation date (when given) and adds the outline of the marked headings.
// Throws std::runtime_error when the file is not the PDF the writer makes or a marked
// heading was not found in it.
QByteArray FinishPdf(const QByteArray& pdf, const std::vector<OutlineHeading>& headings,
                     std::optional<qint64> creationEpoch);

} // namespace dxguide
