// The other end of a driver's line, played by the test: a pseudo-terminal that a COM
// number maps to, or a UDP socket on 127.0.0.1. Each reads one request and answers
// with scripted pieces, pauses between them, in a thread of its own (the driver call
// blocks the test's thread meanwhile).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace drvtest {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

struct Piece {
    Bytes bytes;
    std::chrono::milliseconds pauseBefore{0};
};

// What the peer saw of one exchange.
struct Heard {
    Bytes request;
    Clock::time_point firstByte{}; // when the request's first byte arrived
};

// A line that never falls silent: after the request, the peer sends `copies` of
// `pattern` (or, with an empty pattern, of the request itself: an endless echo) again
// and again, one `every` (0: as fast as the line takes them, so that bytes are always
// waiting to be read), until told to stop. A safety stop ends it after a few seconds,
// so that a driver that waits for silence makes the test fail instead of hanging it.
struct Babble {
    Bytes pattern;
    int copies = 1;
    std::chrono::milliseconds every{0};
};

class PtyPeer {
  public:
    // Opens a pseudo-terminal and maps COM<n> to its slave (the ports folder follows
    // XDG_CONFIG_HOME, which the test points at a temporary folder).
    explicit PtyPeer(unsigned comPort);
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& SlavePath() const { return slave_; }
    int Master() const { return master_; }

    // In the background: reads `requestSize` bytes (waiting up to 3 s), then writes
    // the pieces. `lastSent` is when the last byte of the previous answer went out.
    void Serve(size_t requestSize, std::vector<Piece> reply);
    // Waits for the background work; what it read.
    Heard Wait();
    Clock::time_point LastSent() const { return lastSent_; }

    void Write(const Bytes& bytes);

    // In the background: reads `requestSize` bytes, then babbles.
    void StartBabble(size_t requestSize, Babble babble);
    // Stops the babble; true when it was still going (no safety stop yet).
    bool StopBabble();

  private:
    int master_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stillGoing_{false};
    std::string slave_;
    std::thread worker_;
    Heard heard_;
    Clock::time_point lastSent_{};
};

class UdpPeer {
  public:
    UdpPeer(); // bound to 127.0.0.1 on a free port
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    uint16_t Port() const { return port_; }
    // In the background: reads one datagram (waiting up to 3 s), then sends each
    // piece as a datagram of its own back to the sender.
    void Serve(size_t requestSize, std::vector<Piece> reply);
    Heard Wait();

    // In the background: reads one datagram, then babbles back, a datagram each time.
    void StartBabble(size_t requestSize, Babble babble);
    bool StopBabble();

  private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stillGoing_{false};
    uint16_t port_ = 0;
    std::thread worker_;
    Heard heard_;
};

// A port on 127.0.0.1 where nothing listens (bound for a moment, then let go).
uint16_t FreeUdpPort();

} // namespace drvtest
