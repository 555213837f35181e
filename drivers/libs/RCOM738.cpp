// ikSerial: QLink-2 over a serial line; _Init takes the COM port number.
#include "Exports.h"

DX_QLINK_ENTRIES(RCOM738);

DX_EXPORT uint32_t RCOM738_Init(uint32_t* handle, uint32_t comPort) {
    return dxdrv::entry::InitSerialQLink(handle, comPort);
}
static_assert(std::is_same_v<decltype(&RCOM738_Init), dx_init_word_fn>);
