// The virtual bus's UDP socket on 127.0.0.1, where the LAN driver sends its frames.
#pragma once

#include <cstdint>

#include "UniqueFd.h"

namespace dxsim {

class UdpEndpoint {
  public:
    explicit UdpEndpoint(uint16_t port); // 0 = a free port; throws std::system_error
    int Fd() const { return fd_.Get(); }
    uint16_t Port() const { return port_; }

  private:
    UniqueFd fd_;
    uint16_t port_ = 0;
};

} // namespace dxsim
