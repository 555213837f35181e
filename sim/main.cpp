// dx61x-sim: virtual DX-610..DX-614 modules for people. Serves the bus, prints where it
// listens, and reads console commands from standard input until quit, end of input,
// SIGINT or SIGTERM.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <unistd.h>

#include "ComPortMap.h"
#include "Console.h"
#include "Options.h"
#include "StandardStreams.h"
#include "UniqueFd.h"
#include "VirtualBus.h"

namespace {

// Written by the signal handler, read by the main loop's poll.
int gSignalPipe = -1;

void OnSignal(int) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe, &b, 1);
    errno = saved;
}

void InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// Reads console lines from standard input (when asked to) until a quit, the end of
// input or a signal.
void RunConsole(dxsim::Console& console, bool readStdin, int signalFd) {
    std::string pending;
    bool stdinOpen = readStdin;
    if (readStdin) std::cout << "> " << std::flush;
    while (true) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (!(fds[1].revents & (POLLIN | POLLHUP))) continue;
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return; // end of input stops the simulator, as quit does
        pending.append(buf, static_cast<size_t>(n));
        for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            std::cout << console.Execute(line);
            if (console.QuitAsked()) return;
            std::cout << "> " << std::flush;
            if (!std::cout.good()) return; // nobody can read the answers any more
        }
    }
}

int Run(const dxsim::Options& o) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("pipe2");
        return 1;
    }
    const dxsim::UniqueFd signalRead(fds[0]), signalWrite(fds[1]);
    gSignalPipe = signalWrite.Get();
    InstallSignalHandlers();

    dxsim::VirtualBus bus;
    for (const auto& setup : o.modules)
        bus.AddModule(setup);
    for (dxsim::VirtualModule* m : bus.Modules()) {
        for (const auto& f : o.faults)
            if (f.address == m->ActiveAddress()) m->SetFault(f.fault, f.everyNth);
        if (o.lateDelay) m->SetLateDelay(*o.lateDelay);
    }
    for (const auto& name : dxports::RemoveStaleLinks())
        std::cout << name << ": removed the link of a virtual module that was killed\n";
    for (dxsim::VirtualModule* m : bus.Modules())
        std::cout << dxsim::Console::Describe(*m);
    bus.PaceLine(o.pace);
    bus.SetReplyDelay(o.replyDelay);
    if (o.pace) std::cout << "the serial line keeps its speed's time\n";
    if (o.replyDelay.count() > 0)
        std::cout << "modules reply after " << o.replyDelay.count() << " ms\n";
    // Each line is served before it is reported: a script that reads the report must
    // never see a port or a device that is not there.
    if (o.udpPort) {
        const auto port = bus.ServeUdp(*o.udpPort);
        std::cout << "QLink-2 over UDP on 127.0.0.1:" << port << "\n";
    }
    if (o.pty || !o.comPorts.empty()) {
        const auto device = bus.ServePty();
        std::cout << "serial line (QLink-2 and Modbus RTU): " << device << "\n";
    }
    for (unsigned n : o.comPorts) {
        bus.LinkComPort(n);
        std::cout << dxports::ComPortName(n) << " stands for it: "
                  << (dxports::PortsFolder() / dxports::ComPortName(n)).string() << "\n";
    }
    if (o.pulse.count() > 0) {
        bus.PulseInputs(o.pulse);
        std::cout << "inputs count through 0..15 every " << o.pulse.count() << " ms\n";
    }
    std::cout << (o.console ? "type help for commands, quit or Ctrl-D to stop\n"
                            : "running; SIGINT or SIGTERM stops\n")
              << std::flush;
    // A report nobody can read (a full disk, a closed output) is a failed start: a script
    // waiting for the port would wait for ever.
    if (!std::cout.good()) return 1;
    dxsim::Console console(bus);
    RunConsole(console, o.console, signalRead.Get());
    gSignalPipe =
        -1; // the pipe closes before long; a late signal must not write into a reused descriptor
    std::cout << "\nstopping\n";
    return 0;
}

} // namespace

namespace {

int Finish(int code) {
    return dx::FinishStandardStreams(code, [](const std::error_code& why) {
        return "dx61x-sim: standard output cannot be written" + (why ? ": " + why.message() : "");
    });
}

} // namespace

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must never become the
    // pseudo-terminal or the UDP socket.
    if (!dx::TakeStandardDescriptors()) return 1;
    // What it reports goes out line by line even into a file or a pipe, so that a script
    // can read the serial line's path or the UDP port while it runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto parsed = dxsim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "dx61x-sim: " << *error << "\n";
        return Finish(2);
    }
    const auto& options = std::get<dxsim::Options>(parsed);
    if (options.help) {
        std::cout << dxsim::UsageText();
        return Finish(0);
    }
    if (options.version) {
        std::cout << dxsim::VersionText();
        return Finish(0);
    }
    try {
        return Finish(Run(options));
    } catch (const std::exception& e) {
        std::cerr << "dx61x-sim: " << e.what() << "\n";
        return Finish(1);
    }
}
