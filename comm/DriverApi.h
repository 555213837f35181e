// The entry points of the one driver library bound at a time, typed per call shape.
#pragma once

#include "dx_driver_abi.h"

namespace dx {

struct DriverApi {
    void* Library = nullptr; // platform handle of the loaded library
    dx_version_fn Version = nullptr;
    dx_init_word_fn InitWord = nullptr;
    dx_init_none_fn InitNone = nullptr;
    dx_init_block_fn InitBlock = nullptr;
    dx_setconfig_fn SetConfig = nullptr;
    dx_setconfig_parity_fn SetConfigParity = nullptr;
    dx_getconfig_fn GetConfig = nullptr;
    dx_send_fn Send = nullptr;
    dx_send_modbus_fn SendModbus = nullptr;
    dx_done_fn Done = nullptr;
    dx_error_fn Error = nullptr;
    // Optional: not every library reports its bytes on the wire.
    dx_set_trace_fn SetTrace = nullptr;
    // Optional: not every library changes an open line's reply time-out on its own.
    dx_set_timeout_fn SetTimeout = nullptr;

    // Empties every entry address; the library handle stays.
    void ClearEntries();
};

// The process-wide table.
DriverApi& GlobalDriverApi();

} // namespace dx
