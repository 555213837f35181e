// Every status text a driver library can give is shown in full in the dialogs, and a
// dialog keeps its width while it shows them: the real libraries (dlopen), each real
// dialog offscreen, and the LAN library in front of a module that never answers.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ModuleLink.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "Pripojeni.h"
#include "RestartModulu.h"
#include "Rxxx738.h"
#include "StatReg.h"
#include "StatusPanels.h"
#include "TempDir.h"
#include "dx_driver_abi.h"

namespace {

using namespace dx;

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>(TData*)> open;
};

template <class Dialog> std::unique_ptr<QDialog> Open(TData* data) {
    auto dialog = std::make_unique<Dialog>();
    dialog->SetData(data);
    dialog->show();
    // The size it opens with, as the window system has taken it.
    QCoreApplication::processEvents();
    return dialog;
}

const DialogCase kDialogs[] = {
    {"NastavAdr", Open<TFormNastavAdr>},
    {"NastavDIN", Open<TFormNastavDIN>},
    {"NastavDOUT", Open<TFormNastavDOUT>},
    {"RestartModulu", Open<TFormRestartModulu>},
    {"OkamCNT", Open<TFormOkamCNT>},
    {"OkamDIN", Open<TForm11>},
    {"OkamDOUT", Open<TForm9>},
    {"StatReg", Open<TForm15>},
};

QLabel* StatusPanel(const QDialog& dialog) {
    auto* bar = dialog.findChild<TStatusBar*>("StatusBar1");
    return bar ? bar->findChild<QLabel*>("StatusPanel0") : nullptr;
}

// The text shown in full: the panel is as wide as the text, its frame and margins need.
::testing::AssertionResult ShownInFull(const QLabel& panel) {
    if (panel.width() >= panel.sizeHint().width()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << '"' << panel.text().toStdString() << "\" needs " << panel.sizeHint().width()
           << " px, the panel has " << panel.width();
}

// Opens the kind's real library. An open that fails (no card, no port, no converter)
// leaves the library loaded, and its texts are what the dialogs then show.
struct RealLibrary {
    explicit RealLibrary(unsigned kind) : kind(kind) {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); // no COM links of the user's
        dxtest::UseRealDrivers();
        TParamBlock block{};
        if (kind == ikSerial || kind == ikSerialModbus) block[0] = 250; // no such COM port
        if (kind == ikLanConverter) dx_lan_set_ip_text(block.data(), "not an address");
        opened = BindDriver(kind, handle, block) == 0;
    }
    ~RealLibrary() {
        if (opened)
            ReleaseDriver(kind, handle);
        else
            UnloadDriver();
    }
    // The library's widest text for its codes, as a status bar shows it.
    QString WidestText(const QFontMetrics& metrics) const {
        QString widest;
        for (uint32_t code = 0; code < 100; ++code) {
            const QString text = " " + QString::fromStdString(StatusMessage(kind, code));
            if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
        }
        return widest;
    }

    unsigned kind;
    dxtest::TempDir config;
    uint32_t handle = 0;
    bool opened = false;
};

class LibraryTexts : public ::testing::TestWithParam<unsigned> {};

TEST_P(LibraryTexts, EveryDialogShowsTheWidestTextInFullWithoutChangingItsWidth) {
    const RealLibrary library(GetParam());
    TData data;
    data.Kind = static_cast<uint8_t>(library.kind);
    data.Connected = true;
    data.DriverHandle = library.opened ? library.handle : 1;
    for (const auto& c : kDialogs) {
        SCOPED_TRACE(c.name);
        const auto dialog = c.open(&data);
        QLabel* panel = StatusPanel(*dialog);
        ASSERT_NE(panel, nullptr);
        const int width = dialog->width();
        const QString widest = library.WidestText(panel->fontMetrics());
        ASSERT_GT(widest.size(), 30);
        dialog->findChild<TStatusBar*>("StatusBar1")->SetPanelText(0, widest);
        // In full at once, before any layout could follow the text...
        EXPECT_TRUE(ShownInFull(*panel));
        // ...and none does: the window keeps its width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(dialog->width(), width);
        EXPECT_TRUE(ShownInFull(*panel));
    }
}

// The connection dialog: "Chyba inicializace připojení - " and the library's widest text
// wrap onto the next line; the window keeps its width.
TEST_P(LibraryTexts, ConnectionDialogWrapsTheWidestFailureWithoutChangingItsWidth) {
    const RealLibrary library(GetParam());
    TData data;
    TFormPripojeni dialog;
    dialog.SetData(&data);
    dialog.show();
    QCoreApplication::processEvents();
    const int width = dialog.width();
    const QString text =
        "Chyba inicializace připojení -" + library.WidestText(dialog.PanelStatus->fontMetrics());
    dialog.SetStatusText(text);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(dialog.width(), width);
    QLabel* panel = dialog.PanelStatus;
    EXPECT_GE(panel->height(), panel->heightForWidth(panel->width())) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachLibrary, LibraryTexts,
                         ::testing::Values(ikSerial, ikIsaCard, ikPciCard, ikUsbConverter,
                                           ikLanConverter, ikSerialModbus, ikPciCardU));

// A UDP port on this machine where something listens and never answers.
class SilentModule : public ::testing::Test {
  protected:
    void SetUp() override {
        silent = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(silent, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
        dxtest::UseRealDrivers();
        TParamBlock block{};
        dx_lan_set_ip_text(block.data(), "127.0.0.1");
        block[DX_LAN_UDP_PORT] = ntohs(address.sin_port);
        block[DX_LAN_UDP_TIMEOUT] = 150;
        block[DX_LAN_IP_VERSION] = 4;
        uint32_t handle = 0;
        ASSERT_EQ(BindDriver(ikLanConverter, handle, block), 0u);
        data.Kind = ikLanConverter;
        data.DriverHandle = handle;
        data.Connected = true;
    }
    void TearDown() override {
        if (data.Connected) ReleaseDriver(data.Kind, data.DriverHandle);
        if (silent >= 0) ::close(silent);
    }
    int silent = -1;
    TData data;
};

// The inputs and status-register windows while every poll times out: the time-out text
// is readable in full as soon as it is set, and the window never widens.
TEST_F(SilentModule, PollWindowsShowTheTimeOutInFullAtOnce) {
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>(TData*)> open;
        std::function<void(QDialog&)> poll;
    } cases[] = {
        {"OkamDIN", Open<TForm11>, [](QDialog& d) { static_cast<TForm11&>(d).Timer1Timer(); }},
        {"StatReg", Open<TForm15>, [](QDialog& d) { static_cast<TForm15&>(d).Timer1Timer(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dialog = c.open(&data);
        const int width = dialog->width();
        QLabel* panel = StatusPanel(*dialog);
        c.poll(*dialog);
        EXPECT_EQ(panel->text(), QString::fromUtf8(" modul neodpověděl v nastaveném čase"));
        EXPECT_TRUE(ShownInFull(*panel)) << "without waiting for a layout";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(dialog->width(), width);
    }
}

} // namespace
