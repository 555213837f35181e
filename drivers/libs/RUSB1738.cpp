// ikUsbConverter: QLink-2 over the USB serial device the converter shows up as.
#include "Exports.h"

DX_QLINK_ENTRIES(RUSB1738);

DX_EXPORT uint32_t RUSB1738_Init(uint32_t* handle) {
    return dxdrv::entry::InitUsbConverter(handle);
}
static_assert(std::is_same_v<decltype(&RUSB1738_Init), dx_init_none_fn>);
