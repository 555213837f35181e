// The help command: opens the user guide, looked up by its bare name in the current
// working folder and then in the guide folder of an installed program.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <filesystem>

class QWidget;

namespace dx {

inline constexpr const char* kHelpDocumentName = "W_dx610_Napoveda.pdf";
// The English edition, which "Help" opens when the program speaks English.
inline constexpr const char* kHelpDocumentNameEnglish = "W_dx610_Help.pdf";
// The guide in the program's language.
const char* HelpDocumentName();
inline constexpr const char* kHelpMissingText =
    QT_TRANSLATE_NOOP("dx::HelpDocument", "Nenalezen soubor W_dx610_Napoveda.pdf");
// Said, with the document's path after it, when no program can show the document.
inline constexpr const char* kNoPdfViewerText = QT_TRANSLATE_NOOP(
    "dx::HelpDocument",
    "Nápovědu nelze zobrazit: v počítači není žádný program, který by otevřel dokument "
    "PDF.\nNainstalujte prohlížeč PDF (například balík evince, okular nebo qpdfview) a "
    "zvolte Nápověda znovu.\n\nNápověda je v souboru\n");

// The document in the working folder, else in the guide folder of an installed program
// (<prefix>/share/w_dx610 for a program in <prefix>/lib/w_dx610); empty when neither
// holds it.
QString FindHelpDocument(const QString& workingFolder, const std::filesystem::path& programFolder);

// True when the desktop has a program for PDF documents: a desktop entry for
// application/pdf in the folders the desktop looks in (XDG_DATA_HOME, XDG_DATA_DIRS), or
// a mailcap entry (MAILCAPS, else ~/.mailcap and /etc/mailcap).
bool PdfViewerAvailable();

// Hands the document to the desktop's default handler; without the document, or
// without a program that shows it, a message box says what is missing.
void OpenHelpDocument(QWidget* parent);

} // namespace dx
