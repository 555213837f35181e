// W_DX610: the configuration and service tool for the DX-610 to DX-614 modules.
#include <QApplication>

#include "Hlavni.h"
#include "QtCzech.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    dx::InstallQtCzech(app);
    dx::SetApplicationTitle();
    dx::TForm1 form;
    form.show();
    return app.exec();
}
