#pragma once
// Opening the files the game reads. Only a regular file is read: a named pipe
// would block the game until some writer appears, a device such as /dev/zero
// never ends, and a folder has no bytes to give (its "size" is a huge number).
// The file is opened without blocking and examined through the open
// descriptor, so what is checked is what is read.

#include <cstdint>
#include <cstdio>
#include <string>

namespace halvex::platform {

struct OpenFailure {
    bool missing = false;  // nothing exists at the path (ENOENT)
    std::string reason;    // "not a regular file (a named pipe)", "No such file or directory", ...

    // ": <reason>" to follow a message that names the path, or nothing for a
    // missing file, whose message already says all there is.
    std::string detail() const { return missing || reason.empty() ? std::string() : ": " + reason; }
};

// Opens `path` for reading (text or raw bytes). Null when it cannot be
// opened or is not a regular file; `failure` (optional) then says why.
std::FILE* open_regular_file(const std::string& path, bool text, OpenFailure* failure);

// The whole file, at most `max_bytes` long, into `out`. False when it cannot
// be opened, is not a regular file, is longer than `max_bytes` or cannot be
// read; `failure` says why ("longer than N bytes" for the size).
bool read_regular_file(const std::string& path, std::string* out, OpenFailure* failure,
                       std::uint64_t max_bytes = std::uint64_t{64} << 20);

// `text` with every control byte and DEL shown as "\xNN" (and the backslash
// doubled), for echoing what a file holds to a terminal without letting it
// steer the terminal.
std::string printable_text(const std::string& text);

}  // namespace halvex::platform
