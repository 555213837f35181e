#include "UdpLine.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DriverCodes.h"
#include "WireTrace.h"

namespace dxdrv {
namespace {

// An ICMP "port unreachable" or "host unreachable" answer comes back as one of these:
// nobody listens there, so waiting out the time-out would tell the user nothing more.
bool IsUnreachable(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH ||
           error == EHOSTDOWN || error == ENETDOWN;
}

} // namespace

bool ParseIpv4(const char* text, in_addr& address) {
    return text && ::inet_pton(AF_INET, text, &address) == 1;
}

uint32_t UdpLine::Open(const in_addr& address, uint16_t port, std::unique_ptr<UdpLine>& line) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return code::UdpSocketFailed;
    std::unique_ptr<UdpLine> opened(new UdpLine(fd));
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = address;
    peer.sin_port = htons(port);
    // connect() on a datagram socket only fixes the peer: datagrams from anyone else
    // are dropped by the kernel, and ICMP errors reach us.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        return IsUnreachable(errno) ? code::UdpUnreachable : code::UdpSocketFailed;
    line = std::move(opened);
    return code::Ok;
}

UdpLine::~UdpLine() {
    ::close(fd_);
}

uint32_t UdpLine::Write(std::span<const uint8_t> bytes, const Deadline& deadline) {
    while (true) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), 0);
        if (n == static_cast<ssize_t>(bytes.size())) {
            TraceWire(DX_TRACE_SENT, bytes.data(), bytes.size());
            return code::Ok;
        }
        if (n >= 0) return code::LineWriteFailed;
        if (errno == EINTR) continue;
        if (IsUnreachable(errno)) return code::UdpUnreachable;
        if (errno != EAGAIN && errno != ENOBUFS) return code::LineWriteFailed;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, deadline.RemainingMs()) == 0) return code::Timeout;
    }
}

ReadResult UdpLine::Read(std::span<uint8_t> into, const Deadline& deadline) {
    while (true) {
        pollfd p{fd_, POLLIN, 0};
        const timespec left = deadline.Remaining();
        const int r = ::ppoll(&p, 1, &left, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return {code::LineReadFailed, 0};
        if (r == 0) return {};
        const ssize_t n = ::recv(fd_, into.data(), into.size(), 0);
        if (n > 0) {
            TraceWire(DX_TRACE_RECEIVED, into.data(), static_cast<size_t>(n));
            return {code::Ok, static_cast<size_t>(n)};
        }
        if (n == 0) continue; // an empty datagram carries nothing
        if (errno == EAGAIN || errno == EINTR) continue;
        return {IsUnreachable(errno) ? code::UdpUnreachable : code::LineReadFailed, 0};
    }
}

void UdpLine::DiscardInput() {
    // Late datagrams, and an ICMP error left over from an earlier request, belong to
    // that request: a failed recv() reports such an error once and clears it. The
    // bound keeps a flood from holding us here.
    uint8_t sink[512];
    for (int i = 0; i < 1024; ++i) {
        const ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
        if (n > 0) TraceWire(DX_TRACE_DROPPED, sink, static_cast<size_t>(n));
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    }
}

} // namespace dxdrv
