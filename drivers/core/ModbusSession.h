// A Modbus RTU line on a serial port, speaking our function 69.
#pragma once

#include <memory>
#include <vector>

#include "ModbusExchange.h"
#include "SerialLine.h"
#include "Session.h"

namespace dxdrv {

class ModbusSession : public Session {
  public:
    // Opens at the Modbus default set-up: 9600 Bd, even parity, one stop bit.
    explicit ModbusSession(std::unique_ptr<SerialLine> line);

    // Parity code 0 none (then two stop bits, as RTU asks), 1 even, 2 odd.
    uint32_t Configure(const LineConfig& config) override;
    uint32_t SendModbus(const uint32_t* request, uint32_t count, uint32_t* raw,
                        uint32_t* status) override;

  private:
    std::unique_ptr<SerialLine> line_;
    ModbusLine modbus_;
};

// The driver code of a Modbus exception code.
uint32_t CodeOfModbusException(uint8_t exception);

// Hands a reply as the exchange found it (without the echo and the CRC) to the
// program: one byte per word into raw, the module's status into status. A function
// 69 reply whose length field is not 4 gives BadReplyLength and hands nothing over;
// an exception reply gives its code.
uint32_t TakeModbusReply(const std::vector<uint8_t>& reply, uint32_t* raw, uint32_t* status);

} // namespace dxdrv
