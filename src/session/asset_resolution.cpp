/*
 * Turns a path into checked bytes in memory. The spec builders put the session's expectations into
 * an AssetSpec, resolve_asset walks the possible sources, and load_and_validate judges each
 * candidate, so a configured, a remembered and a picked file meet the same tests. The accepted
 * result carries the bytes that were hashed, which spares the caller a second read. State that
 * outlives a call is the sidecar file, written after a configured or picked file has been
 * accepted. The specs borrow their strings from Args, so the Args object has to stay alive and
 * unchanged while one is in use.
 */
#include "session/asset_resolution.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/crc32.h"
#include "common/sha1.h"
#include "session/file_read.h"
#include "session/sidecar.h"
#include "session/verified_dump.h"

namespace halvex {

namespace fs = std::filesystem;

namespace {

// The embedded NULs separate labels from patterns. The last written NUL ends the final pattern,
// and the terminator the language adds to the literal forms the empty string that ends the list.
constexpr char kBiosFilter[] = "GBA BIOS (*.bin;*.BIN)\0*.bin;*.BIN\0All Files (*.*)\0*.*\0";
constexpr char kRomFilter[] = "GBA ROM (*.gba;*.GBA)\0*.gba;*.GBA\0All Files (*.*)\0*.*\0";

// A status error counts as absent, so resolve_asset quietly moves on to its next source instead of
// reporting the path.
bool entry_exists(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

// Eight digits plus the terminating NUL fill the nine bytes exactly: 0xAB becomes "000000AB".
std::string hex32(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// Lets an expected digest be written in either case. The casts to unsigned char are needed because
// std::tolower is undefined for negative char values.
bool same_text_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// `expected_kind` is put directly before the number, so it is either empty for an exact size or
// "at most " with its trailing blank, as in "expected at most 33554432 bytes."
std::string size_mismatch(const AssetSpec& spec, std::int64_t got, const char* expected_kind,
                          std::uint64_t expected) {
    return std::string(spec.display_name) + " size mismatch: got " + std::to_string(got) +
           " bytes, expected " + expected_kind + std::to_string(expected) + " bytes.";
}

}  // namespace

std::string sidecar_path(const std::string& program_path, const char* name) {
    fs::path folder;
    if (!program_path.empty()) {
        std::error_code ec;
        fs::path program = fs::absolute(program_path, ec);
        // When no absolute path can be formed, the path as given still serves; a bare file name
        // then has no parent and ends up at the "." below.
        if (ec) program = program_path;
        folder = program.parent_path();
    }
    if (folder.empty()) folder = ".";
    return (folder / name).string();
}

// Checks go from cheap to costly: size, then digests. On rejection `ok` stays false and `error` is
// set, but `data` may still hold the refused bytes, so callers must test `ok` and not whether data
// arrived.
AssetResult load_and_validate(const std::string& path, const AssetSpec& spec) {
    AssetResult r;
    r.path = path;

    // The size is checked before anything is read.
    std::uint64_t limit = spec.expected_size != 0 ? spec.expected_size : spec.max_size;
    // Zero in both fields means no limit; the largest 64-bit value lets the comparisons below work
    // without a special case.
    if (limit == 0) limit = std::numeric_limits<std::uint64_t>::max();
    // The dump the pre-run validation just verified, when this is that very
    // file: its bytes and digest are taken instead of a second read and hash.
    std::string verified_sha1;
    // An oversized dump is dropped together with its digest. The empty digest then sends the code
    // to the bounded read, which reports the size problem in the usual way. From here on, a
    // non-empty `verified_sha1` means that `r.data` is already filled.
    if (take_verified_dump(path, &r.data, &verified_sha1) && r.data.size() > limit) {
        r.data.clear();
        verified_sha1.clear();
    }
    std::int64_t size = -1;
    std::string detail;
    const ReadStatus status =
        !verified_sha1.empty() ? ReadStatus::ok : read_file_bounded(path, limit, &r.data, &size, &detail);
    switch (status) {
        case ReadStatus::ok:
            break;
        case ReadStatus::too_large:
            // The wording follows the limit that was in force: an exact size for the BIOS spec, an
            // upper bound for the ROM spec.
            r.error = spec.expected_size != 0 ? size_mismatch(spec, size, "", spec.expected_size)
                                              : size_mismatch(spec, size, "at most ", spec.max_size);
            return r;
        case ReadStatus::open_failed:
            r.error = "open failed: " + path + detail;
            return r;
        case ReadStatus::size_failed:
            r.error = "ftell failed: " + path;
            return r;
        case ReadStatus::read_failed:
            r.error = "short read: " + path;
            return r;
    }
    // An empty file opens and reads without error, so it has to be caught here; for a spec with an
    // exact size this message takes the place of the size mismatch.
    if (r.data.empty()) {
        r.error = "read failed: " + path;
        return r;
    }
    // The read limit already stops files that are too long, so this catches short ones, such as a
    // 16000-byte file where 16384 are expected.
    if (spec.expected_size != 0 && spec.expected_size != r.data.size()) {
        r.error = size_mismatch(spec, static_cast<std::int64_t>(r.data.size()), "", spec.expected_size);
        return r;
    }

    // The verified dump comes with its SHA-1 alone, so the CRC-32 is computed on both routes.
    r.sha1_hex = !verified_sha1.empty() ? verified_sha1 : common::sha1(r.data.data(), r.data.size()).hex();
    r.crc32 = common::crc32(r.data.data(), r.data.size());
    // An expectation that is absent counts as met. With neither digest given, a file of acceptable
    // size passes; with both given, both must match.
    const bool has_sha1 = spec.expected_sha1 != nullptr && spec.expected_sha1[0] != '\0';
    const bool crc_ok = spec.expected_crc32 == 0 || spec.expected_crc32 == r.crc32;
    const bool sha1_ok = !has_sha1 || same_text_ignoring_case(spec.expected_sha1, r.sha1_hex);
    if (crc_ok && sha1_ok) {
        r.ok = true;
        return r;
    }

    // Both computed digests are listed even when one of them matched, while an expected value
    // appears only if the spec has one.
    std::string text = std::string(spec.display_name) + " hash mismatch:\n  SHA-1 got " + r.sha1_hex;
    if (has_sha1) text += std::string("\n        expected ") + spec.expected_sha1;
    text += "\n  CRC32 got " + hex32(r.crc32);
    if (spec.expected_crc32 != 0) text += "\n        expected " + hex32(spec.expected_crc32);
    if (spec.strict) {
        r.error = text;
        return r;
    }
    // A non-strict mismatch is still a success. The warning travels in the result, and a caller
    // that gets a configured or remembered file must look at it there, because resolve_asset shows
    // it only for a picked file.
    r.warning =
        text + "\n\nThis is not the recompiled-against image. Behavior is undefined; proceeding anyway.";
    r.ok = true;
    return r;
}

AssetResult validate_asset_path(const std::string& path, const AssetSpec& spec) {
    AssetResult r;
    if (path.empty()) {
        r.error = std::string(spec.display_name) + ": no file selected.";
        return r;
    }
    std::error_code ec;
    // With the error code overload a failed status query gives false instead of throwing, so a
    // missing file and one that cannot be examined both end here.
    if (!fs::is_regular_file(path, ec)) {
        r.path = path;
        r.error = std::string(spec.display_name) + ": file is missing or is not a regular file.";
        return r;
    }
    return load_and_validate(path, spec);
}

AssetResult resolve_asset(const std::string& configured_path, const AssetSpec& spec,
                          const std::string& program_path, platform::DialogProvider& dialogs) {
    const std::string sidecar = sidecar_path(program_path, spec.sidecar_name);

    if (!configured_path.empty() && entry_exists(configured_path)) {
        AssetResult r = load_and_validate(configured_path, spec);
        if (r.ok) {
            // Written after acceptance only, so a rejected file never replaces a remembered path
            // that may still be good. A file accepted with a warning is remembered too.
            if (spec.use_sidecar) write_sidecar(sidecar, configured_path);
            return r;
        }
    }

    if (spec.use_sidecar) {
        // Line endings are stripped because a leftover CR, for example from an editor that writes
        // CRLF, would become part of the file name and the lookup would fail.
        std::string line = read_sidecar_line(sidecar);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        const std::string remembered = sidecar_target(line, sidecar);
        if (!remembered.empty() && entry_exists(remembered)) {
            AssetResult r = load_and_validate(remembered, spec);
            // The sidecar already names this file, so nothing is written back.
            if (r.ok) return r;
        }
    }

    const std::vector<platform::FileFilter> filters = platform::filters_from_list(spec.dialog_filter);
    // Constructing a std::string from a null pointer is undefined, so a missing title becomes an
    // empty one.
    const std::string title = spec.dialog_title != nullptr ? spec.dialog_title : "";
    // The loop ends with an accepted file or with an answer that is not a usable pick. A
    // DialogProvider that answers without a user must therefore not return the same rejected path
    // for ever.
    for (;;) {
        const platform::PickResult pick = dialogs.pick_open_file(title, filters);
        // A "picked" answer with an empty path is handled as a cancel, as there is nothing to
        // load.
        if (pick.status != platform::PickStatus::picked || pick.path.empty()) {
            AssetResult r;
            r.error =
                std::string(spec.display_name) + (pick.status == platform::PickStatus::unavailable
                                                      ? ": no file selected (no open-file dialog available)."
                                                      : ": no file selected (dialog cancelled).");
            return r;
        }
        AssetResult r = load_and_validate(pick.path, spec);
        if (r.ok) {
            if (!r.warning.empty())
                dialogs.show_message(platform::MessageKind::warning, spec.display_name, r.warning);
            if (spec.use_sidecar) write_sidecar(sidecar, pick.path);
            return r;
        }
        dialogs.show_message(platform::MessageKind::error, spec.display_name,
                             r.error + "\n\nPlease pick a different file.");
    }
}

AssetResult resolve_asset(const std::string& configured_path, const AssetSpec& spec,
                          const std::string& program_path) {
    return resolve_asset(configured_path, spec, program_path, platform::system_dialogs());
}

// `expected_sha1` points into `args.bios_sha1` when that is set, so a configured digest takes
// precedence over the built-in one. Reassigning the string while the spec is in use would leave
// the pointer dangling.
AssetSpec bios_asset_spec(const Args& args, const char* builtin_bios_sha1) {
    AssetSpec s;
    s.display_name = "GBA BIOS";
    s.dialog_filter = kBiosFilter;
    s.dialog_title = "Select your GBA BIOS dump (gba_bios.bin)";
    s.sidecar_name = "bios.cfg";
    // The GBA BIOS is exactly 16 KiB, so the size check alone already turns away most wrong files.
    s.expected_size = 16384;
    s.expected_sha1 = !args.bios_sha1.empty() ? args.bios_sha1.c_str() : builtin_bios_sha1;
    s.expected_crc32 = args.bios_crc32;
    s.strict = false;
    s.use_sidecar = true;
    return s;
}

AssetSpec rom_asset_spec(const Args& args) {
    AssetSpec s;
    s.display_name = !args.short_name.empty() ? args.short_name.c_str() : "game ROM";
    s.dialog_filter = kRomFilter;
    s.dialog_title = "Select the game ROM (.gba)";
    s.sidecar_name = "rom.cfg";
    // Cartridge dumps differ in size, so no exact size is demanded; zero here makes `max_size` the
    // limit that load_and_validate applies.
    s.expected_size = 0;
    s.max_size = kMaxRomSize;
    s.expected_sha1 = args.rom_sha1.c_str();
    s.expected_crc32 = args.rom_crc32;
    s.strict = false;
    s.use_sidecar = true;
    return s;
}

}  // namespace halvex
