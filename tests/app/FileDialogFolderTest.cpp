// Where the program's file dialogs open: the user's documents folder (or the home folder
// without one), then the folder of the file last chosen; never the working folder. The
// dialog is answered as a user answers it.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "FileDialogFolder.h"

namespace {

// Runs a file dialog whose user chooses this file; gives the folder it opened in.
QString RunAndChoose(const QString& file, QString* chosen) {
    QFileDialog dialog(nullptr, "test");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QString openedIn;
    QTimer::singleShot(0, [&] {
        openedIn = dialog.directory().absolutePath();
        dialog.selectFile(file);
        static_cast<QDialog&>(dialog).accept();
    });
    *chosen = dx::RunFileDialog(dialog);
    return openedIn;
}

TEST(FileDialogFolder, DocumentsOrHomeFirstThenTheLastFolder) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QDir::setCurrent(QDir::tempPath()); // the working folder must play no part
    dx::ForgetFileDialogFolder();

    EXPECT_EQ(dx::FileDialogStartFolder(), home.path()) << "no documents folder: home";
    QDir(home.path()).mkdir("Documents");
    EXPECT_EQ(dx::FileDialogStartFolder(), home.path() + "/Documents");

    QDir(home.path()).mkpath("rozvadec/linka 1");
    const QString file = home.path() + "/rozvadec/linka 1/zaznam.csv";
    QString chosen;
    EXPECT_EQ(RunAndChoose(file, &chosen), home.path() + "/Documents");
    EXPECT_EQ(chosen, file);
    EXPECT_EQ(dx::FileDialogStartFolder(), home.path() + "/rozvadec/linka 1");
    QString again;
    const QString other = home.path() + "/jinde/x.csv";
    QDir(home.path()).mkdir("jinde");
    EXPECT_EQ(RunAndChoose(other, &again), home.path() + "/rozvadec/linka 1");
    EXPECT_EQ(dx::FileDialogStartFolder(), home.path() + "/jinde");

    // A last folder that has gone since: the documents folder again.
    QDir(home.path()).rmdir("jinde");
    EXPECT_EQ(dx::FileDialogStartFolder(), home.path() + "/Documents");

    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
