// Where the program's file dialogs open: the folder the user last chose a file in during
// this run, and before any choice the user's documents folder (or the home folder where
// there is none). Never the working folder, which for a program started from the menu
// is of no use to the user.
#pragma once

#include <QString>

class QFileDialog;

namespace dx {

// The folder the next file dialog starts in.
QString FileDialogStartFolder();

// Opens the dialog in FileDialogStartFolder(), runs it, and on acceptance remembers the
// chosen file's folder and gives the file; nothing when the user cancelled. A suggested
// name is offered in that folder. The dialog is the desktop's own where the platform
// offers one.
QString RunFileDialog(QFileDialog& dialog, const QString& suggestedName = {});

// Forgets the last folder (for tests).
void ForgetFileDialogFolder();

} // namespace dx
