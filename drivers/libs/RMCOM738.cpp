// ikSerialModbus: Modbus RTU (function 69) over a serial line; _Init takes the COM
// port number.
#include "Exports.h"

DX_MODBUS_ENTRIES(RMCOM738);

DX_EXPORT uint32_t RMCOM738_Init(uint32_t* handle, uint32_t comPort) {
    return dxdrv::entry::InitSerialModbus(handle, comPort);
}
static_assert(std::is_same_v<decltype(&RMCOM738_Init), dx_init_word_fn>);
