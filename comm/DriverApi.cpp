/*
 * Resets the driver entry table while keeping its library handle, and owns the process-wide table.
 */
#include "DriverApi.h"

namespace dx {

void DriverApi::ClearEntries() {
    void* library = Library;
    *this = DriverApi{};
    Library = library;
}

DriverApi& GlobalDriverApi() {
    static DriverApi api;
    return api;
}

} // namespace dx
