/*
 * Wraps one stdio stream that is opened, measured and read in turn; without an open file, size()
 * gives -1 and read() gives 0.
 */
#include "platform/file_reader.h"

#include <sys/types.h>

namespace halvex::platform {

bool FileReader::open(const std::string& path) {
    close();
    // Clears the reason left by an earlier failed open.
    failure_ = OpenFailure{};
    file_ = open_regular_file(path, false, &failure_);
    return file_ != nullptr;
}

std::int64_t FileReader::size() {
    if (!file_) return -1;
    // 64-bit positions, so sizes past 2 GiB are measured rather than misread.
    if (fseeko(file_, 0, SEEK_END) != 0) return -1;
    // Taken before the seek back, which would reset it to 0.
    const off_t pos = ftello(file_);
    if (fseeko(file_, 0, SEEK_SET) != 0) return -1;
    return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
}

std::size_t FileReader::read(void* dst, std::size_t n) {
    if (!file_ || n == 0) return 0;
    return std::fread(dst, 1, n, file_);
}

void FileReader::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

}  // namespace halvex::platform
