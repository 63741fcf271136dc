/*
 * Pushes written data to the device through one fsync helper that retries when a signal interrupts
 * it, for an open stream, a file by path, or a folder's entries.
 */
#include "platform/storage_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace halvex::platform {

namespace {

bool sync_descriptor(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

bool sync_stream_to_storage(std::FILE* file) {
    // fsync sees only what the kernel holds, so the stream's buffer goes first.
    if (file == nullptr || std::fflush(file) != 0) return false;
    return sync_descriptor(::fileno(file));
}

bool sync_file_to_storage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = sync_descriptor(fd);
    // close comes first in the test so that it runs after a failed sync too.
    return ::close(fd) == 0 && ok;
}

void sync_parent_directory(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    // "a.bin" gives ".", "/a.bin" gives "/", and "saves/a.bin" gives "saves".
    const std::string dir = slash == std::string::npos ? std::string(".")
                            : slash == 0               ? std::string("/")
                                                       : path.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    sync_descriptor(fd);
    ::close(fd);
}

}  // namespace halvex::platform
