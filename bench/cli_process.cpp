// dx61x as a whole process: `dx61x --lan 127.0.0.1:PORT inputs` against the virtual
// module, beside a bare process start (a static "hello") and one bare exchange through
// the same driver library in-process. What the tool costs on top of a process start and
// one exchange is the difference.
//
//   cli_process_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Operations.h"
#include "VirtualBus.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double wallMs = 0;
    double cpuMs = 0; // user + system time of the child
};

double Ms(const timeval& t) {
    return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}

// Runs the program once with its output to /dev/null.
Run RunOnce(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with %d\n", argv[0], status);
        std::exit(1);
    }
    return {ms, Ms(usage.ru_utime) + Ms(usage.ru_stime)};
}

struct Figures {
    double median, p10, p90;
};

Figures Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[static_cast<size_t>(q * (v.size() - 1))]; };
    return {at(0.5), at(0.1), at(0.9)};
}

void Print(const char* what, const Figures& f) {
    std::printf("%-44s %9.3f %9.3f %9.3f\n", what, f.median, f.p10, f.p90);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(10, std::atoi(argv[i + 1]));

    dxsim::VirtualBus bus;
    bus.AddModule({.address = 1, .model = 610});
    const std::string port = std::to_string(bus.ServeUdp());
    // An empty settings file: the options alone name the connection.
    char settingsName[] = "/tmp/dx61x-bench-XXXXXX";
    const int settingsFd = ::mkstemp(settingsName);
    if (settingsFd < 0) return 1;
    ::close(settingsFd);
    const std::string settings = settingsName;
    const std::vector<std::string> tool = {DX_CLI_PATH, "--settings", settings, "--lan",
                                           "127.0.0.1:" + port, "inputs"};
    const std::vector<std::string> hello = {DX_HELLO_PATH};

    // One exchange through the same driver library, in this process.
    dx::ops::ConnectionSpec spec;
    spec.kind = dx::ikLanConverter;
    spec.ipAddress = "127.0.0.1";
    spec.udpPort = std::stoi(port);
    dx::ops::ScopedLink line;
    if (!line.Open(spec).ok()) {
        std::fprintf(stderr, "cannot open the LAN driver\n");
        return 1;
    }

    std::vector<double> toolMs, helloMs, exchangeMs, toolCpu, helloCpu;
    for (int i = 0; i < 10; ++i) // warm the caches of both programs
        RunOnce(tool), RunOnce(hello);
    for (int i = 0; i < runs; ++i) {
        const Run t = RunOnce(tool), h = RunOnce(hello);
        toolMs.push_back(t.wallMs);
        toolCpu.push_back(t.cpuMs);
        helloMs.push_back(h.wallMs);
        helloCpu.push_back(h.cpuMs);
        uint8_t bits = 0;
        const auto start = Clock::now();
        if (!dx::ops::ReadInputs(line.link(), bits).ok()) return 1;
        exchangeMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const Figures t = Of(toolMs), h = Of(helloMs), e = Of(exchangeMs);
    std::printf("%d runs each, ms                                 median       p10       p90\n",
                runs);
    Print("dx61x --lan 127.0.0.1:PORT inputs (process)", t);
    Print("static hello (process)", h);
    Print("one exchange, LAN driver, in-process", e);
    std::printf("%-44s %9.3f\n", "tool's cost above start + exchange (median)",
                t.median - h.median - e.median);
    // CPU time is what the tool itself spends; the wall time also holds the waits for a
    // core, which a loaded machine makes long.
    const Figures tc = Of(toolCpu), hc = Of(helloCpu);
    Print("CPU (user + system): dx61x process", tc);
    Print("CPU (user + system): static hello", hc);
    std::printf("%-44s %9.3f\n", "tool's CPU above hello (median)", tc.median - hc.median);
    ::unlink(settingsName);
    return 0;
}
