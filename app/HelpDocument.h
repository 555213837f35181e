// The help command: opens the user guide, looked up by its bare name in the current
// working folder.
#pragma once

class QWidget;

namespace dx {

inline constexpr const char* kHelpDocumentName = "W_dx610_Napoveda.pdf";
inline constexpr const char* kHelpMissingText = "Nenalezen soubor W_dx610_Napoveda.pdf";

// Hands the document in the working folder to the desktop's default handler (a failure
// of the handler is not reported); without the document, a message box says so.
void OpenHelpDocument(QWidget* parent);

} // namespace dx
