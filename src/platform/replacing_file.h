#pragma once
// Writes a file that must never be seen half-written: the bytes go to a
// temporary beside the target ("<target>.tmp"), which commit() renames over
// the target.
//
// The temporary is created exclusively and never through a symbolic link, so
// a link planted at "<target>.tmp" cannot send the bytes elsewhere: a stale
// temporary (a file or a link) is removed, never followed; a folder by that
// name makes the write fail. A target that is a
// symbolic link is written through: the file it names (after every hop) is
// the one replaced, and the link stays. A link loop or a path that cannot be
// examined is refused with a reason (error()).
//
// A target that exists and is not a regular file cannot be replaced by a
// rename: a device (the null device, a terminal) is written directly, a named
// pipe only when a reader holds it open (never waiting for one), and a
// folder or socket is refused. A replaced file's permission bits (and its
// group, where the user may set it) carry over to the new one; a new file
// gets 0666 less the umask. The name "NUL" means the null device
// (platform/null_device.h): nothing is kept and no file appears.

#include <cstdio>
#include <string>

namespace halvex::platform {

class ReplacingFile {
public:
    ReplacingFile() = default;
    // Abandons an uncommitted file: closes it and removes the temporary.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens the temporary (or the non-regular target) for writing; `text`
    // selects text mode. False when it cannot be opened; error() says why.
    bool open(const std::string& path, bool text);
    std::FILE* file() const { return file_; }
    // Flushes, closes and moves the temporary over the target. False when a
    // write failed or the rename did not succeed (the target keeps its old
    // contents; the temporary is removed unless `keep_temporary_on_failure`,
    // which leaves a complete new image there for a later attempt). With
    // `durable`, the data is forced to the storage device before the rename
    // and the rename itself after it, so a power loss too leaves the old or
    // the new file whole.
    bool commit(bool durable = false, bool keep_temporary_on_failure = false);

    // Why the last open() or commit() failed: "<file>: <reason>", and the
    // reason alone.
    const std::string& error() const { return error_; }
    const std::string& reason() const { return reason_; }
    // The file written until commit(): the temporary, or the target itself
    // when it is written directly; empty before a successful open().
    const std::string& written_path() const { return temp_.empty() ? target_ : temp_; }

private:
    std::FILE* file_ = nullptr;
    std::string target_;  // the file replaced: the path with its links resolved
    std::string temp_;    // empty when writing the target directly
    std::string error_;
    std::string reason_;

    bool fail(const std::string& file, const std::string& reason);
};

// The file that replacing `path` must replace: `path` itself, or for a
// symbolic link the file it names after every hop (which need not exist
// yet). False with a reason for a link loop or a path whose entries cannot
// be read.
bool resolve_replace_target(const std::string& path, std::string* target, std::string* reason);

// Opens `path` for a stream written as it goes (a trace, a key record),
// truncating it: a link is followed to the file it names, a device is
// written directly, a named pipe only when a reader holds it open (never
// waiting for one), and a folder or socket is refused. Null with a reason in
// *reason (optional) when it cannot be opened.
std::FILE* open_output_stream(const std::string& path, bool text, std::string* reason);

// Creates the file `path` for writing, exclusively and never through a link,
// with `mode` less the umask: a stale entry of that name that is a file or a
// link is unlinked (the name only) and the creation tried once more. The
// descriptor, or -1 with errno set (EEXIST when a folder holds the name).
int create_exclusive_file(const std::string& path, unsigned mode = 0666);

}  // namespace halvex::platform
