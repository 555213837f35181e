// The signals that end dx61x early: SIGINT, SIGTERM, SIGHUP and SIGPIPE. Each is caught,
// so that the transaction under way ends, the line is closed (its terminal settings and
// exclusivity given back) and what was done is reported before the exit (128 + signal).
#pragma once

#include <cstddef>
#include <string>

namespace dx::cli {

// Catches the four signals for the rest of the run (without SA_RESTART: a wait in the
// driver sees EINTR and ends within its time-out).
void CatchStopSignals();
// Asks to stop as the signal would (the first request stands).
void AskStop(int signal);
// The signal that asked to stop, 0 when none has.
int StopSignal();
bool StopAsked();
// The progress of a register read or write: a stop signal ends it before the next
// register.
inline bool GoOn(size_t, size_t) {
    return !StopAsked();
}
// "SIGINT" and the like.
std::string SignalName(int signal);

} // namespace dx::cli
