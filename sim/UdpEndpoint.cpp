/*
 * Opens a non-blocking UDP socket bound to the loopback address at the given port, then reads back
 * the port the kernel actually bound, so port 0 yields the free port it picked; each failing step
 * throws std::system_error carrying errno.
 */
#include "UdpEndpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>

namespace dxsim {

UdpEndpoint::UdpEndpoint(uint16_t port) {
    fd_ = UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd_.Valid()) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        throw std::system_error(errno, std::generic_category(),
                                "bind 127.0.0.1:" + std::to_string(port));
    socklen_t len = sizeof a;
    if (::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::system_error(errno, std::generic_category(), "getsockname");
    port_ = ntohs(a.sin_port);
}

} // namespace dxsim
