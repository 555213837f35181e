// Opening a connection: close the old one, check and keep the parameters, bind and
// configure the driver, identify the module.
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

#include "CommandCodes.h"
#include "ConnectionFields.h"
#include "Identification.h"
#include "LineSettings.h"
#include "ModuleTransaction.h"
#include "Pripojeni.h"
#include "QtText.h"
#include "Tr.h"
#include "dx_driver_abi.h"

namespace dx {
namespace {

// Put before the driver's message when binding or configuring fails; it is translated at use under
// the same context.
constexpr const char* kInitFailedPrefix =
    QT_TRANSLATE_NOOP("dx::InitConnection", "Chyba inicializace připojení - ");

// Closes the line and records what the release left in the handle.
void CloseConnection(TData& data, uint32_t& handle) {
    ReleaseDriver(data.Kind, handle);
    data.DriverHandle = handle;
    data.Connected = false;
}

// Reads and normalises the kind's parameter fields into the record and the parameter
// block. Gives the message that stops the initialisation, or an empty text.
QString TakeParameters(TFormPripojeni& form, TData& data) {
    // The combo's index is the interface kind; -1 (no choice) falls to the default case.
    const int kind = form.ComboInterface->currentIndex();
    auto& words = data.InitParams;
    switch (kind) {
    case ikSerial:
    case ikSerialModbus: {
        const uint16_t port = ComPortOfText(form.EditParam1->text());
        // The field is rewritten with the value actually used, so a text that is no number shows
        // as 1.
        form.EditParam1->setText(QString::number(port));
        // The record keeps only the low byte of the port, while the parameter block gets the whole
        // 16-bit number.
        data.ComPort = static_cast<uint8_t>(port);
        words[0] = port;
        return {};
    }
    case ikIsaCard: {
        const uint16_t base = IsaBaseOfText(form.EditParam1->text());
        // Example: "2a0x" is read as 0x2A0 and shown again as "2A0h".
        form.EditParam1->setText(IsaBaseText(base));
        data.IsaBaseAddress = base;
        words[0] = base;
        return {};
    }
    case ikPciCard:
    case ikUsbConverter:
        return {};
    case ikLanConverter: {
        // Only an empty address is refused here; any other text is passed on as typed.
        if (form.EditParam1->text().isEmpty())
            return QCoreApplication::translate("dx::InitConnection", "Neplatná IP adresa");
        data.IpAddress = S(form.EditParam1->text());
        const auto port = UdpValueOfText(form.EditParam2->text());
        if (!port) return QCoreApplication::translate("dx::InitConnection", "Neplatný UDP port");
        data.UdpPort = *port;
        const auto timeout = UdpValueOfText(form.EditParam3->text());
        if (!timeout)
            return QCoreApplication::translate("dx::InitConnection", "Neplatný UDP timeout");
        // A time-out below kMinUdpTimeout is raised to that minimum.
        data.UdpTimeout = std::max(*timeout, kMinUdpTimeout);
        data.IpVersion = 4;
        // The driver gets the record's own text, which stays unchanged while the
        // connection is open; a 64-bit address travels in words 0 and 4.
        dx_lan_set_ip_text(words.data(), data.IpAddress.c_str());
        words[DX_LAN_UDP_PORT] = static_cast<uint32_t>(data.UdpPort);
        words[DX_LAN_UDP_TIMEOUT] = static_cast<uint32_t>(data.UdpTimeout);
        words[DX_LAN_IP_VERSION] = static_cast<uint32_t>(data.IpVersion);
        return {};
    }
    case ikPciCardU:
        data.EuartIndex = form.ComboEuart->currentIndex();
        words[DX_PCIU_EUART_INDEX] = static_cast<uint32_t>(data.EuartIndex);
        return {};
    default:
        return QCoreApplication::translate("dx::InitConnection", "Neznámý typ rozhraní");
    }
}

// One identification request; the four characters come back in D1 to D4.
uint8_t Identify(const TData& data, uint32_t handle, uint8_t address, uint8_t object,
                 TIdentChars& chars) {
    TTransaction t;
    t.Address = address;
    t.Command = cmd::Identify;
    t.Object = object;
    TWordBuffer response{};
    // Only the status and D1 to D4 are read back from the transaction; the response buffer is not
    // looked at.
    ModuleTransaction(data.Kind, handle, t, response);
    chars = {t.D1, t.D2, t.D3, t.D4};
    return t.Status;
}

} // namespace

void InitConnection(TFormPripojeni& form) {
    TData* const record = form.Data();
    if (!record) return;
    TData& data = *record;

    // The driver calls work on this local copy. The record gets it back through CloseConnection,
    // or at the end after a successful identification.
    uint32_t handle = data.DriverHandle;
    // An open connection is closed before anything is checked, so a stop further down leaves the
    // program without a connection.
    if (data.Connected && handle != 0) CloseConnection(data, handle);

    form.SetStatusText(
        QCoreApplication::translate("dx::InitConnection", "Probíhá inicializace připojení"));

    const uint8_t address = ModuleAddressOfText(form.EditAddress->text());
    // The address field is shown normalised, as the 8-bit value that will be used.
    form.EditAddress->setText(QString::number(address));

    const int speedPosition = form.ComboSpeed->currentIndex();
    const int kind = form.ComboInterface->currentIndex();
    const int parityPosition = form.ComboParity->currentIndex();

    data.Kind = static_cast<uint8_t>(kind);
    // Words that a kind does not set reach the driver as zero.
    data.InitParams.fill(0);
    // On a stop, the record already holds the new kind and whatever parameters were read before
    // the failure, but no driver is bound.
    if (const QString stop = TakeParameters(form, data); !stop.isEmpty()) {
        form.SetStatusText(stop);
        return;
    }

    if (const uint32_t status = BindDriver(data.Kind, handle, data.InitParams); status != 0) {
        form.SetStatusText(QCoreApplication::translate("dx::InitConnection", kInitFailedPrefix) +
                           Q(StatusMessage(data.Kind, status)));
        // The handle copy is not stored in the record on this path.
        data.Connected = false;
        return;
    }
    // The record counts as connected from here on; each later failure resets this through
    // CloseConnection.
    data.Connected = true;

    const int32_t speed = SpeedOfPosition(speedPosition);
    if (const uint32_t status =
            SetDriverConfig(data.Kind, handle, static_cast<uint32_t>(speed), LineTimeOfSpeed(speed),
                            kLineFixedValue, ParityCodeOfPosition(parityPosition));
        status != 0) {
        // The text first: the driver's _Error is gone once it is released.
        form.SetStatusText(QCoreApplication::translate("dx::InitConnection", kInitFailedPrefix) +
                           Q(StatusMessage(data.Kind, status)));
        CloseConnection(data, handle);
        return;
    }

    TIdentChars name1{}, name2{}, version{};
    // The three requests run in this order, and the first non-zero status stops the loop and
    // closes the line.
    for (auto [object, chars] :
         {std::pair{obj::IdentName1, &name1}, std::pair{obj::IdentName2, &name2},
          std::pair{obj::IdentVersion, &version}}) {
        if (const uint8_t status = Identify(data, handle, address, object, *chars); status != 0) {
            form.SetStatusText(Q(StatusMessage(data.Kind, status)));
            CloseConnection(data, handle);
            return;
        }
    }

    data.ModuleName = IdentificationName(name1, name2, version);
    data.FirmwareVersion = FirmwareNumber(version);
    form.SetStatusText(
        QCoreApplication::translate("dx::InitConnection",
                                    "Připojení úspěšně inicializováno. Připojen modul   ") +
        Q(data.ModuleName));

    // Address, speed and parity reach the record only after a successful identification, so a
    // failed attempt keeps the previous values.
    data.Address = address;
    data.Speed = speed;
    data.Parity = static_cast<uint8_t>(parityPosition);
    // The text is stored untranslated and is translated each time the dialog shows it.
    data.ConnectionText = DX_TR_NOOP("dx", "V pořádku");
    data.DriverHandle = handle;
}

} // namespace dx
