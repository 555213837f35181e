/*
 * Keeps the folder of the last chosen file in a static for the whole run and gives it to each
 * dialog as its start folder. When that folder is empty or no longer a directory, the documents
 * folder is used, then the home folder.
 */
#include "FileDialogFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace dx {
namespace {

QString& LastFolder() {
    static QString folder;
    return folder;
}

bool IsFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString FileDialogStartFolder() {
    if (IsFolder(LastFolder())) return LastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder of its own the location is the home folder itself.
    if (IsFolder(documents)) return documents;
    return QDir::homePath();
}

QString RunFileDialog(QFileDialog& dialog, const QString& suggestedName) {
    dialog.setDirectory(FileDialogStartFolder());
    if (!suggestedName.isEmpty()) dialog.selectFile(suggestedName);
    // A dialog accepted with no selected file counts as a cancel and leaves the remembered folder
    // as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString file = dialog.selectedFiles().first();
    // The folder is kept, not the file, so the next dialog opens there even when it suggests
    // another name.
    LastFolder() = QFileInfo(file).absolutePath();
    return file;
}

void ForgetFileDialogFolder() {
    LastFolder().clear();
}

} // namespace dx
