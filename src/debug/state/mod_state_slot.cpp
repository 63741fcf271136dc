/*
 * Stores and recovers one mod payload per slot, bound to an identity string. Writing checks the
 * key and the sizes, builds the whole image in memory, flushes it to a temporary file, then moves
 * the current file to the backup name and the temporary to the current one. Reading runs the same
 * check over the current file and, if need be, the backup, and stops at the first file that is
 * intact. No state is kept between calls: the files are all that both directions share, so the
 * layout built by the writer must match the checks in the reader.
 */
#include "debug/state/mod_state_slot.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/crc32.h"
#include "common/snapshot.h"
#include "platform/file_reader.h"
#include "platform/replacing_file.h"
#include "platform/storage_sync.h"

namespace halvex::debug {

namespace {

namespace fs = std::filesystem;

constexpr char kSlotMagic[8] = {'G', 'B', 'A', 'M', 'O', 'D', 'S', '1'};
constexpr std::uint32_t kSlotFormat = 1;
// Follows from the field order: 8 bytes of magic, then format, identity length and payload length
// at 4 bytes each, 8 + 12 = 20. The CRC takes the last 4 bytes of the 24-byte header.
constexpr std::size_t kCrcOffset = 20;
constexpr std::uint64_t kMaxSlotFileBytes =
    kModSlotHeaderBytes + std::uint64_t{kModSlotMaxIdentityBytes} + kModSlotMaxPayloadBytes;

// Missing and Invalid let the caller try the backup; IdentityMismatch means an intact file that
// belongs to something else, and ends the search.
enum class SidecarRead { Read = 0, Missing = 1, Invalid = 2, IdentityMismatch = 3 };

bool fail(std::string* err, const char* message) {
    if (err) *err = message;
    return false;
}

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// "C:" or "C:name": relative to the current directory of drive C, which
// this process does not control.
bool is_drive_relative_path(const fs::path& p) {
    // "C:saves" is refused and "C:/saves" passes, since the third character decides. The test is
    // on text alone, so it applies on every platform.
    const std::string text = p.string();
    if (text.size() < 2 || !ascii_letter(text[0]) || text[1] != ':') return false;
    return text.size() == 2 || (text[2] != '/' && text[2] != '\\');
}

// The CRC of an image whose CRC field reads as zero (the field is zeroed
// for the computation and put back).
std::uint32_t image_crc(std::vector<std::uint8_t>& image) {
    // The image must hold at least the 24 header bytes. Both callers ensure that, one by building
    // the header, the other by checking the size first.
    std::uint8_t field[4];
    std::memcpy(field, image.data() + kCrcOffset, 4);
    std::memset(image.data() + kCrcOffset, 0, 4);
    const std::uint32_t crc = common::crc32(image.data(), image.size());
    std::memcpy(image.data() + kCrcOffset, field, 4);
    return crc;
}

// Reads one slot file whole and checks it; *payload changes only on Read.
SidecarRead read_sidecar_file(const fs::path& file, const std::string& identity,
                              std::vector<std::uint8_t>* payload) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (ec || !fs::exists(st)) return SidecarRead::Missing;

    platform::FileReader in;
    if (!in.open(file.string())) return SidecarRead::Invalid;
    // Measured before anything is kept.
    const std::int64_t size = in.size();
    // The signed comparison comes first so that a negative size is refused before the cast would
    // turn it into a huge one. Passing it also guarantees that the header reads below stay within
    // the image.
    if (size < static_cast<std::int64_t>(kModSlotHeaderBytes) ||
        static_cast<std::uint64_t>(size) > kMaxSlotFileBytes)
        return SidecarRead::Invalid;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
    if (in.read(image.data(), image.size()) != image.size()) return SidecarRead::Invalid;
    in.close();

    SnapshotReader r(image);
    char magic[sizeof kSlotMagic];
    r.bytes(magic, sizeof magic);
    const std::uint32_t format = r.u32();
    const std::uint32_t identity_length = r.u32();
    const std::uint32_t payload_length = r.u32();
    const std::uint32_t crc = r.u32();
    // The order matters: both lengths are bounded before they are summed, and the cheap checks run
    // before the CRC passes over the whole image. The exact size match also refuses trailing bytes
    // and keeps the identity and payload pointers below in range. With an identity of 40 bytes and
    // a payload of 100, only a file of 164 bytes passes.
    if (std::memcmp(magic, kSlotMagic, sizeof magic) != 0 || format != kSlotFormat ||
        identity_length > kModSlotMaxIdentityBytes || payload_length > kModSlotMaxPayloadBytes ||
        image.size() != kModSlotHeaderBytes + std::size_t{identity_length} + payload_length ||
        image_crc(image) != crc)
        return SidecarRead::Invalid;

    const std::uint8_t* stored_identity = image.data() + kModSlotHeaderBytes;
    if (identity_length != identity.size() ||
        std::memcmp(stored_identity, identity.data(), identity_length) != 0)
        return SidecarRead::IdentityMismatch;
    const std::uint8_t* body = stored_identity + identity_length;
    // A payload length of 0 is valid: it empties *payload and still counts as Read.
    payload->assign(body, body + payload_length);
    return SidecarRead::Read;
}

// Writes the temporary, created exclusively (a planted link at its name is
// removed, never followed), and forces it to the device.
bool write_image(const fs::path& file, const std::vector<std::uint8_t>& image, const char** failure) {
    const int fd = platform::create_exclusive_file(file.string());
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it; only when it fails
    // must the descriptor be closed by hand.
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (f == nullptr) {
        if (fd >= 0) ::close(fd);
        *failure = "mod state: temporary sidecar write failed";
        return false;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size() && std::fflush(f) == 0;
    // The sync comes after fflush, because bytes still in the stream's buffer are not yet known to
    // the system. fclose then runs whatever happened before, so the stream is released on every
    // path.
    const bool synced = written && platform::sync_stream_to_storage(f);
    const bool closed = std::fclose(f) == 0;
    if (written && closed && synced) return true;
    fs::remove(file);
    *failure = written && closed ? "mod state: temporary sidecar flush failed"
                                 : "mod state: temporary sidecar write failed";
    return false;
}

}  // namespace

// "Slot_A" and "slot_a" give the same key and so share the same files. Dots and path separators
// are refused, so key plus suffix is always a single name inside the directory. *key changes only
// on success.
bool canonical_mod_slot_key(const std::string& raw, std::string* key, std::string* err) {
    if (key == nullptr || raw.empty() || raw.size() > kModSlotKeyMaxLength)
        return fail(err, "mod state: invalid slot key");
    std::string out;
    out.reserve(raw.size());
    for (char c : raw) {
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || ascii_digit(c) || c == '-' || c == '_') {
            out.push_back(c);
        } else {
            return fail(err, "mod state: slot key contains unsafe characters");
        }
    }
    // out has a first character here, as raw is not empty and each accepted character added one.
    if (!ascii_letter(out[0]) && !ascii_digit(out[0]))
        return fail(err, "mod state: slot key must start alphanumeric");
    *key = std::move(out);
    return true;
}

bool write_mod_state_slot(const fs::path& dir, const std::string& slot, const std::string& identity,
                          const std::vector<std::uint8_t>& payload, std::string* err) {
    std::string key;
    if (!canonical_mod_slot_key(slot, &key, err)) return false;
    if (is_drive_relative_path(dir)) return fail(err, "mod state: drive-relative sidecar directory rejected");
    // These are the bounds the reader enforces, so a file that passes here is not refused for its
    // lengths later. They also make the casts to 32 bits below lossless.
    if (identity.size() > kModSlotMaxIdentityBytes || payload.size() > kModSlotMaxPayloadBytes)
        return fail(err, "mod state: sidecar identity or payload too large");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(err, "mod state: cannot create sidecar directory");

    SnapshotWriter w;
    w.bytes(kSlotMagic, sizeof kSlotMagic);
    w.u32(kSlotFormat);
    w.u32(static_cast<std::uint32_t>(identity.size()));
    w.u32(static_cast<std::uint32_t>(payload.size()));
    w.u32(0);  // the CRC, computed over the image with this field zero
    w.bytes(identity.data(), identity.size());
    w.bytes(payload.data(), payload.size());
    std::vector<std::uint8_t> image = w.take();
    const std::uint32_t crc = image_crc(image);
    // Stored low byte first, like the other fields: a CRC of 0x12345678 becomes 78 56 34 12 at
    // offsets 20 to 23.
    for (std::size_t i = 0; i < 4; ++i) image[kCrcOffset + i] = static_cast<std::uint8_t>(crc >> (8 * i));

    // A slot file that is a symbolic link is written through: the file it
    // names is the one rotated and replaced, and the link stays.
    std::string resolved, reason;
    if (!platform::resolve_replace_target((dir / (key + ".mods")).string(), &resolved, &reason))
        return fail(err, "mod state: cannot examine sidecar (link loop or unreadable path)");
    const fs::path current(resolved);
    const fs::path temp = dir / (key + ".tmp");
    const fs::path backup = dir / (key + ".bak");
    const char* failure = nullptr;
    // Nothing has touched the current file or the backup yet, so a failure up to here leaves both
    // versions in place.
    if (!write_image(temp, image, &failure)) return fail(err, failure);
    // The current version becomes the backup; if its status cannot be
    // determined the backup is left as it is.
    const bool has_current = fs::exists(current, ec) && !ec;
    if (has_current) {
        fs::remove(backup, ec);
        fs::rename(current, backup, ec);
        if (ec) {
            fs::remove(temp, ec);
            return fail(err, "mod state: cannot make sidecar backup");
        }
    }
    // Between the two renames the slot has no current file. An interruption there, or a failure of
    // this one, leaves the previous version under the backup name, where a read finds it.
    fs::rename(temp, current, ec);
    if (ec) return fail(err, "mod state: atomic sidecar replacement failed (backup retained)");
    platform::sync_parent_directory(current.string());
    return true;
}

bool read_mod_state_slot(const fs::path& dir, const std::string& slot, const std::string& identity,
                         std::vector<std::uint8_t>* payload, std::string* err) {
    if (payload == nullptr) return fail(err, "mod state: null payload output");
    std::string key;
    if (!canonical_mod_slot_key(slot, &key, err)) return false;
    if (is_drive_relative_path(dir)) return fail(err, "mod state: drive-relative sidecar directory rejected");

    // A mismatch returns at once instead of trying the backup, so an older version is never
    // returned in place of an intact file of another identity.
    switch (read_sidecar_file(dir / (key + ".mods"), identity, payload)) {
        case SidecarRead::Read:
            return true;
        case SidecarRead::IdentityMismatch:
            return fail(err, "mod state: sidecar identity mismatch");
        case SidecarRead::Missing:
        case SidecarRead::Invalid:
            break;
    }
    switch (read_sidecar_file(dir / (key + ".bak"), identity, payload)) {
        case SidecarRead::Read:
            return true;
        case SidecarRead::IdentityMismatch:
            return fail(err, "mod state: backup identity mismatch");
        case SidecarRead::Missing:
        case SidecarRead::Invalid:
            break;
    }
    return fail(err, "mod state: no valid sidecar slot");
}

}  // namespace halvex::debug
