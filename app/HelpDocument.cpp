/*
 * Opens the user guide in the program's language with the desktop's default handler, or says in a
 * message box what is missing. FindHelpDocument looks in the working folder and then in the
 * installed guide folder derived from ProgramFolder, and the first file found wins.
 * PdfViewerAvailable reads the desktop's association files (mime caches, mimeapps lists, desktop
 * entries, mailcap files) to judge whether any program handles application/pdf. OpenHelpDocument
 * tries openUrl only when that judgement is yes, and if either step fails it shows the document's
 * path instead.
 */
#include "HelpDocument.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

#include "Language.h"
#include "ProgramFolder.h"

namespace dx {
namespace {

constexpr const char* kPdfType = "application/pdf";

QString Q(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// Lines of a small text file; none when it cannot be read.
QStringList Lines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // At most 4 MiB are read and decoded as UTF-8; a longer file is cut there.
    return QString::fromUtf8(f.read(4 << 20)).split('\n');
}

// "key=a;b;c" names the PDF type among its values.
bool ListsPdf(const QString& line, const QString& key) {
    if (!line.startsWith(key)) return false;
    // "MimeType=text/plain;application/pdf;" gives the values text/plain and application/pdf, so
    // it matches.
    const QStringList values = line.mid(key.size()).trimmed().split(';', Qt::SkipEmptyParts);
    return values.contains(kPdfType);
}

// In the caches and lists, an "application/pdf=" line counts only with a non-empty value after the
// '='; desktop entries are searched recursively for a MimeType line listing the type.
bool DesktopEntriesOpenPdf(const QString& folder) {
    // The desktop's caches and choices, then the entries themselves.
    for (const char* list : {"mimeinfo.cache", "mimeapps.list", "defaults.list"})
        for (const QString& line : Lines(folder + '/' + list))
            if (line.startsWith(QString(kPdfType) + '=') &&
                !line.mid(static_cast<int>(qstrlen(kPdfType)) + 1).trimmed().isEmpty())
                return true;
    QDirIterator entries(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext())
        for (const QString& line : Lines(entries.next()))
            if (ListsPdf(line, "MimeType=")) return true;
    return false;
}

bool MailcapOpensPdf() {
    QStringList files;
    // A set MAILCAPS, split at ':', replaces the default files entirely.
    if (const QString set = qEnvironmentVariable("MAILCAPS"); !set.isEmpty())
        files = set.split(':', Qt::SkipEmptyParts);
    else
        files = {QDir::homePath() + "/.mailcap", "/etc/mailcap", "/usr/etc/mailcap",
                 "/usr/local/etc/mailcap"};
    for (const QString& file : files)
        for (const QString& line : Lines(file))
            if (line.trimmed().startsWith(QString(kPdfType) + ';', Qt::CaseInsensitive))
                return true;
    return false;
}

void Tell(QWidget* parent, const QString& text, const char* name) {
    // A box without an icon, titled with the application's name; the object name lets the box be
    // found by name.
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.setObjectName(name);
    box.exec();
}

QString Translated(const char* text) {
    // The context must match the one in the header's QT_TRANSLATE_NOOP for the texts to be found.
    return QCoreApplication::translate("dx::HelpDocument", text);
}

} // namespace

const char* HelpDocumentName() {
    return InEnglish() ? kHelpDocumentNameEnglish : kHelpDocumentName;
}

QString FindHelpDocument(const QString& workingFolder, const std::filesystem::path& programFolder) {
    QStringList folders{workingFolder};
    // The installed folder is added only when one is derived.
    if (const auto guides = InstalledDocumentFolder(programFolder); !guides.empty())
        folders << Q(guides);
    for (const QString& folder : folders) {
        const QFileInfo document(QDir(folder), HelpDocumentName());
        // isFile keeps a folder of that name from counting.
        if (document.isFile()) return document.absoluteFilePath();
    }
    return {};
}

bool PdfViewerAvailable() {
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        if (DesktopEntriesOpenPdf(folder)) return true;
    // Here any "application/pdf=" line counts, even with nothing after the '='.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ConfigLocation))
        for (const QString& line : Lines(folder + "/mimeapps.list"))
            if (line.startsWith(QString(kPdfType) + '=')) return true;
    return MailcapOpensPdf();
}

void OpenHelpDocument(QWidget* parent) {
    // The working folder first: a program started in its guide's folder (as the desktop
    // entry starts it) finds it there; from a terminal, the installed guide serves.
    const QString document = FindHelpDocument(QDir::currentPath(), ProgramFolder());
    if (document.isEmpty()) {
        Tell(parent, Translated(kHelpMissingText), "HelpMissingBox");
        return;
    }
    // openUrl is tried only when a viewer was found; a failure of either falls through to the
    // message.
    if (PdfViewerAvailable() && QDesktopServices::openUrl(QUrl::fromLocalFile(document))) return;
    // The path follows the text, whose last line ends in a newline, in the platform's native
    // separators.
    Tell(parent, Translated(kNoPdfViewerText) + QDir::toNativeSeparators(document),
         "NoPdfViewerBox");
}

} // namespace dx
