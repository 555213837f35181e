// The list of serial devices on pseudo-terminals that stand for adapters: what it shows
// of each, the state it finds (free, another program, no permission), and the COM
// number a chosen device gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "ComPortMap.h"
#include "PortPeers.h"
#include "SerialPortList.h"
#include "TempDir.h"

namespace porttest {
namespace {

namespace fs = std::filesystem;
using dxports::PortState;

const std::string kFtdi = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
const std::string kProlific = "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0";

class PortList : public ::testing::Test {
  protected:
    PortList() {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        fs::create_directories(stable);
        options.stableFolder = stable;
        options.useUdev = false;
    }
    fs::path StableLink(const std::string& name, const Pty& pty) {
        fs::create_symlink(pty.Device(), stable / name);
        return stable / name;
    }
    const dxports::SerialPort* Find(const std::vector<dxports::SerialPort>& ports, const Pty& pty) {
        for (const auto& p : ports)
            if (p.device == pty.Device()) return &p;
        return nullptr;
    }
    size_t LinkCount() {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dxports::PortsFolder()))
            ++n;
        return n;
    }

    dxtest::TempDir dir;
    fs::path stable = dir / "by-id";
    dxports::ListOptions options;
};

TEST_F(PortList, ShowsEachDeviceWithItsNamesNumberAndState) {
    Pty ftdi, prolific, linkedOnly, held;
    StableLink(kFtdi, ftdi);
    ASSERT_FALSE(dxports::LinkPort("COM5", StableLink(kProlific, prolific)));
    ASSERT_FALSE(dxports::LinkPort("COM9", linkedOnly.Device()));
    ASSERT_FALSE(dxports::LinkPort("COM11", held.Device()));
    ASSERT_FALSE(dxports::LinkPort("COM12", dir / "unplugged")); // listed as missing, elsewhere
    OtherProgram sleeper(held.Device());
    ASSERT_GT(sleeper.Pid(), 0);

    struct Case {
        const Pty& pty;
        std::string stableName;
        std::vector<unsigned> numbers;
        PortState state;
        std::string text;
    };
    const Case cases[] = {
        {prolific, kProlific, {5}, PortState::Free, "volný"},
        {linkedOnly, "", {9}, PortState::Free, "volný"},
        {held,
         "",
         {11},
         PortState::Busy,
         "používá jiný program: sleep (PID " + std::to_string(sleeper.Pid()) + ")"},
        {ftdi, kFtdi, {}, PortState::Free, "volný"},
    };
    for (const bool udev : {false, true}) {
        options.useUdev = udev; // udev adds this machine's own ports, if any
        const auto ports = dxports::ListSerialPorts(options);
        std::vector<fs::path> order;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.pty.Device().string());
            const auto* port = Find(ports, c.pty);
            ASSERT_NE(port, nullptr);
            EXPECT_EQ(port->StableName(), c.stableName);
            EXPECT_EQ(port->linkedNumbers, c.numbers);
            EXPECT_EQ(port->schemeNumber, 0u);
            EXPECT_EQ(port->state, c.state);
            EXPECT_EQ(dxports::StateText(*port), c.text);
            order.push_back(port->device);
        }
        // Ordered by COM number, the device without one after them.
        std::vector<fs::path> positions;
        for (const auto& p : ports)
            if (std::find(order.begin(), order.end(), p.device) != order.end())
                positions.push_back(p.device);
        EXPECT_EQ(positions, order);
        // One row per device, however many ways lead to it.
        for (const auto& p : ports)
            EXPECT_EQ(std::count_if(ports.begin(), ports.end(),
                                    [&](const auto& q) { return q.device == p.device; }),
                      1);
    }
}

TEST_F(PortList, TheVirtualModuleAtTheFarEndIsNoOtherProgram) {
    // The virtual module holds both ends of its pseudo-terminal; the line is free for
    // the program all the same.
    VirtualModule sim(14);
    ASSERT_TRUE(sim.Started());
    const fs::path device = dxports::LinkedDevice("COM14");
    const auto ports = dxports::ListSerialPorts(options);
    const auto it =
        std::find_if(ports.begin(), ports.end(), [&](const auto& p) { return p.device == device; });
    ASSERT_NE(it, ports.end());
    EXPECT_EQ(it->ComNumber(), 14u);
    EXPECT_EQ(it->state, PortState::Free) << dxports::StateText(*it);
    EXPECT_TRUE(dxports::OtherHolders(device).empty());
}

// Every COM link holds its number, so every one is listed: one whose device is missing
// says so, and one to a device that is no serial line (no terminal at all, or a
// terminal that is no line to a module) is neither free nor this program's, and
// cannot be chosen.
TEST_F(PortList, EveryComLinkIsListedWithWhatItLeadsTo) {
    const fs::path unplugged = dir / "by-id" / "usb-FTDI_FT232R_USB_UART_A5-if00-port0";
    const struct {
        unsigned number;
        fs::path device;
        PortState state;
        const char* text;
    } cases[] = {
        {3, "/dev/null", PortState::NotSerial, "není sériový port"},
        {4, "/dev/zero", PortState::NotSerial, "není sériový port"},
        {5, "/dev/tty", PortState::NotSerial, "není sériový port"},
        {6, "/dev/console", PortState::NotSerial, "není sériový port"},
        {12, unplugged, PortState::Missing, "odkaz vede na chybějící zařízení"},
    };
    for (const auto& c : cases)
        ASSERT_FALSE(dxports::LinkPort(dxports::ComPortName(c.number), c.device));
    // This program holds /dev/null open itself: still no port of its.
    const int held = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const auto ports = dxports::ListSerialPorts(options);
    ::close(held);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const auto it = std::find_if(ports.begin(), ports.end(),
                                     [&](const auto& p) { return p.device == c.device; });
        ASSERT_NE(it, ports.end());
        EXPECT_EQ(it->ComNumber(), c.number);
        EXPECT_EQ(it->state, c.state);
        EXPECT_EQ(dxports::StateText(*it), c.text);
        const auto choice = dxports::ChooseComNumber(*it);
        EXPECT_EQ(choice.number, 0u);
        EXPECT_FALSE(choice.error.empty());
    }
}

// A program that has used up its descriptors cannot look into the far end of a line:
// the virtual module serving it is not taken for a rival.
TEST_F(PortList, ShortOfDescriptorsNobodyIsBlamed) {
    VirtualModule sim(15);
    ASSERT_TRUE(sim.Started());
    const fs::path device = fs::canonical(dxports::LinkedDevice("COM15"));
    const auto seen = dxtest::RunInChild([&]() -> std::string {
        // One descriptor left free: a look at a process's descriptors takes it, and
        // the descriptor's information cannot be read then.
        int highest = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(e.path().filename()));
        const rlimit limit{static_cast<rlim_t>(highest + 2), static_cast<rlim_t>(highest + 2)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "setrlimit failed";
        int last = -1;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            last = fd;
        if (last >= 0) ::close(last);
        std::string out;
        const auto uses = dxports::UseOf({device});
        for (const auto& h : uses.front().others)
            out += dxports::HolderText(h) + " ";
        return out;
    });
    EXPECT_EQ(seen.text, "");
}

TEST_F(PortList, WithoutPermissionNamesTheOwnerGroupAndWhatToDo) {
    const group* dialout = ::getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "this system has no group dialout";
    Pty groupPort, rootPort;
    ASSERT_FALSE(dxports::LinkPort("COM3", groupPort.Device()));
    ASSERT_FALSE(dxports::LinkPort("COM4", rootPort.Device()));
    struct Case {
        const Pty& pty;
        gid_t group;
        mode_t mode;
        std::string text;
    };
    const Case cases[] = {
        {groupPort, dialout->gr_gid, 0660,
         "nemáte přístup (zařízení patří skupině dialout): přidejte se do skupiny dialout a "
         "znovu se přihlaste"},
        {rootPort, 0, 0600,
         "nemáte přístup (zařízení patří skupině root): správce musí přidat pravidlo udev "
         "(viz README)"},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        if (root) {
            ASSERT_EQ(::chown(c.pty.Device().c_str(), 0, c.group), 0);
        }
        ASSERT_EQ(::chmod(c.pty.Device().c_str(), c.mode), 0);
    }
    OpenToEveryone(dir.path());
    const std::string seen = RunAsNobody([&]() -> std::string {
        std::string out;
        const auto ports = dxports::ListSerialPorts(options);
        for (const auto& c : cases) {
            const auto* port = Find(ports, c.pty);
            out += (port ? dxports::StateText(*port) : "missing") + "\n";
        }
        return out;
    });
    if (seen.rfind("SKIP ", 0) == 0) GTEST_SKIP() << seen.substr(5);
    std::string expected;
    for (const auto& c : cases)
        expected += c.text + "\n";
    EXPECT_EQ(seen, expected);
}

TEST_F(PortList, AChosenDeviceGetsItsNumberOrTheLowestFreeOneLinkedByStableName) {
    Pty ftdi, linked;
    const fs::path ftdiLink = StableLink(kFtdi, ftdi);
    ASSERT_FALSE(dxports::LinkPort("COM9", linked.Device()));
    // Taken: links, also those to an adapter that is not plugged in now.
    for (const char* name : {"COM1", "COM2", "COM4"})
        ASSERT_FALSE(dxports::LinkPort(name, dir / "unplugged"));
    auto choose = [&](const Pty& pty) {
        const auto ports = dxports::ListSerialPorts(options);
        const auto* port = Find(ports, pty);
        EXPECT_NE(port, nullptr);
        return port ? dxports::ChooseComNumber(*port) : dxports::Choice{};
    };

    const auto first = choose(ftdi);
    ASSERT_NE(first.number, 0u) << first.error;
    EXPECT_TRUE(first.linked);
    // The lowest number that neither a link nor a device of the fixed scheme holds.
    for (unsigned n = 1; n < first.number; ++n) {
        std::error_code ec;
        const bool taken =
            fs::exists(fs::symlink_status(dxports::PortsFolder() / dxports::ComPortName(n), ec)) ||
            fs::exists(dxports::SchemeDevice(n), ec);
        EXPECT_TRUE(taken) << "COM" << n << " was free";
    }
    EXPECT_FALSE(fs::exists(dxports::SchemeDevice(first.number)));
    // The link names the adapter by its stable name, and the drivers follow it.
    EXPECT_EQ(fs::read_symlink(dxports::PortsFolder() / dxports::ComPortName(first.number)),
              ftdiLink);
    EXPECT_EQ(fs::canonical(dxports::DeviceForComPort(first.number)), ftdi.Device());

    // Chosen again, and a device that has a number already: no new link.
    const size_t links = LinkCount();
    struct Case {
        const Pty& pty;
        unsigned number;
    };
    for (const Case& c : {Case{ftdi, first.number}, Case{linked, 9}}) {
        const auto again = choose(c.pty);
        EXPECT_EQ(again.number, c.number);
        EXPECT_FALSE(again.linked);
    }
    EXPECT_EQ(LinkCount(), links);
}

TEST_F(PortList, ADeviceGoneBetweenListingAndChoosingGetsNoNumber) {
    Pty gone;
    StableLink(kFtdi, gone);
    const auto ports = dxports::ListSerialPorts(options);
    const auto* port = Find(ports, gone);
    ASSERT_NE(port, nullptr);
    const dxports::SerialPort chosen = *port;
    gone.Close(); // pulled out
    const size_t links = fs::exists(dxports::PortsFolder()) ? LinkCount() : 0;
    const auto choice = dxports::ChooseComNumber(chosen);
    EXPECT_EQ(choice.number, 0u);
    EXPECT_EQ(choice.error, "zařízení " + chosen.device.string() +
                                " už není připojeno; připojte je a obnovte seznam");
    EXPECT_EQ(fs::exists(dxports::PortsFolder()) ? LinkCount() : 0, links);
    EXPECT_EQ(Find(dxports::ListSerialPorts(options), gone), nullptr);
}

} // namespace
} // namespace porttest
