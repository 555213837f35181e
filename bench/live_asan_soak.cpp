// The live dialogs against the virtual module, each open for a while with its timer
// polling and its buttons pressed now and then, then closed; meant for the sanitizer
// build (-DDX_SANITIZE=ON), where any memory or undefined-behaviour fault ends the run
// with a report. The module drops one reply in 25, so the failure paths run too.
//
//   QT_QPA_PLATFORM=offscreen live_asan_soak [seconds per dialog, default 15]
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "Dekl.h"
#include "LineSettings.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "Rxxx738.h"
#include "StatReg.h"
#include "VirtualBus.h"
#include "dx_driver_abi.h"

namespace {

constexpr uint8_t kAddress = 5;
constexpr uint32_t kTimeoutMs = 200;

// Opens the LAN converter's line to the bus and marks the record connected, as a
// successful connection initialisation leaves it.
bool Connect(dxsim::VirtualBus& bus, dx::TData& data) {
    dx::TParamBlock block{};
    dx_lan_set_ip_text(block.data(), "127.0.0.1");
    block[DX_LAN_UDP_PORT] = bus.ServeUdp();
    block[DX_LAN_UDP_TIMEOUT] = kTimeoutMs;
    block[DX_LAN_IP_VERSION] = 4;
    uint32_t handle = 0;
    if (dx::BindDriver(dx::ikLanConverter, handle, block) != 0) return false;
    if (dx::SetDriverConfig(dx::ikLanConverter, handle, 9600, kTimeoutMs, dx::kLineFixedValue, 0) !=
        0)
        return false;
    data.Kind = dx::ikLanConverter;
    data.Address = kAddress;
    data.DriverHandle = handle;
    data.Connected = true;
    data.ModuleName = "DX-612";
    data.FirmwareVersion = 300;
    return true;
}

// Shows the dialog, presses something every `every` ms, and closes it after `seconds`.
template <class Dialog>
void Soak(dx::TData& data, int seconds, int every, const std::function<void(Dialog&, int)>& press) {
    auto* dialog = new Dialog;
    dialog->SetData(&data);
    dialog->show();
    int n = 0;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] { press(*dialog, n++); });
    presser.start(every);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    presser.stop();
    dialog->close();
    delete dialog;
    std::printf("%s: %d presses\n", Dialog::staticMetaObject.className(), n);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QApplication app(argc, argv);
    dxsim::VirtualBus bus;
    dxsim::VirtualModule& m = bus.AddModule({.address = kAddress, .model = 612});
    m.SetFault(dxsim::Fault::NoReply, 25);
    bus.PulseInputs(std::chrono::milliseconds(50)); // inputs toggle, running counters count
    dx::TData data;
    if (!Connect(bus, data)) {
        std::fprintf(stderr, "cannot open the line to the virtual module\n");
        return 1;
    }

    Soak<dx::TForm11>(data, seconds, 1000, [](dx::TForm11&, int) {});
    Soak<dx::TFormOkamCNT>(data, seconds, 300, [](dx::TFormOkamCNT& d, int n) {
        switch (n % 4) {
        case 0:
            d.Button1Click(), d.Button8Click(); // start or stop CNT0 and CNT2
            break;
        case 1:
            d.Button4Click(); // clear CNT1
            break;
        case 2:
            d.Button7Click(); // preset CNT1 from its field
            break;
        default:
            d.Button2Click(), d.Button9Click();
        }
    });
    Soak<dx::TForm9>(data, seconds, 200, [](dx::TForm9& d, int n) {
        const auto boxes = d.findChildren<QCheckBox*>();
        if (!boxes.isEmpty()) boxes[n % boxes.size()]->toggle();
        d.Button1Click(); // write the outputs
    });
    Soak<dx::TForm15>(data, seconds, 700, [](dx::TForm15& d, int) {
        d.Button2Click(); // clear the status register
    });

    uint32_t handle = data.DriverHandle;
    dx::ReleaseDriver(data.Kind, handle);
    std::printf("requests the module answered or dropped: %llu\n",
                static_cast<unsigned long long>(m.Requests()));
    return 0;
}
