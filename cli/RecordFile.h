// Where dx61x record writes: standard output or a file, a whole row at a time with one
// write(2), so that a run killed at any moment leaves whole rows; a file is rotated by
// size (FILE.1 the newest of the old ones) and keeps its number of files.
#pragma once

#include <cstdint>
#include <string>

namespace dx::cli {

class RecordFile {
  public:
    // path "-" is standard output. rotateBytes 0: no rotation; keep counts the files
    // with the one being written. header (may be empty) starts every new file; mark is
    // what an existing file must start with to be continued.
    RecordFile(std::string path, uint64_t rotateBytes, unsigned keep, std::string header,
               std::string mark);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens the file: a recording already there is continued, anything else in its place
    // is refused rather than overwritten. Gives the message, or "".
    std::string Open();
    // One row, its line end added; rotates first when it would not fit. The message, or "".
    std::string Row(const std::string& row);

  private:
    std::string Write(const std::string& text);
    std::string Rotate();
    std::string Failed(int error) const;
    bool StartsWithMark() const;

    std::string path_;
    uint64_t rotateBytes_;
    unsigned keep_;
    std::string header_, mark_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace dx::cli
