// A Modbus RTU line on a serial port, speaking our function 69.
#pragma once

#include <memory>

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

} // namespace dxdrv
