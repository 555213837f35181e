#include "GuidePdf.h"
#include "Language.h"

#include "Contents.h"
#include "PdfFinish.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <algorithm>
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

// The width a line of text has on the page, in the document's units (screen pixels):
// QTextDocument::print lays an unpaginated document out on the printer's page, with 2 cm
// margins of its own inside the writer's.
double TextWidth(const QPdfWriter& pdf) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double sourceDpi = screen ? qRound(screen->logicalDotsPerInchX()) : 100.0;
    const double toDocument = sourceDpi / pdf.logicalDpiX();
    const int printMargin = int((2 / 2.54) * sourceDpi);
    return pdf.width() * toDocument - 2 * printMargin;
}

// Loads every picture the text names from the folder and gives it its printed size: a
// fixed fraction of its size on screen, but never wider than the text.
void PlacePictures(QTextDocument& doc, const QString& folder, double textWidth) {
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
        const double scale = std::min(kPictureScale, textWidth / picture.width());
        p.format.setWidth(picture.width() * scale);
        p.format.setHeight(picture.height() * scale);
        QTextCursor cursor(&doc);
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(p.format);
    }
}

struct Printed {
    QStringList sections;
    std::vector<OutlineHeading> outline;
    std::vector<int> chapterPages; // where each "## " chapter begins, 1 for the first page
};

// One print of the guide into the file, its contents page listing the chapters at the
// pages given (blank numbers of the same width on the first print).
Printed Print(const QString& markdown, const QString& pictureFolder, const QString& pdfFile,
              const std::vector<int>& chapterPages) {
    Printed printed;
    QPdfWriter pdf(pdfFile);
    pdf.setResolution(kResolution);
    pdf.setTitle(dx::InEnglish() ? "W_DX610 – Help" : "W_DX610 – Nápověda");
    pdf.setCreator("W_DX610");
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));
    const double textWidth = TextWidth(pdf);

    QTextDocument doc;
    QFont font("DejaVu Sans");
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    // Text is text: "COM<n>" in a table cell is no tag, so no HTML is taken from the
    // source (the contents marker is replaced before).
    doc.setMarkdown(WithContents(markdown),
                    QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub) |
                        QTextDocument::MarkdownNoHTML);
    AddContentsPages(doc, ChapterTitles(markdown), chapterPages, textWidth);
    PlacePictures(doc, pictureFolder, textWidth);
    printed.sections = BreakPagesAtSections(doc);
    printed.outline = MarkOutlineHeadings(doc);

    // Without a page size of its own the document is laid out on the PDF's pages, with
    // fonts and pictures scaled from screen to paper. The file is complete when print()
    // returns.
    doc.print(&pdf);
    return printed;
}

QByteArray ReadPdf(const QString& pdfFile) {
    QFile file(pdfFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        throw std::runtime_error("cannot write " + pdfFile.toStdString());
    return file.readAll();
}

std::vector<int> ChapterPages(const QByteArray& pdf, const std::vector<OutlineHeading>& outline) {
    const std::vector<int> pages = HeadingPages(pdf, outline.size());
    std::vector<int> chapters;
    for (size_t i = 0; i < outline.size(); ++i)
        if (outline[i].level == 2) chapters.push_back(pages[i]);
    return chapters;
}

} // namespace

QStringList WriteGuidePdf(const QString& markdownFile, const QString& pictureFolder,
                          const QString& pdfFile) {
    const QString markdown = ReadText(markdownFile);
    // The contents page names each chapter's page: printed once to learn them, then
    // again with them (the numbers take the same room, so no page moves).
    Printed printed = Print(markdown, pictureFolder, pdfFile, {});
    std::vector<int> pages = ChapterPages(ReadPdf(pdfFile), printed.outline);
    for (int attempt = 0; attempt < 3; ++attempt) {
        printed = Print(markdown, pictureFolder, pdfFile, pages);
        const std::vector<int> now = ChapterPages(ReadPdf(pdfFile), printed.outline);
        if (now == pages) break;
        if (attempt == 2) throw std::runtime_error("the contents page's numbers do not settle");
        pages = now;
    }
    QFile file(pdfFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        throw std::runtime_error("cannot write " + pdfFile.toStdString());
    const std::vector<OutlineHeading>& outline = printed.outline;
    const QStringList& sections = printed.sections;
    const QByteArray finished = FinishPdf(file.readAll(), outline, SourceDateEpoch());
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(finished) != finished.size() || !file.flush())
        throw std::runtime_error("cannot write " + pdfFile.toStdString());
    return sections;
}

} // namespace dxguide
