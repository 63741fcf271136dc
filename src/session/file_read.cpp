/*
 * Reads a whole file into memory in a fixed order: open, measure, compare with the limit,
 * allocate, read. read_file_bounded does the work and returns a status; the two read_file
 * overloads only turn that status into their own wording. The buffer is emptied at the start and
 * again after a short read, so a failure leaves no partial bytes with the caller.
 */
#include "session/file_read.h"

#include "platform/file_reader.h"

namespace halvex {

ReadStatus read_file_bounded(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>* out,
                             std::int64_t* size_out, std::string* detail) {
    out->clear();
    if (size_out) *size_out = -1;
    if (detail) detail->clear();
    // Only a regular file opens: a folder or a device has no size to trust,
    // and a named pipe would wait for a writer.
    platform::FileReader file;
    if (!file.open(path)) {
        if (detail) *detail = file.failure().detail();
        return ReadStatus::open_failed;
    }
    const std::int64_t size = file.size();
    // Stored ahead of the checks, so a caller still learns the size of a file refused as too
    // large.
    if (size_out) *size_out = size;
    // Must come before the cast below: -1 as an unsigned 64-bit value is the largest there is and
    // would be taken for a file that is too large.
    if (size < 0) return ReadStatus::size_failed;
    if (static_cast<std::uint64_t>(size) > max_bytes) return ReadStatus::too_large;
    // An empty file passes too: 0 bytes are asked for and 0 are expected.
    out->resize(static_cast<std::size_t>(size));
    if (file.read(out->data(), out->size()) != out->size()) {
        out->clear();
        return ReadStatus::read_failed;
    }
    return ReadStatus::ok;
}

bool read_file(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>* out,
               std::string* err) {
    const char* prefix = nullptr;
    std::string detail;
    // There is no default case, so a new ReadStatus value needs its own case here; otherwise
    // prefix is still null when the message is built.
    switch (read_file_bounded(path, max_bytes, out, nullptr, &detail)) {
        case ReadStatus::ok:
            return true;
        case ReadStatus::open_failed:
            prefix = "could not open ";
            break;
        case ReadStatus::size_failed:
            prefix = "could not stat ";
            break;
        case ReadStatus::too_large:
            prefix = "file too large: ";
            break;
        case ReadStatus::read_failed:
            prefix = "could not read ";
            break;
    }
    if (err) *err = prefix + path + detail;
    return false;
}

// An empty result does not tell a failure from an empty file; only *err does. Success leaves *err
// untouched, so it should be empty before the call.
std::vector<std::uint8_t> read_file(const std::string& path, std::uint64_t max_bytes, std::string* err) {
    std::vector<std::uint8_t> bytes;
    const char* prefix = nullptr;
    std::string detail;
    switch (read_file_bounded(path, max_bytes, &bytes, nullptr, &detail)) {
        case ReadStatus::ok:
            return bytes;
        case ReadStatus::open_failed:
            prefix = "open failed: ";
            break;
        case ReadStatus::size_failed:
            prefix = "ftell failed: ";
            break;
        case ReadStatus::too_large:
            prefix = "too large: ";
            break;
        case ReadStatus::read_failed:
            prefix = "short read: ";
            break;
    }
    if (err) *err = prefix + path + detail;
    return {};
}

}  // namespace halvex
