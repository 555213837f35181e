/*
 * Keeps the first stop signal in one atomic that the handler, AskStop and the queries share.
 * CatchStopSignals installs the handler for the four signals. Because of compare_exchange, a later
 * signal never replaces the first.
 */
#include "Signals.h"

#include <atomic>
#include <csignal>

#include "Tr.h"

namespace dx::cli {
namespace {

std::atomic<int> gSignal{0};

extern "C" void OnStopSignal(int signal) {
    int none = 0;
    gSignal.compare_exchange_strong(none, signal);
}

} // namespace

void AskStop(int signal) {
    OnStopSignal(signal);
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

} // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kStopSignals)
        ::sigaction(s, &action, nullptr);
}

int StopSignal() {
    return gSignal.load();
}

bool StopAsked() {
    return gSignal.load() != 0;
}

std::string SignalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    }
    // Any other signal is named by its number.
    return Fill(Tr("dx61x", "signál %1"), {std::to_string(signal)});
}

} // namespace dx::cli
