#pragma once
// Buffered reading of a whole file whose size is checked first: open, measure
// (seek to the end, take the position, seek back), read, close. Callers that
// expect a fixed or bounded size measure before they read anything. Only a
// regular file opens (platform/regular_file.h): a named pipe, a device or a
// folder is refused at once, with a reason.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/regular_file.h"

namespace halvex::platform {

class FileReader {
public:
    FileReader() = default;
    ~FileReader() { close(); }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens `path` for reading as raw bytes; false when it cannot be opened
    // or is not a regular file (failure() says why).
    bool open(const std::string& path);
    const OpenFailure& failure() const { return failure_; }
    bool is_open() const { return file_ != nullptr; }
    // The file's size in bytes, leaving the position at the start; negative
    // when the size cannot be measured.
    std::int64_t size();
    // Reads up to n bytes at the current position; returns how many arrived.
    std::size_t read(void* dst, std::size_t n);
    void close();

private:
    std::FILE* file_ = nullptr;
    OpenFailure failure_;
};

}  // namespace halvex::platform
