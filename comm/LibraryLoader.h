// Loading a shared library and finding its entry points: the platform's one way.
#pragma once

#include <string>

namespace dx {

// Loads a library by file name from the folder of the executable, else from the
// folders the system loader searches. The current working folder is never searched,
// so a library dropped there cannot be picked up by accident. nullptr on failure.
void* LoadLibraryFile(const std::string& fileName);

void* FindSymbol(void* library, const std::string& name);

void UnloadLibrary(void* library);

} // namespace dx
