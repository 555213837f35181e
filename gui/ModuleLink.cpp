#include "ModuleLink.h"

#include "QtText.h"

namespace dx {

QString StatusBarText(const TData& data, uint32_t status) {
    return " " + Q(StatusMessage(data.Kind, status));
}

void Exchange(const TData& data, uint8_t address, TTransaction& t) {
    TWordBuffer response{};
    t.Address = address;
    ModuleTransaction(data.Kind, data.DriverHandle, t, response);
}

} // namespace dx
