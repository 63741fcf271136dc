// save_state and load_state: the container's bytes to and from a file.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debug/state/save_state.h"
#include "debug/state/state_format.h"
#include "platform/file_reader.h"
#include "platform/replacing_file.h"

namespace halvex::debug {

namespace {

bool fail(std::string* err, const char* message, const char* path, const std::string& detail = {}) {
    if (err) *err = std::string(message) + path + detail;
    return false;
}

}  // namespace

bool save_state(const char* path, const SnapshotContext& ctx, std::string* err) {
    std::vector<std::uint8_t> bytes;
    if (!save_state_bytes(&bytes, ctx, err)) return false;
    if (path == nullptr || path[0] == '\0') return fail(err, "snapshot: cannot open for write: ", "");
    // "<path>.tmp" (made exclusively, never through a link), forced to the
    // device, then renamed over the target: an interrupted or failed save
    // leaves the previous file as it was.
    platform::ReplacingFile out;
    if (!out.open(path, false))
        return fail(err, "snapshot: cannot open for write: ", path, ": " + out.reason());
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.file()) != bytes.size()) {
        const int e = errno != 0 ? errno : EIO;
        return fail(err, "snapshot: write failed: ", path, std::string(": ") + std::strerror(e));
    }
    if (!out.commit(true)) return fail(err, "snapshot: write failed: ", path, ": " + out.reason());
    return true;
}

bool load_state(const char* path, const SnapshotContext& ctx, std::string* err) {
    if (path == nullptr || path[0] == '\0') return fail(err, "snapshot: cannot open for read: ", "");
    // Only a regular file opens: a folder or a device holds no state, and a
    // named pipe would wait for a writer.
    platform::FileReader in;
    // With the system's reason, also for a file that is not there.
    if (!in.open(path)) {
        const std::string& reason = in.failure().reason;
        return fail(err, "snapshot: cannot open for read: ", path, reason.empty() ? reason : ": " + reason);
    }
    // Measured first: nothing is allocated for a file no state can fill.
    const std::int64_t size = in.size();
    if (size <= 0) return fail(err, "snapshot: empty/unreadable: ", path);
    if (size > state_format::kMaxFileBytes) return fail(err, "snapshot: file too large: ", path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (in.read(bytes.data(), bytes.size()) != bytes.size())
        return fail(err, "snapshot: read failed: ", path);
    in.close();
    return load_state_bytes(bytes.data(), bytes.size(), ctx, err);
}

}  // namespace halvex::debug
