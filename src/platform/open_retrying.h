#pragma once
// open(2), tried again while a signal handler interrupts it: the session's
// handlers restart system calls, but an open that waits (a named pipe, a slow
// device, a network file system) can still return EINTR.

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>

namespace halvex::platform {

inline int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace halvex::platform
