#include "DesktopIdentity.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPlatformSurfaceEvent>
#include <QSvgRenderer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstring>
#include <xcb/xcb.h>

namespace dx {
namespace {

// Qt names the X11 window class after the application's name, which here is the
// program's title with spaces and Czech letters (message boxes show it). Each
// top-level window gets our own class as soon as it exists, before it is mapped.
class WindowClassSetter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated)
            if (auto* window = qobject_cast<QWindow*>(watched); window && window->isTopLevel())
                SetClass(*window);
        return false;
    }

  private:
    static void SetClass(const QWindow& window) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection()) return;
        // WM_CLASS is two strings, each ending in a zero byte: instance, then class.
        std::string value = std::string(kDesktopName) + '\0' + kWindowClass + '\0';
        xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE,
                            static_cast<xcb_window_t>(window.winId()), XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()), value.data());
        xcb_flush(x11->connection());
    }
};

} // namespace

QIcon ProgramIcon() {
    QSvgRenderer svg(QStringLiteral(":/w_dx610/w_dx610.svg"));
    QIcon icon;
    if (!svg.isValid()) return icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(size, size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

void SetDesktopIdentity() {
    QGuiApplication::setDesktopFileName(kDesktopName);
    QApplication::setWindowIcon(ProgramIcon());
    qApp->installEventFilter(new WindowClassSetter(qApp));
}

} // namespace dx
