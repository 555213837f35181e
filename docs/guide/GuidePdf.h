// Turns the Markdown source of the user guide into a PDF with Qt's own text engine:
// every second-level section (one per window) starts on a new page, pictures come from
// the folder of rendered windows.
#pragma once

#include <QString>
#include <QStringList>

namespace dxguide {

// Writes the PDF and gives the titles of the sections that start a page, in order.
// Throws std::runtime_error when the source cannot be read, a picture it names is
// missing, or the PDF cannot be written.
QStringList WriteGuidePdf(const QString& markdownFile, const QString& pictureFolder,
                          const QString& pdfFile);

} // namespace dxguide
