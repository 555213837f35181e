// ikPciCardU: the PCI card with four EUART controllers; the index is word 3 of the block.
#include "Exports.h"

DX_QLINK_ENTRIES(RPCI1739U);

DX_EXPORT uint32_t RPCI1739U_Init(uint32_t* handle, const uint32_t* block) {
    return dxdrv::entry::InitPciCardU(handle, block);
}
static_assert(std::is_same_v<decltype(&RPCI1739U_Init), dx_init_block_fn>);
