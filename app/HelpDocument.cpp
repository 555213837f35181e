#include "HelpDocument.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace dx {

void OpenHelpDocument(QWidget* parent) {
    // The working folder, not the program's folder: an installed program is started
    // in the folder where its document lies.
    const QFileInfo document(QDir::current(), kHelpDocumentName);
    if (document.isFile()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(document.absoluteFilePath()));
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), kHelpMissingText,
                    QMessageBox::Ok, parent);
    box.setObjectName("HelpMissingBox");
    box.exec();
}

} // namespace dx
