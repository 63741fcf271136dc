#pragma once
// Writes a file that must never be seen half-written: the bytes go to
// "<path>.tmp", which commit() renames over the target. A target that exists
// and is not a regular file (a device such as /dev/null, a FIFO) cannot be
// replaced by a rename and is written directly. The name "NUL" means the null
// device (platform/null_device.h): nothing is kept and no file appears.

#include <cstdio>
#include <string>

namespace halvex::platform {

class ReplacingFile {
public:
    ReplacingFile() = default;
    // Abandons an uncommitted file: closes it and removes the temporary.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens the temporary (or the non-regular target) for writing; `text`
    // selects text mode. False when it cannot be opened.
    bool open(const std::string& path, bool text);
    std::FILE* file() const { return file_; }
    // Flushes, closes and moves the temporary over the target. False when a
    // write failed or the rename did not succeed (the temporary is removed
    // and the target keeps its old contents). With `durable`, the data is
    // forced to the storage device before the rename and the rename itself
    // after it, so a power loss too leaves the old or the new file whole.
    bool commit(bool durable = false);

private:
    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temp_;  // empty when writing the target directly
};

}  // namespace halvex::platform
