// W_DX610: the configuration and service tool for the DX-610 to DX-614 modules.
#include <QApplication>

#include "CommandLine.h"
#include "DesktopIdentity.h"
#include "Hlavni.h"
#include "Language.h"
#include "Translations.h"

int main(int argc, char** argv) {
    dx::SetProgramLanguage(dx::ChooseLanguage(std::vector<std::string>(argv + 1, argv + argc)));
    if (const auto exitCode = dx::AnswerCommandLine(argc, argv)) return *exitCode;
    QApplication app(argc, argv);
    dx::InstallTranslations(app, dx::ProgramLanguage());
    dx::SetApplicationTitle();
    dx::SetDesktopIdentity();
    dx::TForm1 form;
    form.show();
    return app.exec();
}
