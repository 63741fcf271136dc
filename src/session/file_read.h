#pragma once
// Whole-file reads for dumps, save files and images. The size is measured
// and checked against the caller's limit for that kind of file before a byte
// is read, so a wrong or huge file costs nothing; only regular files are read.

#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

enum class ReadStatus {
    ok,
    open_failed,  // missing, unreadable, or not a regular file
    size_failed,  // the size could not be measured
    too_large,    // larger than the limit; nothing was read
    read_failed,  // fewer bytes arrived than measured
};

// Reads the whole file into *out (exactly its bytes on success, emptied
// otherwise). *size_out, when given, receives the measured size (-1 when it
// could not be measured). *detail, when given, receives ": <reason>" for a
// file that exists but could not be opened (not a regular file, no
// permission), else nothing.
ReadStatus read_file_bounded(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>* out,
                             std::int64_t* size_out, std::string* detail = nullptr);

// The session's reader: false with "could not open ", "could not stat ",
// "could not read " or "file too large: " followed by the path (and, for a
// file that exists but does not open, the reason).
bool read_file(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>* out,
               std::string* err);

// The asset reader: the bytes, or an empty buffer with "open failed: ",
// "ftell failed: ", "short read: " or "too large: " followed by the path in
// *err (when given), and the reason as above. An empty file gives an empty
// buffer and no error.
std::vector<std::uint8_t> read_file(const std::string& path, std::uint64_t max_bytes, std::string* err);

}  // namespace halvex
