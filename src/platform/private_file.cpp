/*
 * Opens a file once, judges it by fstat on that descriptor, then reads as many bytes as fstat
 * reported. The checks form one chain, so the first that fails supplies the reason and nothing is
 * read. Each path after a successful open reaches the single close at the end.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halvex::platform {

namespace {

void set_why(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
}

}  // namespace

bool read_private_file(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>* bytes,
                       std::string* why) {
    bytes->clear();
    // Without blocking: a named pipe in its place must not stall the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        set_why(why, errno == ELOOP ? "a symbolic link" : std::strerror(errno));
        return false;
    }
    struct stat st {};
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
        set_why(why, std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        set_why(why, "not a regular file");
    } else if (st.st_uid != ::geteuid()) {
        set_why(why, "owned by another user");
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // Mode 0644 passes; 0664 is refused for its group write bit.
        set_why(why, "writable by other users");
    } else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        set_why(why, "larger than " + std::to_string(max_bytes) + " bytes");
    } else {
        // The size limit has been checked by now, so it also bounds this allocation.
        bytes->resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        ok = true;
        while (done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file ended before the size fstat gave, as when it is truncated
            // meanwhile.
            if (n <= 0) {
                set_why(why, n < 0 ? std::strerror(errno) : "shorter than its size");
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    // A read that fails midway leaves no partial contents with the caller.
    if (!ok) bytes->clear();
    return ok;
}

}  // namespace halvex::platform
