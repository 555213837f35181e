// W_DX610: the configuration and service tool for the DX-610 to DX-614 modules.
#include <QApplication>
#include <QTimer>

#include "CommandLine.h"
#include "DesktopIdentity.h"
#include "Hlavni.h"
#include "Language.h"
#include "StandardStreams.h"
#include "Translations.h"

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must never become a serial
    // port or a converter's socket.
    if (!dx::TakeStandardDescriptors()) return 1;
    dx::SetProgramLanguage(dx::ChooseLanguage(std::vector<std::string>(argv + 1, argv + argc)));
    if (const auto exitCode = dx::AnswerCommandLine(argc, argv)) return *exitCode;
    const std::string configFile =
        dx::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc)).configFile;
    QApplication app(argc, argv);
    dx::InstallTranslations(app, dx::ProgramLanguage());
    dx::SetApplicationTitle();
    dx::SetDesktopIdentity();
    dx::TForm1 form;
    form.show();
    // A configuration file opened from the desktop: the load window for it, once the
    // main window is up (or a message why the file is none).
    if (!configFile.empty())
        QTimer::singleShot(0, &form, [&form, configFile] {
            form.OpenGivenFile(QString::fromLocal8Bit(configFile.c_str()));
        });
    return app.exec();
}
