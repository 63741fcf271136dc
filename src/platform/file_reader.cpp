#include "platform/file_reader.h"

namespace halvex::platform {

bool FileReader::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "rb");
    return file_ != nullptr;
}

std::int64_t FileReader::size() {
    if (!file_) return -1;
    if (std::fseek(file_, 0, SEEK_END) != 0) return -1;
    const long pos = std::ftell(file_);
    if (std::fseek(file_, 0, SEEK_SET) != 0) return -1;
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
