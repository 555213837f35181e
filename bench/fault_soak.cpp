// The fault soak program: each real driver library in a child process of its own (all
// of them at once), each against its own virtual module, and a crash counted by how
// the child ended.
//
//   fault_soak [--transactions N] [--every N] [--timeout MS] [--late MS] [--margin MS]
//              [--faults
//              noreply,late,badcrc,noise,wrongaddr,flood,trickle,falsestarts,short,double]
//              [--line udp|qlink|modbus|usb]...
//
// Exits 0 only when no line crashed, took a wrong value or outlived its time-out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FaultSoak.h"

namespace {

using dxsoak::SoakLine;

int Usage() {
    std::fprintf(
        stderr, "usage: fault_soak [--transactions N] [--every N] [--timeout MS] "
                "[--late MS] [--margin MS] [--faults NAME,...] [--line udp|qlink|modbus|usb]...\n");
    return 2;
}

bool ParseArgs(int argc, char** argv, dxsoak::SoakOptions& o, std::vector<SoakLine>& lines) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        char* end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        const bool number = *end == '\0' && n > 0;
        if (arg == "--faults") {
            o.faults.clear();
            std::stringstream names(value);
            std::string name;
            while (std::getline(names, name, ','))
                if (const auto fault = dxsim::FaultOfName(name);
                    fault && *fault != dxsim::Fault::None)
                    o.faults.push_back(*fault);
                else
                    return false;
        } else if (arg == "--line") {
            if (value == "udp")
                lines.push_back(SoakLine::Udp);
            else if (value == "qlink")
                lines.push_back(SoakLine::SerialQLink);
            else if (value == "modbus")
                lines.push_back(SoakLine::SerialModbus);
            else if (value == "usb")
                lines.push_back(SoakLine::Usb);
            else
                return false;
        } else if (!number) {
            return false;
        } else if (arg == "--transactions") {
            o.transactions = static_cast<int>(n);
        } else if (arg == "--every") {
            o.faultEvery = static_cast<int>(n);
        } else if (arg == "--timeout") {
            o.timeout = std::chrono::milliseconds(n);
        } else if (arg == "--late") {
            o.lateDelay = std::chrono::milliseconds(n);
        } else if (arg == "--margin") {
            o.margin = std::chrono::milliseconds(n);
        } else {
            return false;
        }
    }
    if (lines.empty())
        lines = {SoakLine::Udp, SoakLine::SerialQLink, SoakLine::SerialModbus, SoakLine::Usb};
    return o.lateDelay > o.timeout;
}

// Runs one line in this (child) process; the exit code says whether it held.
[[noreturn]] void RunChild(SoakLine line, dxsoak::SoakOptions o, unsigned index) {
    o.comPort = 7 + index; // each child links its own COM number in its own folder
    o.seed = 1 + index;
    const auto f = dxsoak::RunSoak(line, o);
    const std::string text = dxsoak::FormatFigures(line, o, f);
    // One write, so that the children's reports do not interleave.
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    std::_Exit(f.Holds() ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    dxsoak::SoakOptions o;
    std::vector<SoakLine> lines;
    if (!ParseArgs(argc, argv, o, lines)) return Usage();
    std::fflush(stdout);

    std::vector<pid_t> children;
    for (unsigned i = 0; i < lines.size(); ++i) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            std::perror("fork");
            return 1;
        }
        if (pid == 0) RunChild(lines[i], o, i);
        children.push_back(pid);
    }
    int crashes = 0, failed = 0;
    for (unsigned i = 0; i < children.size(); ++i) {
        int status = 0;
        ::waitpid(children[i], &status, 0);
        if (WIFSIGNALED(status)) {
            ++crashes;
            std::printf("%s: crashed with signal %d (%s)\n", dxsoak::LineName(lines[i]),
                        WTERMSIG(status), strsignal(WTERMSIG(status)));
        } else if (WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    std::printf("crashes %d; lines that took a wrong value or outlived a time-out: %d\n", crashes,
                failed);
    return crashes == 0 && failed == 0 ? 0 : 1;
}
