// What the seven libraries' entry points do, once for all of them: each library's
// exported functions forward here (drivers/libs/). Arguments and results are the
// 32-bit words of comm/dx_driver_abi.h.
#pragma once

#include <cstdint>

#include "dx_driver_abi.h"

namespace dxdrv::entry {

// Opening a line, one per kind; each writes a new non-zero handle on success.
uint32_t InitSerialQLink(uint32_t* handle, uint32_t comPort);
uint32_t InitSerialModbus(uint32_t* handle, uint32_t comPort);
uint32_t InitLanConverter(uint32_t* handle, const uint32_t* block);
uint32_t InitUsbConverter(uint32_t* handle);
uint32_t InitIsaCard(uint32_t* handle, uint32_t base);
uint32_t InitPciCard(uint32_t* handle);
uint32_t InitPciCardU(uint32_t* handle, const uint32_t* block);

// The same for every kind; `parity` reaches only a Modbus line.
uint32_t SetConfig(uint32_t handle, uint32_t speed, uint32_t timeMs, uint32_t fixed,
                   uint32_t parity);
uint32_t GetConfig(uint32_t handle, uint32_t* speed, uint32_t* timeMs, uint32_t* fixed);
uint32_t Send(uint32_t handle, const uint32_t* request, uint32_t* response, uint32_t* d0,
              uint32_t* status);
uint32_t SendModbus(uint32_t handle, const uint32_t* request, uint32_t count, uint32_t* raw,
                    uint32_t* spare, uint32_t* status);
uint32_t Done(uint32_t* handle);
uint32_t Error(uint32_t code, uint32_t* buffer);
uint32_t Version();
// The optional trace of the bytes on the wire (see dx_set_trace_fn).
uint32_t SetTrace(dx_trace_fn fn, void* context);
// The optional change of an open line's reply time-out (see dx_set_timeout_fn).
uint32_t SetTimeout(uint32_t handle, uint32_t timeMs);

} // namespace dxdrv::entry
