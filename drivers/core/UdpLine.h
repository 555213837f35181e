// A UDP socket connected to one converter: what it sends goes to that address and
// port, and only datagrams from there are received.
#pragma once

#include <cstdint>
#include <memory>
#include <netinet/in.h>

#include "ByteLine.h"

namespace dxdrv {

class UdpLine : public ByteLine {
  public:
    // 0 and the line, or UdpSocketFailed. Nothing is sent yet.
    static uint32_t Open(const in_addr& address, uint16_t port, std::unique_ptr<UdpLine>& line);

    ~UdpLine() override;
    UdpLine(const UdpLine&) = delete;
    UdpLine& operator=(const UdpLine&) = delete;

    // One call sends one datagram.
    uint32_t Write(std::span<const uint8_t> bytes, const Deadline& deadline) override;
    // One call reads one datagram (cut to the size given).
    ReadResult Read(std::span<uint8_t> into, const Deadline& deadline) override;
    void DiscardInput() override;

  private:
    explicit UdpLine(int fd) : fd_(fd) {}
    int fd_;
};

// Parses a dotted IPv4 address ("192.168.1.10") and nothing else: no host names,
// so nothing here can wait for a name server.
bool ParseIpv4(const char* text, in_addr& address);

} // namespace dxdrv
