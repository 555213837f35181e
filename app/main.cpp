// W_DX610: the configuration and service tool for the DX-610 to DX-614 modules.
#include <QApplication>

#include "CommandLine.h"
#include "DesktopIdentity.h"
#include "Hlavni.h"
#include "QtCzech.h"

int main(int argc, char** argv) {
    if (const auto exitCode = dx::AnswerCommandLine(argc, argv)) return *exitCode;
    QApplication app(argc, argv);
    dx::InstallQtCzech(app);
    dx::SetApplicationTitle();
    dx::SetDesktopIdentity();
    dx::TForm1 form;
    form.show();
    return app.exec();
}
