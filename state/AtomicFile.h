// Whole-file reads and replace-in-one-step writes for small text files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace dx {

// Files larger than this are not ours to parse or rewrite.
inline constexpr std::size_t kMaxSettingsFileSize = 4 * 1024 * 1024;

// Why a file is left alone although the system might have let us at it.
enum class FileRefusal {
    NotRegularFile = 1, // a FIFO, a device, a folder, a socket: never opened for reading
    ForeignLink,        // a symbolic link to a file that belongs to another user
    LinkInSharedFolder, // a symbolic link in a folder that other users may write
    ReadOnlyFile,       // a file whose write permission was taken away, to keep it as it is
};
const std::error_category& FileRefusalCategory();
std::error_code make_error_code(FileRefusal refusal);

// The file's bytes; an empty string for a missing file; an error (too big, not
// readable, refused) otherwise. Only a regular file is read, and opening never waits.
// A symbolic link is read through only when its target belongs to the user running the
// program and no other user may write the link's folder.
struct FileBytes {
    std::string bytes;
    std::error_code error;
};
FileBytes ReadSmallFile(const std::filesystem::path& file);

// Writes the bytes to a new file beside the target, flushes it to disk and renames it
// over the target, so that the target is either the old or the new content, never a
// part of it. The replaced file keeps its owner and permissions. A symbolic link is
// followed under the rule of ReadSmallFile; a file that is not regular, or that the
// user may not write (for root: whose owner may not), is refused and left as it is.
std::error_code ReplaceFile(const std::filesystem::path& file, std::string_view bytes);

// An exclusive lock that every save of a file in that folder takes (on the folder),
// so that reading the file, merging and replacing it is one step among programs.
// Without a folder to lock, or when the lock is still held by another after three
// seconds (anyone who may read a folder may lock it), nothing is held and the save goes
// on as before: a close never hangs on it.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& file);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};

} // namespace dx

template <> struct std::is_error_code_enum<dx::FileRefusal> : std::true_type {};
