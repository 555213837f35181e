/*
 * Makes a uniquely named folder under the system temporary folder and removes it with its contents
 * on destruction; also reads and writes whole files as raw bytes.
 */
#include "TempDir.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace dxtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dx610-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, which gives path_ the folder's real name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are added back first, so a folder a test made read-only can still be
    // emptied. Errors are only collected in ec, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& file) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace dxtest
