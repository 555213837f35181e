// ikLanConverter: QLink-2 in UDP datagrams; _Init takes the parameter block with the
// IP text, UDP port, time-out and IP version.
#include "Exports.h"

DX_QLINK_ENTRIES(RDX1738);

DX_EXPORT uint32_t RDX1738_Init(uint32_t* handle, const uint32_t* block) {
    return dxdrv::entry::InitLanConverter(handle, block);
}
static_assert(std::is_same_v<decltype(&RDX1738_Init), dx_init_block_fn>);
