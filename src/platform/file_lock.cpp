#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/open_retrying.h"

namespace halvex::platform {

namespace {

// A lock file removed by its holder between our open and our lock is found
// again this many times before the lock counts as unavailable.
constexpr int kAttempts = 8;

int lock_now(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The process number a holder wrote into the lock file; 0 when none.
long read_holder(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

// The lock still stands on the file the path names: a holder that let go
// removed the name after we opened it, and a lock on the removed inode
// would guard nothing.
bool names_same_file(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

FileLock::Result FileLock::acquire(const std::string& lock_path, const std::string& fallback) {
    release();
    holder_ = 0;
    reason_.clear();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = open_retrying(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int e = errno;
            reason_ = lock_path + ": " + std::strerror(e);
            if (e == ELOOP) return Result::unavailable;  // a link planted in the lock's place
            break;
        }
        if (lock_now(fd) != 0) {
            const int e = errno;
            holder_ = e == EWOULDBLOCK ? read_holder(fd) : 0;
            ::close(fd);
            if (e == EWOULDBLOCK) return Result::held;
            reason_ = lock_path + ": " + std::strerror(e);
            return Result::unavailable;
        }
        if (!names_same_file(fd, lock_path)) {
            ::close(fd);
            continue;
        }
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd, text, static_cast<std::size_t>(n), 0);
        }
        fd_ = fd;
        own_file_ = true;
        path_ = lock_path;
        return Result::acquired;
    }
    if (fallback.empty()) return Result::unavailable;
    // No lock file can be made: the guarded file itself, which nothing here
    // can replace either.
    const int fd = open_retrying(fallback.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Result::unavailable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result::unavailable;
    }
    if (lock_now(fd) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Result::held;
        return Result::unavailable;
    }
    fd_ = fd;
    own_file_ = false;
    path_ = fallback;
    return Result::acquired;
}

void FileLock::release() {
    if (fd_ < 0) return;
    // Removed while still held: a taker that opened the name before it went
    // finds its lock on a file no path names any more and tries again.
    if (own_file_) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    own_file_ = false;
    path_.clear();
}

}  // namespace halvex::platform
