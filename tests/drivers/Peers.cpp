/*
 * Plays the far end of a driver's line for the tests: PtyPeer sits on the master side of a
 * pseudo-terminal whose slave a COM number is linked to, and UdpPeer sits on a loopback UDP
 * socket. Each Serve or StartBabble first joins any earlier worker and clears heard_. It then
 * starts one worker thread that collects the request, waiting up to 3 s, and either writes the
 * scripted pieces or babbles through RunBabble. Meanwhile the test thread blocks in the driver
 * call, and afterwards calls Wait or StopBabble. Their join is what makes heard_, lastSent_ and
 * stillGoing_ readable on the test thread, and the destructors join too, so no worker outlives its
 * descriptor.
 */
#include "Peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ComPortMap.h"

namespace drvtest {
namespace {

// Both peers give the driver this long to send its request: the pty peer checks it between 50 ms
// polls, and the UDP peer waits for it in a single poll.
constexpr int kRequestWaitMs = 3000;
// A babble ends on its own after this long: far beyond any time-out the tests use.
constexpr auto kBabbleSafetyStop = std::chrono::seconds(5);

// Sends the babble until told to stop or the safety stop; true when told to stop.
// `send` gives false when the line has no room just now (that piece is dropped).
template <typename Send>
bool RunBabble(const Babble& babble, const Bytes& request, const std::atomic<bool>& stop,
               Send send) {
    Bytes bytes;
    // The burst is built once, before the loop: with copies = 3 and an empty pattern after a
    // 12-byte request, every send offers the same 36 bytes.
    for (int i = 0; i < babble.copies; ++i) {
        const Bytes& one = babble.pattern.empty() ? request : babble.pattern;
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    // The safety stop counts from the start of the babble, which is after the request was heard.
    const auto until = Clock::now() + kBabbleSafetyStop;
    // stop is read afresh each round, so StopBabble takes effect within one `every` pause or one
    // yield.
    while (!stop) {
        if (Clock::now() >= until) return false;
        send(bytes);
        if (babble.every.count() > 0)
            std::this_thread::sleep_for(babble.every);
        else
            std::this_thread::yield();
    }
    // Reached only when stop was seen before the safety stop; StopBabble reports this as the
    // babble still going.
    return true;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// Reads back the port the kernel chose for a socket bound to port 0.
uint16_t BoundPort(int fd) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

int BoundUdpSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port at bind time, and BoundPort reads it back
    // afterwards.
    const sockaddr_in a = Loopback(0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("no UDP socket on 127.0.0.1");
    return fd;
}

} // namespace

PtyPeer::PtyPeer(unsigned comPort) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal;
    // grantpt and unlockpt must both succeed before the slave can be opened.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slave_ = ::ptsname(master_);
    // The driver reaches the slave only through this link from the COM number, so the peer fails
    // at construction when the link cannot be made.
    if (dxports::LinkPort(dxports::ComPortName(comPort), slave_))
        throw std::runtime_error("cannot link the COM port");
}

PtyPeer::~PtyPeer() {
    // Joining first keeps a worker that is still running from using master_ after it is closed.
    if (worker_.joinable()) worker_.join();
    ::close(master_);
}

void PtyPeer::Write(const Bytes& bytes) {
    // An empty piece writes nothing, so a Piece can carry only a pause.
    if (!bytes.empty() &&
        ::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("pty write failed");
}

void PtyPeer::Serve(size_t requestSize, std::vector<Piece> reply) {
    // Only one worker runs at a time: the previous exchange is joined before heard_ is cleared, so
    // the new thread never shares heard_ with the old one.
    if (worker_.joinable()) worker_.join();
    heard_ = {};
    worker_ = std::thread([this, requestSize, reply = std::move(reply)] {
        const auto until = Clock::now() + std::chrono::milliseconds(kRequestWaitMs);
        while (heard_.request.size() < requestSize && Clock::now() < until) {
            pollfd p{master_, POLLIN, 0};
            // Polls in 50 ms slices so that the 3 s deadline is checked even while the driver
            // sends nothing.
            if (::poll(&p, 1, 50) <= 0) continue;
            uint8_t b[256];
            const ssize_t n =
                ::read(master_, b, std::min(sizeof b, requestSize - heard_.request.size()));
            if (n <= 0) continue;
            // firstByte is stamped on the first read that returns data; the Modbus silence test
            // measures the gap from the previous reply up to this moment.
            if (heard_.request.empty()) heard_.firstByte = Clock::now();
            heard_.request.insert(heard_.request.end(), b, b + n);
        }
        if (heard_.request.size() < requestSize) return; // no request: no answer either
        for (const auto& piece : reply) {
            std::this_thread::sleep_for(piece.pauseBefore);
            Write(piece.bytes);
            // Stamped after each piece, so after the loop it holds the end of the last piece; an
            // empty reply leaves the previous exchange's time in place.
            lastSent_ = Clock::now();
        }
    });
}

void PtyPeer::StartBabble(size_t requestSize, Babble babble) {
    if (worker_.joinable()) worker_.join();
    heard_ = {};
    // Both flags are reset before the thread starts, so a stop from an earlier babble cannot end
    // this one.
    stop_ = false;
    stillGoing_ = false;
    worker_ = std::thread([this, requestSize, babble = std::move(babble)] {
        const auto until = Clock::now() + std::chrono::milliseconds(kRequestWaitMs);
        // Unlike Serve, this wait for the request also ends on stop_, and it records no firstByte.
        while (heard_.request.size() < requestSize && Clock::now() < until && !stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            uint8_t b[256];
            const ssize_t n =
                ::read(master_, b, std::min(sizeof b, requestSize - heard_.request.size()));
            if (n > 0) heard_.request.insert(heard_.request.end(), b, b + n);
        }
        if (heard_.request.size() < requestSize) return;
        // Never blocking: a driver that has stopped reading must not hold the babble
        // (and with it the test's stop); what finds no room is dropped.
        const int flags = ::fcntl(master_, F_GETFL);
        ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        // stillGoing_ stays false when no full request came in, so StopBabble then reports false.
        stillGoing_ = RunBabble(babble, heard_.request, stop_, [this](const Bytes& bytes) {
            [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        });
        ::fcntl(master_, F_SETFL, flags);
    });
}

bool PtyPeer::StopBabble() {
    // Set before the join so that RunBabble leaves its loop; if the worker is still waiting for
    // the request, the stop ends that wait as well.
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    return stillGoing_;
}

Heard PtyPeer::Wait() {
    // The join is what makes heard_ readable on the test thread.
    if (worker_.joinable()) worker_.join();
    return heard_;
}

// fd_ is declared before port_, so the socket is already bound when BoundPort reads its port.
UdpPeer::UdpPeer() : fd_(BoundUdpSocket()), port_(BoundPort(fd_)) {}

UdpPeer::~UdpPeer() {
    if (worker_.joinable()) worker_.join();
    ::close(fd_);
}

void UdpPeer::Serve(size_t requestSize, std::vector<Piece> reply) {
    if (worker_.joinable()) worker_.join();
    heard_ = {};
    worker_ = std::thread([this, requestSize, reply = std::move(reply)] {
        pollfd p{fd_, POLLIN, 0};
        // A single poll covers the whole 3 s; then one datagram of up to 512 bytes is taken as the
        // request.
        if (::poll(&p, 1, kRequestWaitMs) <= 0) return;
        uint8_t b[512];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n <= 0) return;
        heard_.firstByte = Clock::now();
        heard_.request.assign(b, b + n);
        // A datagram of the wrong size stays in heard_ for the test to compare, but it gets no
        // answer.
        if (heard_.request.size() != requestSize) return;
        for (const auto& piece : reply) {
            std::this_thread::sleep_for(piece.pauseBefore);
            ::sendto(fd_, piece.bytes.data(), piece.bytes.size(), 0,
                     reinterpret_cast<sockaddr*>(&from), size);
        }
    });
}

void UdpPeer::StartBabble(size_t requestSize, Babble babble) {
    if (worker_.joinable()) worker_.join();
    heard_ = {};
    stop_ = false;
    stillGoing_ = false;
    worker_ = std::thread([this, requestSize, babble = std::move(babble)] {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kRequestWaitMs) <= 0) return;
        uint8_t b[512];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n <= 0) return;
        heard_.request.assign(b, b + n);
        if (heard_.request.size() != requestSize) return;
        // from and size live in this thread's frame until RunBabble returns, so capturing them by
        // reference holds; with MSG_DONTWAIT, whatever the socket cannot take at once is dropped.
        stillGoing_ = RunBabble(babble, heard_.request, stop_, [&](const Bytes& bytes) {
            ::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&from), size);
        });
    });
}

bool UdpPeer::StopBabble() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    return stillGoing_;
}

Heard UdpPeer::Wait() {
    if (worker_.joinable()) worker_.join();
    return heard_;
}

uint16_t FreeUdpPort() {
    const int fd = BoundUdpSocket();
    const uint16_t port = BoundPort(fd);
    ::close(fd);
    return port;
}

} // namespace drvtest
