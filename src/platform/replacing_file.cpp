/*
 * Writes files by replacement, and opens plain output streams that write in place.
 * ReplacingFile::open() either opens a device or pipe directly, or follows the path's links to a
 * target and creates a temporary beside it. An empty temp_ marks the direct case, and commit() and
 * the destructor both branch on it. The caller writes through file() and then calls commit(),
 * which flushes, closes and renames in that order. open_output_stream() stands apart: it truncates
 * an existing regular file at once.
 */
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/null_device.h"
#include "platform/open_retrying.h"
#include "platform/storage_sync.h"

namespace halvex::platform {

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinkHops = 40;

const char* loop_reason() {
    return "symbolic link loop (too many levels of links)";
}

// The slash stays on, so a relative link can be appended directly: "saves/a.bin" gives "saves/",
// and a bare name gives an empty string.
std::string folder_of(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// Created with the old mode less the umask: the exact mode now, and the old
// group when it differs and the user belongs to it (a failure leaves the
// user's own group, as for any new file).
void keep_owner_and_mode(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return;
    if (now.st_gid != old.st_gid) {
        [[maybe_unused]] const int kept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // With a umask of 022, an old mode of 0664 comes out of the creation as 0644, and the fchmod
    // puts 0664 back.
    if ((now.st_mode & 0777) != (old.st_mode & 0777)) {
        [[maybe_unused]] const int set = ::fchmod(fd, old.st_mode & 0777);
    }
}

}  // namespace

int create_exclusive_file(const std::string& temp, unsigned mode) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open_retrying(temp.c_str(), flags, static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st {};
    // lstat looks at the entry itself, so a link counts as a link even when it names a folder, and
    // unlink removes only that link.
    if (::lstat(temp.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(temp.c_str()) == 0) {
        fd = open_retrying(temp.c_str(), flags, static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // The name cannot be reclaimed (a folder holds it, or it came back).
    errno = EEXIST;
    // errno is set afresh because lstat and unlink may have changed it, and ReplacingFile::open()
    // picks its message by EEXIST.
    return -1;
}

std::FILE* open_output_stream(const std::string& path, bool text, std::string* reason) {
    std::string ignored;
    std::string& why = reason != nullptr ? *reason : ignored;
    struct stat st {};
    int fd = -1;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        why = errno == ELOOP ? loop_reason() : std::strerror(errno);
        return nullptr;
    }
    if (exists && S_ISFIFO(st.st_mode)) {
        fd = open_retrying(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // Only the open must not wait; with the flag cleared, a full pipe makes writes wait
        // instead of failing with EAGAIN.
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (fd < 0 && errno == ENXIO) {
            why = "a named pipe that no one reads";
            return nullptr;
        }
    } else if (exists && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "not a regular file (a folder)" : "not a regular file";
        return nullptr;
    } else {
        // A missing file, or the end of a dangling link, is created here; O_NOCTTY keeps a
        // terminal from becoming the process's controlling one.
        fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    }
    std::FILE* f = fd >= 0 ? ::fdopen(fd, text ? "w" : "wb") : nullptr;
    if (f == nullptr) {
        why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
    }
    return f;
}

bool resolve_replace_target(const std::string& path, std::string* target, std::string* reason) {
    std::string p = path;
    for (int hop = 0;; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) break;  // a new file (or the end of a dangling link)
            *reason = errno == ELOOP ? loop_reason() : std::strerror(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) break;
        // hop counts the links already followed, so 40 are allowed and a link found at hop 40 is
        // refused.
        if (hop == kMaxLinkHops) {
            *reason = loop_reason();
            return false;
        }
        // One spare byte shows a link that grew: for 11 bytes the buffer holds 12, and a read of
        // 12 is refused as possibly cut off. A size of 0 falls back to 255.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) {
            *reason = n < 0 ? std::strerror(errno) : "the link changed while it was read";
            return false;
        }
        const std::string link(buf.data(), static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds it: "a/b/link" naming "../x" becomes
        // "a/b/../x".
        p = link.front() == '/' ? link : folder_of(p) + link;
    }
    *target = p;
    return true;
}

bool ReplacingFile::fail(const std::string& file, const std::string& reason) {
    reason_ = reason;
    error_ = file + ": " + reason;
    return false;
}

ReplacingFile::~ReplacingFile() {
    // commit() leaves file_ null, so a temporary kept after a failed rename is not removed here.
    if (file_ == nullptr) return;
    std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool ReplacingFile::open(const std::string& path, bool text) {
    if (file_ != nullptr) return false;
    error_.clear();
    reason_.clear();
    temp_.clear();
    const std::string named = is_null_device_path(path) ? std::string(kNullDevice) : path;
    target_ = named;
    const char* mode = text ? "w" : "wb";

    struct stat st {};
    int fd = -1;
    // A failed stat also takes the else branch, where resolve_replace_target() tells a missing
    // file from a path to refuse.
    if (::stat(named.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISCHR(st.st_mode)) {
            fd = open_retrying(named.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        } else if (S_ISFIFO(st.st_mode)) {
            // Without a reader the open fails at once (ENXIO) instead of
            // waiting for one; with one, writes block as on any pipe.
            fd = open_retrying(named.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENXIO) return fail(named, "a named pipe that no one reads");
            if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        } else {
            return fail(named, S_ISDIR(st.st_mode) ? "not a regular file (a folder)" : "not a regular file");
        }
        if (fd < 0) return fail(named, std::strerror(errno));
    } else {
        std::string reason;
        if (!resolve_replace_target(named, &target_, &reason)) return fail(named, reason);
        temp_ = target_ + ".tmp";
        // The replacement keeps the permissions of the file it replaces (a
        // save only its owner may read stays so), and its group where the
        // user may give it; a new file gets the usual 0666 less the umask.
        struct stat old {};
        const bool replacing = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        const unsigned mode = replacing ? static_cast<unsigned>(old.st_mode & 0777) : 0666u;
        // The old mode is given at creation, so the replacement of a 0600 file is not readable by
        // others even briefly.
        fd = create_exclusive_file(temp_, mode);
        if (fd < 0) {
            const int e = errno;
            const std::string failed = temp_;
            temp_.clear();
            return fail(failed, e == EEXIST ? "a folder is in the way of the temporary" : std::strerror(e));
        }
        if (replacing) keep_owner_and_mode(fd, old);
    }
    file_ = ::fdopen(fd, mode);
    if (file_ == nullptr) {
        const int e = errno;
        ::close(fd);
        if (!temp_.empty()) ::unlink(temp_.c_str());
        return fail(written_path(), std::strerror(e));
    }
    return true;
}

bool ReplacingFile::commit(bool durable, bool keep_temporary_on_failure) {
    if (file_ == nullptr) return false;
    error_.clear();
    reason_.clear();
    bool written = std::ferror(file_) == 0 && std::fflush(file_) == 0;
    // A direct target is not synced: fsync can fail on a pipe or terminal, which would turn a good
    // write into an error.
    if (written && durable && !temp_.empty()) written = sync_stream_to_storage(file_);
    int failure = written ? 0 : (errno != 0 ? errno : EIO);
    const bool closed = std::fclose(file_) == 0;
    if (!closed && failure == 0) failure = errno;
    file_ = nullptr;
    if (!written || !closed) {
        // Removed whatever keep_temporary_on_failure says, since this image may be incomplete; the
        // flag covers only a failed rename.
        if (!temp_.empty()) ::unlink(temp_.c_str());
        return fail(written_path(),
                    std::string("write failed: ") + std::strerror(failure != 0 ? failure : EIO));
    }
    if (temp_.empty()) return true;
    // Both names share a folder, so the rename swaps the entry in one step.
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int e = errno;
        if (!keep_temporary_on_failure) ::unlink(temp_.c_str());
        return fail("rename " + temp_ + " -> " + target_, std::strerror(e));
    }
    if (durable) sync_parent_directory(target_);
    return true;
}

}  // namespace halvex::platform
