// Preloaded (LD_PRELOAD) into the installed program by the install test. Once the main
// window is up it chooses "Připojení" from the menu, fills the connection dialog for the
// virtual module on UDP (port from DX_PROBE_UDP_PORT) and presses "Inicializace
// připojení", as a user would. It prints what the program showed and which driver file
// the program loaded, then closes the main window, which ends the program.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <cstdio>

namespace {

void Report(const char* key, const QString& value) {
    std::printf("%s=%s\n", key, value.toUtf8().constData());
    std::fflush(stdout);
}

void Fail(const QString& why) {
    Report("error", why);
    QCoreApplication::exit(3);
}

// The file a shared library of this name was mapped from, as the kernel tells.
QString MappedFile(const QString& name) {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        const int slash = text.indexOf('/');
        if (slash >= 0 && text.endsWith("/" + name)) return text.mid(slash);
    }
    return {};
}

template <typename T> T* Child(QWidget* window, const char* name) {
    return window ? window->findChild<T*>(name) : nullptr;
}

void DriveConnectionDialog() {
    QWidget* dialog = QApplication::activeModalWidget();
    auto* kind = Child<QComboBox>(dialog, "ComboInterface");
    auto* ip = Child<QLineEdit>(dialog, "EditParam1");
    auto* port = Child<QLineEdit>(dialog, "EditParam2");
    auto* timeout = Child<QLineEdit>(dialog, "EditParam3");
    auto* address = Child<QLineEdit>(dialog, "EditAddress");
    auto* init = Child<QPushButton>(dialog, "ButtonInit");
    auto* status = Child<QLabel>(dialog, "PanelStatus");
    if (!kind || !ip || !port || !timeout || !address || !init || !status)
        return Fail("no connection dialog");
    kind->setCurrentIndex(4); // the LAN converter
    ip->setText("127.0.0.1");
    port->setText(qEnvironmentVariable("DX_PROBE_UDP_PORT"));
    timeout->setText("2000");
    address->setText("1");
    init->click();
    Report("status", status->text());
    Report("driver", MappedFile("libRDX1738.so"));
    dialog->close();
}

void DriveMainWindow() {
    QMainWindow* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) main = m;
    auto* connect = main ? main->findChild<QAction*>("Pipojen1") : nullptr;
    if (!connect) return Fail("no main window with the command Pipojen1");
    Report("title", main->windowTitle());
    // The dialog runs modally inside trigger(); it is driven from inside its loop.
    QMetaObject::invokeMethod(qApp, DriveConnectionDialog, Qt::QueuedConnection);
    connect->trigger();
    for (auto* panel : main->statusBar()->findChildren<QLabel*>())
        if (panel->text().startsWith(" Modul")) Report("panel", panel->text());
    main->close();
}

void Start() {
    QMetaObject::invokeMethod(qApp, DriveMainWindow, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
