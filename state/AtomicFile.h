// Whole-file reads and replace-in-one-step writes for small text files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace dx {

// Files larger than this are not ours to parse or rewrite.
inline constexpr std::size_t kMaxSettingsFileSize = 4 * 1024 * 1024;

// The file's bytes; an empty string for a missing file; an error (too big, not
// readable) otherwise.
struct FileBytes {
    std::string bytes;
    std::error_code error;
};
FileBytes ReadSmallFile(const std::filesystem::path& file);

// Writes the bytes to a new file beside the target, flushes it to disk and renames it
// over the target, so that the target is either the old or the new content, never a
// part of it. A symbolic link is followed, so the file it names is the one replaced.
std::error_code ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace dx
