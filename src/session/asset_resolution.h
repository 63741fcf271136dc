#pragma once
// Finding and checking the two dumps the user supplies (the BIOS and the game
// ROM): the configured path, then the path remembered in the sidecar beside
// the executable, then an open-file dialog shown until the user picks an
// acceptable file or cancels. Each candidate is read whole and checked for
// size, SHA-1 and CRC-32; an accepted configured or picked path is remembered
// in the sidecar.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "session/args.h"

namespace halvex {

// The cartridge window of the address space: no dump is larger.
constexpr std::uint64_t kMaxRomSize = 32u * 1024 * 1024;

// Filled by the caller; the strings are borrowed for the call.
struct AssetSpec {
    const char* display_name = nullptr;  // in messages and as message-box caption
    // Label and pattern strings, each ended by a NUL, the list ended by an
    // empty string (patterns separated by ';'); null: "All Files" / "*.*".
    const char* dialog_filter = nullptr;
    const char* dialog_title = nullptr;
    const char* sidecar_name = nullptr;  // "bios.cfg", "rom.cfg"
    std::uint64_t expected_size = 0;     // exact size in bytes; 0: any size up to max_size
    // Largest file read when any size is accepted; larger ones are refused
    // before reading. 0: no limit.
    std::uint64_t max_size = 0;
    const char* expected_sha1 = nullptr;  // hex; null or empty: no SHA-1 check
    std::uint32_t expected_crc32 = 0;     // 0: no CRC check
    bool strict = false;                  // a digest mismatch rejects (true) or only warns
    bool use_sidecar = false;
};

struct AssetResult {
    bool ok = false;
    std::string path;                // the file examined; empty after a cancelled dialog
    std::vector<std::uint8_t> data;  // the whole file
    std::string sha1_hex;            // set once the size check passed
    std::uint32_t crc32 = 0;
    std::string warning;  // digest mismatch of a non-strict spec
    std::string error;    // why the file was rejected
};

// Finds and checks one asset. Rejections of the configured and the
// remembered file are silent; a rejected pick shows its reason and asks
// again; a cancelled dialog gives `display_name` + ": no file selected
// (dialog cancelled).", and no dialog at all (no display) gives
// `display_name` + ": no file selected (no open-file dialog available).".
AssetResult resolve_asset(const std::string& configured_path, const AssetSpec& spec,
                          const std::string& program_path, platform::DialogProvider& dialogs);
// The same with the system's dialogs.
AssetResult resolve_asset(const std::string& configured_path, const AssetSpec& spec,
                          const std::string& program_path);

// Reads and checks one file: no dialog, no sidecar.
AssetResult load_and_validate(const std::string& path, const AssetSpec& spec);

// Checks one path that must name a regular file, without sidecar and dialog.
AssetResult validate_asset_path(const std::string& path, const AssetSpec& spec);

// Where the sidecar named `name` lives: the folder of the program (the parent
// of its absolute path), or the current folder when the program path is empty
// or has no parent.
std::string sidecar_path(const std::string& program_path, const char* name);

// The session's two specs. They point into `args` (and at `builtin_bios_sha1`),
// which must outlive them.
AssetSpec bios_asset_spec(const Args& args, const char* builtin_bios_sha1);
AssetSpec rom_asset_spec(const Args& args);

}  // namespace halvex
