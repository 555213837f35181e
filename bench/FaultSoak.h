// The fault soak: many transactions through one real driver library against the
// virtual module in-process, with one reply in N damaged (the faults in turn), and
// every answer checked against what the module really holds.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VirtualModule.h"

namespace dxsoak {

enum class SoakLine { Udp, SerialQLink, SerialModbus, Usb };

// Faults whose bytes go on after the transaction has ended.
inline bool IsStream(dxsim::Fault fault) {
    return fault == dxsim::Fault::Flood || fault == dxsim::Fault::Trickle ||
           fault == dxsim::Fault::FalseStarts;
}
// After a stream's last piece is due: the bus's wake-up and the line's buffers.
inline constexpr auto kStreamTail = std::chrono::milliseconds(40);

const char* LineName(SoakLine line);

struct SoakOptions {
    int transactions = 10'000;
    int faultEvery = 10; // one transaction in this many has its reply damaged
    std::chrono::milliseconds timeout{200};
    // How late a late reply comes (beyond the time-out), and how long a flood, a
    // trickle or a stream of false starts goes on.
    std::chrono::milliseconds lateDelay{350};
    // A transaction may end this much after its time-out (the wake-up of a poll on a
    // busy machine) before it counts as having outlived it.
    std::chrono::milliseconds margin{100};
    unsigned comPort = 7; // the COM number the serial lines are linked to
    uint32_t seed = 1;    // chooses the object each transaction reads
    // The faults, taken in turn.
    std::vector<dxsim::Fault> faults{dxsim::Fault::NoReply, dxsim::Fault::LateReply,
                                     dxsim::Fault::BadCrc, dxsim::Fault::Noise,
                                     dxsim::Fault::WrongAddress};
};

// What happened to the transactions whose reply suffered one kind of fault.
struct FaultFigures {
    int injected = 0;
    int rightCode = 0;                    // failed with the code the driver documents for the fault
    int seenThrough = 0;                  // the fault did not hide the right answer (noise)
    int wrongValue = 0;                   // an answer taken that is not what the module holds
    std::map<int, int> other;             // any other status: how often
    std::chrono::microseconds longest{0}; // the longest of these transactions
};

struct SoakFigures {
    uint32_t setupError = 0; // the driver could not be bound or set up
    int transactions = 0;
    int good = 0;            // status 0 and the value the module holds
    int failedRightCode = 0; // a damaged reply reported with its documented code
    int failedOtherCode = 0; // a failure with another code (a damaged or an undamaged reply)
    int wrongValues = 0;     // an answer taken that is not what the module holds: must be 0
    int outlived = 0;        // transactions longer than the time-out plus the margin: must be 0
    std::chrono::microseconds longest{0};
    std::chrono::milliseconds elapsed{0};
    std::map<std::string, FaultFigures> byFault; // by the fault's name; "none" for clean replies

    bool Holds() const { return setupError == 0 && wrongValues == 0 && outlived == 0; }
};

// Runs the soak on one line. Points XDG_CONFIG_HOME at a folder of its own for the
// COM link while it runs. The real driver libraries must be where the program's
// loader looks (beside the executable or on LD_LIBRARY_PATH).
SoakFigures RunSoak(SoakLine line, const SoakOptions& options);

// The figures as lines of text, for people and for the record.
std::string FormatFigures(SoakLine line, const SoakOptions& options, const SoakFigures& f);

} // namespace dxsoak
