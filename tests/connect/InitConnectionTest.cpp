// Opening a connection from the dialog with the scripted fake drivers: the driver
// calls in their order and with their arguments, the record, the normalised fields and
// every message.
#include "ConnectFixture.h"
#include "ConnectionFields.h"

namespace dxtest {
namespace {

using namespace dx;
using Words = std::vector<uint32_t>;

// Command 200 asks for identification object 0, 1 or 2, with the other words zero.
// IdentificationReply answers exactly these three objects.
Words IdentFrame(uint32_t address, uint32_t object) {
    return {address, 200, object, 0, 0, 0, 0, 0};
}

// Leaves out the driver's Error entry, so order checks see only the calls that open, configure,
// send to or release the line.
std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (const auto& c : fake::Calls())
        if (c.entry != "Error") out.push_back(c.entry);
    return out;
}

using InitConnectionTest = ConnectionDialog;

TEST_F(InitConnectionTest, SerialConnectionIdentifiesTheModule) {
    Open();
    Choose(ikSerial);
    Type(form->EditParam1, "3");
    Type(form->EditAddress, "5");
    // Speed position 5 is 19200 Bd. SetConfig receives the fake driver's handle 0x1234, the speed,
    // line time 500 and a final 2.
    form->ComboSpeed->setCurrentIndex(5);
    PressInit();

    EXPECT_EQ(Panel(),
              QString("Připojení úspěšně inicializováno. Připojen modul   ") + kIdentifiedName);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Init", "SetConfig", "Send", "Send", "Send"}));
    EXPECT_EQ(fake::CallsOf("Init")[0].library, "RCOM738");
    EXPECT_EQ(fake::CallsOf("Init")[0].args, Words{3});
    EXPECT_EQ(fake::CallsOf("SetConfig")[0].args, (Words{0x1234, 19200, 500, 2}));
    // One identification request per object, 0 to 2, each addressed to module 5. Each Send gets
    // only the handle.
    EXPECT_EQ(fake::SentFrames(),
              (std::vector<Words>{IdentFrame(5, 0), IdentFrame(5, 1), IdentFrame(5, 2)}));
    for (const auto& send : fake::CallsOf("Send"))
        EXPECT_EQ(send.args, Words{0x1234});

    EXPECT_TRUE(data.Connected);
    EXPECT_EQ(data.DriverHandle, 0x1234u);
    EXPECT_EQ(data.ModuleName, kIdentifiedName);
    EXPECT_EQ(data.FirmwareVersion, 300);
    EXPECT_EQ(data.Address, 5);
    EXPECT_EQ(data.Speed, 19200);
    EXPECT_EQ(data.ComPort, 3);
    EXPECT_EQ(data.ConnectionText, "V pořádku");
    // InitParams[0] keeps the COM number given to Init.
    EXPECT_EQ(data.InitParams[0], 3u);
}

TEST_F(InitConnectionTest, ProgressMessageStandsWhileTheModuleIsAsked) {
    Open();
    Type(form->EditAddress, "4");
    QStringList seen;
    // The responder runs at each of the three identification sends. It records the panel and the
    // address field as they stand during each request.
    fake::SetResponder([&](const std::vector<uint32_t>& frame) {
        seen << Panel() + " | " + form->EditAddress->text();
        return IdentificationReply(frame);
    });
    PressInit();
    // The address field already shows the value used.
    EXPECT_EQ(seen, QStringList(3, "Probíhá inicializace připojení | 4"));
    EXPECT_TRUE(Panel().startsWith("Připojení úspěšně inicializováno."));
}

TEST_F(InitConnectionTest, ModbusPassesTheParityCodeAndKeepsTheParityPosition) {
    const struct {
        int position;
        uint32_t code;
    } cases[] = {{0, 1}, {1, 2}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        fake::Reset();
        fake::SetResponder(IdentificationReply);
        data.Connected = false;
        Open();
        Choose(ikSerialModbus);
        Type(form->EditParam1, "2");
        form->ComboParity->setCurrentIndex(c.position);
        PressInit();
        EXPECT_EQ(fake::CallsOf("Init")[0].library, "RMCOM738");
        EXPECT_EQ(fake::CallsOf("SetConfig")[0].args, (Words{0x1234, 9600, 500, 2, c.code}));
        EXPECT_EQ(fake::CallsOf("Send")[0].args, (Words{0x1234, 12}));
        EXPECT_EQ(fake::SentFrames()[2], IdentFrame(1, 2));
        EXPECT_EQ(data.Parity, c.position);
        EXPECT_EQ(data.ModuleName, kIdentifiedName);
        // The line is released and Connected cleared by hand, so the next case binds anew rather
        // than first releasing this one.
        uint32_t handle = data.DriverHandle;
        ReleaseDriver(data.Kind, handle);
    }
    data.Connected = false;
}

TEST_F(InitConnectionTest, LineTimeFollowsTheSpeed) {
    const struct {
        int position;
        uint32_t speed, time;
    } cases[] = {{0, 600, 1000}, {1, 1200, 1000}, {2, 2400, 500}, {8, 115200, 500}};
    for (const auto& c : cases) {
        fake::Reset();
        fake::SetResponder(IdentificationReply);
        Open();
        form->ComboSpeed->setCurrentIndex(c.position);
        PressInit();
        EXPECT_EQ(fake::CallsOf("SetConfig").at(0).args, (Words{0x1234, c.speed, c.time, 2}));
        EXPECT_EQ(data.Speed, static_cast<int32_t>(c.speed));
    }
}

TEST_F(InitConnectionTest, LanConverterGetsItsBlockAndTheRecordsIpText) {
    Open();
    Choose(ikLanConverter);
    Type(form->EditParam1, "127.0.0.1");
    Type(form->EditParam2, "0");
    Type(form->EditParam3, "0");
    PressInit();

    ASSERT_TRUE(data.Connected) << Panel().toStdString();
    // The LAN driver's Init gets a sixteen-word block. Word 1 is the port, word 2 the time-out,
    // word 3 the IP version, and words 0 and 4 hold the low and high halves of a pointer. Every
    // other word is zero.
    const Words block = fake::CallsOf("Init")[0].args;
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(fake::CallsOf("Init")[0].library, "RDX1738");
    EXPECT_EQ(fake::LastIpText(), "127.0.0.1");
    EXPECT_EQ(block[1], 0u);
    EXPECT_EQ(block[2], 1000u); // a time-out below 1000 ms is used as 1000
    EXPECT_EQ(block[3], 4u);
    for (size_t i = 5; i < block.size(); ++i)
        EXPECT_EQ(block[i], 0u) << i;
    // The block refers to the record's own text, which stays while the line is open.
    const auto address = static_cast<uint64_t>(block[0]) | static_cast<uint64_t>(block[4]) << 32;
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(data.IpAddress.c_str()));
    EXPECT_EQ(data.InitParams[0], block[0]);
    EXPECT_EQ(data.InitParams[4], block[4]);
    // The time-out field keeps the typed "0", while the record and the block hold the raised value
    // 1000.
    EXPECT_EQ(form->EditParam3->text(), "0");
    EXPECT_EQ(data.UdpPort, 0);
    EXPECT_EQ(data.UdpTimeout, 1000);
    EXPECT_EQ(data.IpVersion, 4);
}

// The IP address is checked first, then the port, then the time-out. Each field that passes is
// stored before the next one fails. A bad port keeps the default port 5000 but stores the new IP,
// and a bad time-out stores port 6000. UdpTimeout keeps its default 2000 throughout, and no driver
// entry is called.
TEST_F(InitConnectionTest, LanFieldsAreCheckedInOrderAndKeptAsFarAsTheyPass) {
    const struct {
        const char *ip, *port, *timeout, *message;
        const char* keptIp;
        int32_t keptPort;
    } cases[] = {
        {"", "6000", "3000", "Neplatná IP adresa", "192.168.1.10", 5000},
        {"10.0.0.9", "abc", "3000", "Neplatný UDP port", "10.0.0.9", 5000},
        {"10.0.0.9", "-1", "3000", "Neplatný UDP port", "10.0.0.9", 5000},
        {"10.0.0.9", "65536", "3000", "Neplatný UDP port", "10.0.0.9", 5000},
        {"10.0.0.9", "6000", "65536", "Neplatný UDP timeout", "10.0.0.9", 6000},
        {"10.0.0.9", "6000", "", "Neplatný UDP timeout", "10.0.0.9", 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        SetDefaults(&data);
        fake::Reset();
        Open();
        Choose(ikLanConverter);
        Type(form->EditParam1, c.ip);
        Type(form->EditParam2, c.port);
        Type(form->EditParam3, c.timeout);
        PressInit();
        EXPECT_EQ(Panel(), c.message);
        EXPECT_EQ(data.Kind, ikLanConverter);
        EXPECT_EQ(data.IpAddress, c.keptIp);
        EXPECT_EQ(data.UdpPort, c.keptPort);
        EXPECT_EQ(data.UdpTimeout, 2000);
        EXPECT_FALSE(data.Connected);
        EXPECT_TRUE(fake::Calls().empty());
    }
}

// Each field is normalised, shown back in the dialog, and that value is used. Address "300"
// becomes 44, port "abc" becomes 1, and ISA base "2a0" falls back to 300h. Init receives the
// normalised word.
TEST_F(InitConnectionTest, FieldsAreNormalisedAndWrittenBack) {
    const struct {
        int kind;
        const char *address, *param;
        const char *shownAddress, *shownParam;
        uint32_t word0;
    } cases[] = {
        {ikSerial, "300", "abc", "44", "1", 1},
        {ikSerial, "letters", "70000", "0", "4464", 4464},
        {ikSerial, "-1", "7", "255", "7", 7},
        {ikSerialModbus, "256", "65537", "0", "1", 1},
        {ikIsaCard, "2", "2a0h", "2", "2A0h", 0x2A0},
        {ikIsaCard, "2", "2a0", "2", "300h", 0x300},
        {ikIsaCard, "2", "2a0hh", "2", "300h", 0x300},
        {ikIsaCard, "2", "zz0h", "2", "300h", 0x300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.param);
        fake::Reset();
        fake::SetResponder(IdentificationReply);
        Open();
        Choose(c.kind);
        Type(form->EditAddress, c.address);
        Type(form->EditParam1, c.param);
        PressInit();
        EXPECT_EQ(form->EditAddress->text(), c.shownAddress);
        EXPECT_EQ(form->EditParam1->text(), c.shownParam);
        ASSERT_EQ(fake::CallsOf("Init").size(), 1u);
        EXPECT_EQ(fake::CallsOf("Init")[0].args, Words{c.word0});
        EXPECT_EQ(data.Address, ModuleAddressOfText(c.shownAddress));
        // The first identification frame is addressed with the record's address.
        EXPECT_EQ(fake::SentFrames()[0][0], data.Address);
        if (c.kind == ikIsaCard)
            EXPECT_EQ(data.IsaBaseAddress, c.word0);
        else
            EXPECT_EQ(data.ComPort, c.word0 & 0xFF);
    }
}

TEST_F(InitConnectionTest, CardsAndConverterWithoutParameters) {
    const struct {
        int kind;
        const char* library;
        // The PCI and USB drivers get no Init arguments. PCI-U gets a sixteen-word block whose
        // word 3 carries the chosen EUART index 3, and only that kind stores EuartIndex.
        Words initArgs;
    } cases[] = {
        {ikPciCard, "RPCI1738", {}},
        {ikUsbConverter, "RUSB1738", {}},
        {ikPciCardU, "RPCI1739U", {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        fake::Reset();
        fake::SetResponder(IdentificationReply);
        Open();
        Choose(c.kind);
        form->ComboEuart->setCurrentIndex(3);
        PressInit();
        ASSERT_EQ(fake::CallsOf("Init").size(), 1u);
        EXPECT_EQ(fake::CallsOf("Init")[0].library, c.library);
        EXPECT_EQ(fake::CallsOf("Init")[0].args, c.initArgs);
        EXPECT_TRUE(data.Connected);
        EXPECT_EQ(data.EuartIndex, c.kind == ikPciCardU ? 3 : 0);
    }
}

TEST_F(InitConnectionTest, NoInterfaceChosenStopsBeforeTheDriver) {
    Open();
    // Index −1 leaves no interface chosen. The record's Kind becomes 255 and the message appears
    // before any driver entry is called.
    form->ComboInterface->setCurrentIndex(-1);
    PressInit();
    EXPECT_EQ(Panel(), "Neznámý typ rozhraní");
    EXPECT_EQ(data.Kind, 255);
    EXPECT_FALSE(data.Connected);
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(InitConnectionTest, DriverThatCannotBeBoundOrOpened) {
    const struct {
        const char* variant;
        int kind;
        uint32_t initCode;
        const char* message;
    } cases[] = {
        {"none", ikSerialModbus, 0,
         "Chyba inicializace připojení - chyba inicializace knihovny RMCOM738.DLL"},
        {"missing_GetConfig", ikSerialModbus, 0,
         "Chyba inicializace připojení - chybná knihovna RMCOM738.DLL"},
        {"missing_Error", ikSerial, 0,
         "Chyba inicializace připojení - chybná knihovna RCOM738.DLL"},
        {"all", ikSerial, 7, "Chyba inicializace připojení - port COM nelze otevřít"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        fake::Reset();
        fake::UseFakeDrivers(c.variant);
        fake::SetInitResult(c.initCode);
        fake::SetErrorText(7, "port COM nelze otevřít");
        data.DriverHandle = 0x55; // not touched by a failed bind
        Open();
        Choose(c.kind);
        PressInit();
        EXPECT_EQ(Panel(), c.message);
        EXPECT_FALSE(data.Connected);
        // A failed bind or Init leaves the handle as it was and calls neither SetConfig nor Done.
        EXPECT_EQ(data.DriverHandle, 0x55u);
        EXPECT_EQ(data.Kind, c.kind);
        EXPECT_TRUE(fake::CallsOf("SetConfig").empty());
        EXPECT_TRUE(fake::CallsOf("Done").empty());
        EXPECT_EQ(data.ConnectionText, "Připojení modulu dosud neinicializováno");
    }
}

TEST_F(InitConnectionTest, LineSetUpFailureReleasesTheDriver) {
    // SetConfig fails with code 8. The driver is then released with Done, whose handle result 0x77
    // ends up in the record. The typed address 9 is not stored, so Address keeps its default 1.
    fake::SetSetConfigResult(8);
    fake::SetErrorText(8, "rychlost nelze nastavit");
    fake::SetDoneResult(0, 0x77);
    Open();
    Type(form->EditAddress, "9");
    PressInit();
    EXPECT_EQ(Panel(), "Chyba inicializace připojení - rychlost nelze nastavit");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Init", "SetConfig", "Done"}));
    EXPECT_EQ(fake::CallsOf("Done")[0].args, Words{0x1234});
    EXPECT_FALSE(data.Connected);
    EXPECT_EQ(data.DriverHandle, 0x77u);
    EXPECT_EQ(data.Address, 1);
    EXPECT_EQ(data.ModuleName, "???");
}

TEST_F(InitConnectionTest, FailedIdentificationShowsTheBareTextAndReleases) {
    // failing correct replies come before a reply with code 9, so the failure is at Send number
    // failing + 1. Done is called last and the handle is cleared to 0. The panel shows the
    // driver's text without the "Chyba inicializace připojení" prefix.
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        SetDefaults(&data);
        fake::Reset();
        fake::SetErrorText(9, "modul neodpovídá");
        for (int i = 0; i < failing; ++i)
            fake::PushReply(IdentificationReply(IdentFrame(1, i)));
        fake::PushReply({.code = 9});
        Open();
        PressInit();
        EXPECT_EQ(Panel(), "modul neodpovídá");
        EXPECT_EQ(fake::CallsOf("Send").size(), static_cast<size_t>(failing + 1));
        EXPECT_EQ(fake::CallsOf("Done").size(), 1u);
        EXPECT_EQ(Entries().back(), "Done");
        EXPECT_FALSE(data.Connected);
        EXPECT_EQ(data.DriverHandle, 0u);
        EXPECT_EQ(data.ModuleName, "???");
        EXPECT_EQ(data.FirmwareVersion, 0);
        EXPECT_EQ(data.ConnectionText, "Připojení modulu dosud neinicializováno");
    }
}

TEST_F(InitConnectionTest, ModuleStatusInTheReplyFailsTheIdentification) {
    fake::SetErrorText(21, "neznámý příkaz");
    // A reply with code 0 still fails when it carries a module status. The status's own text is
    // shown.
    fake::PushReply({.code = 0, .status = 21});
    Open();
    PressInit();
    EXPECT_EQ(Panel(), "neznámý příkaz");
    EXPECT_FALSE(data.Connected);
}

// The open serial connection is released with Done on RCOM738 before the LAN fields are checked.
// That is why the empty IP address, which stops the attempt before any bind, still leaves the line
// closed with handle 0.
TEST_F(InitConnectionTest, AnOpenConnectionIsClosedFirstEvenWhenTheCheckThenFails) {
    Open();
    PressInit();
    ASSERT_TRUE(data.Connected);
    fake::Reset();
    Choose(ikLanConverter);
    Type(form->EditParam1, "");
    PressInit();
    EXPECT_EQ(Entries(), std::vector<std::string>{"Done"});
    EXPECT_EQ(fake::CallsOf("Done")[0].library, "RCOM738");
    EXPECT_FALSE(data.Connected);
    EXPECT_EQ(data.DriverHandle, 0u);
}

TEST_F(InitConnectionTest, ReconnectingReleasesThePreviousKindBeforeBinding) {
    Open();
    PressInit();
    ASSERT_TRUE(data.Connected);
    fake::Reset();
    fake::SetResponder(IdentificationReply);
    // The new Init returns handle 0x999. The calls must show the old library's Done, with the old
    // handle 0x1234, before the USB Init.
    fake::SetInitResult(0, 0x999);
    Choose(ikUsbConverter);
    PressInit();
    const auto calls = fake::Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].entry, "Done");
    EXPECT_EQ(calls[0].library, "RCOM738");
    EXPECT_EQ(calls[0].args, Words{0x1234});
    EXPECT_EQ(calls[1].entry, "Init");
    EXPECT_EQ(calls[1].library, "RUSB1738");
    EXPECT_TRUE(data.Connected);
    EXPECT_EQ(data.DriverHandle, 0x999u);
}

// The firmware number is taken from the third reply alone. Non-digit characters give 0, yet they
// still appear in the module name as received.
TEST_F(InitConnectionTest, FirmwareNumberFromTheThirdReply) {
    const struct {
        std::array<uint8_t, 4> version;
        uint16_t number;
        const char* name;
    } cases[] = {
        {{'3', '.', '0', '0'}, 300, "DX-612   v.3.00"},
        {{'2', '.', '1', '0'}, 210, "DX-612   v.2.10"},
        {{'a', '.', 'b', 'c'}, 0, "DX-612   v.a.bc"},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::PushReply(IdentificationReply(IdentFrame(1, 0)));
        fake::PushReply(IdentificationReply(IdentFrame(1, 1)));
        fake::PushReply({.data = c.version});
        Open();
        PressInit();
        EXPECT_EQ(data.FirmwareVersion, c.number);
        EXPECT_EQ(data.ModuleName, c.name);
        // Each case releases its line and clears Connected, so the next Open starts unbound.
        uint32_t handle = data.DriverHandle;
        ReleaseDriver(data.Kind, handle);
        data.Connected = false;
    }
}

} // namespace
} // namespace dxtest
