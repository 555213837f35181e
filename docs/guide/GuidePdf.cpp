#include "GuidePdf.h"
#include "Language.h"

#include "Contents.h"
#include "PdfFinish.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <stdexcept>
#include <vector>

namespace dxguide {
namespace {

constexpr int kResolution = 300; // dots per inch of the PDF
// Windows are drawn at this fraction of their size on screen, so that a dialog of 500
// pixels takes about two thirds of the text width on A4.
constexpr double kPictureScale = 0.8;

QString ReadText(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString());
    return QString::fromUtf8(in.readAll());
}

// Second-level headings begin a page; gives their titles.
QStringList BreakPagesAtSections(QTextDocument& doc) {
    QStringList sections;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 2) continue;
        QTextCursor cursor(block);
        QTextBlockFormat format = block.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cursor.setBlockFormat(format);
        sections << block.text();
    }
    return sections;
}

// Loads every picture the text names from the folder and gives it its printed size.
void PlacePictures(QTextDocument& doc, const QString& folder) {
    struct Placed {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Placed> pictures;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures.push_back({it.fragment().position(), it.fragment().length(),
                                    it.fragment().charFormat().toImageFormat()});

    for (auto& p : pictures) {
        const QString file = QDir(folder).filePath(p.format.name());
        const QImage picture(file);
        if (picture.isNull()) throw std::runtime_error("missing picture " + file.toStdString());
        doc.addResource(QTextDocument::ImageResource, QUrl(p.format.name()), picture);
        p.format.setWidth(picture.width() * kPictureScale);
        p.format.setHeight(picture.height() * kPictureScale);
        QTextCursor cursor(&doc);
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(p.format);
    }
}

} // namespace

QStringList WriteGuidePdf(const QString& markdownFile, const QString& pictureFolder,
                          const QString& pdfFile) {
    QPdfWriter pdf(pdfFile);
    pdf.setResolution(kResolution);
    pdf.setTitle(dx::InEnglish() ? "W_DX610 – Help" : "W_DX610 – Nápověda");
    pdf.setCreator("W_DX610");
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));

    QTextDocument doc;
    QFont font("DejaVu Sans");
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setMarkdown(WithContents(ReadText(markdownFile)));
    PlacePictures(doc, pictureFolder);
    const QStringList sections = BreakPagesAtSections(doc);
    const std::vector<OutlineHeading> outline = MarkOutlineHeadings(doc);

    // Without a page size of its own the document is laid out on the PDF's pages, with
    // fonts and pictures scaled from screen to paper. The file is complete when print()
    // returns.
    doc.print(&pdf);
    QFile file(pdfFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        throw std::runtime_error("cannot write " + pdfFile.toStdString());
    const QByteArray finished = FinishPdf(file.readAll(), outline, SourceDateEpoch());
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(finished) != finished.size() || !file.flush())
        throw std::runtime_error("cannot write " + pdfFile.toStdString());
    return sections;
}

} // namespace dxguide
