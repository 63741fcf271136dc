#include "platform/replacing_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/null_device.h"
#include "platform/storage_sync.h"

namespace halvex::platform {

ReplacingFile::~ReplacingFile() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    if (!temp_.empty()) std::remove(temp_.c_str());
}

bool ReplacingFile::open(const std::string& path, bool text) {
    if (file_ != nullptr) return false;
    target_ = is_null_device_path(path) ? std::string(kNullDevice) : path;
    struct stat st {};
    const bool direct = ::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    temp_ = direct ? std::string() : target_ + ".tmp";
    file_ = std::fopen(direct ? target_.c_str() : temp_.c_str(), text ? "w" : "wb");
    return file_ != nullptr;
}

bool ReplacingFile::commit(bool durable) {
    if (file_ == nullptr) return false;
    bool written = std::ferror(file_) == 0 && std::fflush(file_) == 0;
    if (written && durable && !temp_.empty()) written = sync_stream_to_storage(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (temp_.empty()) return written && closed;
    if (!written || !closed || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        std::remove(temp_.c_str());
        return false;
    }
    if (durable) sync_parent_directory(target_);
    return true;
}

}  // namespace halvex::platform
