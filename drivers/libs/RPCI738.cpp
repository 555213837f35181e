// ikIsaCard: the ISA card at the base address _Init takes.
#include "Exports.h"

DX_QLINK_ENTRIES(RPCI738);

DX_EXPORT uint32_t RPCI738_Init(uint32_t* handle, uint32_t base) {
    return dxdrv::entry::InitIsaCard(handle, base);
}
static_assert(std::is_same_v<decltype(&RPCI738_Init), dx_init_word_fn>);
