#include "LibraryLoader.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "ProgramFolder.h"

namespace dx {
namespace {

void* OpenPath(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// True when the loader's own search could include the working folder: an empty or
// relative entry in LD_LIBRARY_PATH.
bool LoaderPathHasRelativeEntry() {
    const char* env = std::getenv("LD_LIBRARY_PATH");
    if (!env) return false;
    std::stringstream entries(env);
    std::string entry;
    while (std::getline(entries, entry, ':'))
        if (entry.empty() || entry.front() != '/') return true;
    return std::string(env).empty() || std::string(env).back() == ':';
}

} // namespace

void* LoadLibraryFile(const std::string& fileName) {
    if (void* lib = OpenPath(ProgramFolder() / fileName)) return lib;

    // The loader path, entry by entry, so that relative entries can be skipped.
    if (const char* env = std::getenv("LD_LIBRARY_PATH")) {
        std::stringstream entries(env);
        std::string entry;
        while (std::getline(entries, entry, ':'))
            if (!entry.empty() && entry.front() == '/')
                if (void* lib = OpenPath(std::filesystem::path(entry) / fileName)) return lib;
    }
    // The system's own folders and cache. The bare name would also try relative
    // entries of LD_LIBRARY_PATH, so it is used only when there are none.
    if (!LoaderPathHasRelativeEntry()) return ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    for (const char* dir : {"/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu",
                            "/usr/lib64", "/usr/lib", "/lib"})
        if (void* lib = OpenPath(std::filesystem::path(dir) / fileName)) return lib;
    return nullptr;
}

void* FindSymbol(void* library, const std::string& name) {
    if (!library) return nullptr;
    ::dlerror();
    return ::dlsym(library, name.c_str());
}

void UnloadLibrary(void* library) {
    if (library) ::dlclose(library);
}

} // namespace dx
