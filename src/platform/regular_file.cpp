/*
 * Turns a path into a stream or a string, refusing what is not a regular file, and escapes text
 * for display. read_regular_file builds on open_regular_file, so both apply the same checks and
 * report through the same OpenFailure. On success the stream belongs to the caller, who closes it
 * with fclose.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/open_retrying.h"

namespace halvex::platform {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "not a regular file (a folder)";
    if (S_ISFIFO(mode)) return "not a regular file (a named pipe)";
    if (S_ISSOCK(mode)) return "not a regular file (a socket)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
    return "not a regular file";
}

// A caller with its own reason passes error 0, which also keeps missing false: the path exists but
// is of the wrong kind.
void fail(OpenFailure* failure, int error, const char* reason = nullptr) {
    if (failure == nullptr) return;
    failure->missing = error == ENOENT;
    failure->reason = reason != nullptr ? reason
                      : error == ELOOP  ? "symbolic link loop (too many levels of links)"
                                        : std::strerror(error);
}

}  // namespace

std::FILE* open_regular_file(const std::string& path, bool text, OpenFailure* failure) {
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for
    // a writer. The flag is cleared again once the file proves regular.
    const int fd = open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(failure, errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail(failure, errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        fail(failure, 0, kind_of(st.st_mode));
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, text ? "r" : "rb");
    // Only a successful fdopen takes over the descriptor, so a failed one leaves it to be closed
    // here.
    if (f == nullptr) {
        fail(failure, errno);
        ::close(fd);
    }
    return f;
}

bool read_regular_file(const std::string& path, std::string* out, OpenFailure* failure,
                       std::uint64_t max_bytes) {
    std::FILE* f = open_regular_file(path, false, failure);
    if (f == nullptr) return false;
    std::string bytes;
    char buf[65536];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n == 0) break;
        // Tested before appending, so the string never outgrows the limit. With a limit of 100000,
        // a first chunk of 65536 fits and a second full one fails at 131072; exactly 100000 bytes
        // pass.
        if (bytes.size() + n > max_bytes) {
            if (failure != nullptr) {
                failure->missing = false;
                failure->reason = "longer than " + std::to_string(max_bytes) + " bytes";
            }
            ok = false;
            break;
        }
        bytes.append(buf, n);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (ok && std::ferror(f) != 0) {
        fail(failure, EIO);
        ok = false;
    }
    std::fclose(f);
    // The caller's string is replaced only on success and keeps its old contents otherwise.
    if (ok) *out = std::move(bytes);
    return ok;
}

std::string printable_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would compare below 0x20 and be escaped;
        // unsigned, they pass through and UTF-8 text survives.
        const auto u = static_cast<unsigned char>(c);
        if (u == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            // The high four bits come first: byte 0x1B gives digits 1 and B.
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace halvex::platform
