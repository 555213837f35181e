// ikPciCard: the PCI card.
#include "Exports.h"

DX_QLINK_ENTRIES(RPCI1738);

// The PCI card's _Init takes only the handle slot: no port, base or block.
DX_EXPORT uint32_t RPCI1738_Init(uint32_t* handle) {
    return dxdrv::entry::InitPciCard(handle);
}
static_assert(std::is_same_v<decltype(&RPCI1738_Init), dx_init_none_fn>);
