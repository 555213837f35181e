// A configuration file opened from the desktop (w_dx610 FILE.dxcfg): the main window
// opens "Nahrát konfiguraci ze souboru do modulu…" on that file, modally, as the menu
// command does after its file dialog.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "ConfigFile.h"
#include "ConfigFileForms.h"
#include "Hlavni.h"

namespace {

TEST(OpenConfigFile, OpensTheLoadWindowOnTheFile) {
    QTemporaryDir folder;
    dx::ops::ConfigFile file;
    file.model = "DX-612";
    file.firmware = "3.00";
    file.date = "2026-12-17T10:02:03Z";
    file.note = "Rozvaděč 3";
    const QString path = folder.filePath("rozvadec 3.dxcfg");
    ASSERT_FALSE(dx::ops::SaveConfigFile(path.toStdString(), file));

    dx::TForm1Setup setup;
    setup.settingsFile = std::filesystem::path(folder.filePath("W_dx610.ini").toStdString());
    dx::TForm1 main(nullptr, setup);
    main.show();
    std::optional<dx::ops::ConfigFile> opened;
    QString status;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<dx::TFormNahrajKonfiguraci*>(QApplication::activeModalWidget());
        if (!form) return;
        shown = true;
        opened = form->File();
        status = form->StatusText();
        form->reject();
    });
    main.LoadConfigFile(path);
    ASSERT_TRUE(shown) << "no load window";
    ASSERT_TRUE(opened.has_value()) << status.toStdString();
    EXPECT_EQ(opened->model, "DX-612");
    EXPECT_EQ(opened->note, "Rozvaděč 3");
}

// A file that is no configuration, handed over under another name (a file manager's "Open
// with"): the window stays and a Czech message says why the file was not loaded.
TEST(OpenConfigFile, AFileThatIsNoConfigurationIsExplainedAndTheWindowStays) {
    QTemporaryDir folder;
    const QString path = folder.filePath("poznamky.txt");
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("nakoupit: kabel, svorky\n");
    text.close();

    dx::TForm1Setup setup;
    setup.settingsFile = std::filesystem::path(folder.filePath("W_dx610.ini").toStdString());
    dx::TForm1 main(nullptr, setup);
    main.show();
    QString shown;
    bool loadWindow = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown = box->text();
            box->accept();
        } else if (modal) {
            loadWindow = true;
            modal->close();
        }
    });
    main.OpenGivenFile(path);
    EXPECT_FALSE(loadWindow);
    EXPECT_TRUE(shown.startsWith("Soubor poznamky.txt nebyl načten")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("such")) << shown.toStdString();
    EXPECT_TRUE(main.isVisible());
}

} // namespace
