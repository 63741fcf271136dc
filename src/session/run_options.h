#pragma once
// The per-title part of the program: what the game is (title, the digests of
// the supported dumps, header game code, region) and what it allows (view
// widths, launcher features). `main` fills one RunOptions from the title's
// identity and hands it to the launcher entry, the pre-run validation and the
// session; everything else is written against this record.

#include <cstdint>
#include <string>

#include "common/title_check.h"

namespace halvex {

// The title's fixed description; title_identity() (session/title_identity.h)
// gives this title's, with the digests of its data. Strings live for the whole
// process.
struct TitleIdentity {
    const char* title = "Tidewake";
    // The supported retail ROM dump: SHA-1 as 40 lower-case hexadecimal digits
    // and CRC-32. An empty SHA-1 matches no dump.
    const char* expected_rom_sha1 = "";
    std::uint32_t expected_rom_crc32 = 0;
    // The BIOS dump the title runs against, 40 lower-case hexadecimal digits.
    const char* expected_bios_sha1 = "";
    // The four header bytes at 0xAC and the exact dump size.
    const char* game_code = "BKZP";
    std::uint32_t rom_size = 16u * 1024 * 1024;
    const char* region_label = "USA/Europe";
    const char* config_file_name = "game.toml";
    // Widest extended view and widest resize-driven view; 240 means none.
    std::uint16_t max_view_width = 240;
    std::uint16_t max_resize_width = 240;
    bool resize_view_supported = false;
    // Save files looked for beside the executable, the first one preferred.
    const char* save_long_name = "Tidewake(UE)(Nintendo)(128Mb).sav";
    const char* save_short_name = "tdw.sav";
    // Caption of the message box after a bare start that failed.
    const char* message_caption = "Tidewake Vantry";
};

// The save of a build that plays the project's test cartridge in place of a
// translated title, beside the executable in "saves" like the title's.
inline constexpr const char* kTestCartridgeSaveName = "testcart.sav";

using WideViewActiveFn = void (*)(std::uint32_t left, std::uint32_t right);

// Plain record, value-initialised before `main` sets its fields; the strings
// point at literals except `save_file_path`, which points into a string that
// `main` owns for the whole run.
struct RunOptions {
    const char* title = nullptr;
    const char* expected_rom_sha1 = nullptr;  // 40 lower-case hex digits
    std::uint32_t expected_rom_crc32 = 0;
    // The BIOS the title runs against (40 lower-case hex digits), the ROM's
    // header game code and its exact size: the pre-run validation checks the
    // dumps against them, the session uses the BIOS digest when none is
    // configured.
    const char* expected_bios_sha1 = nullptr;
    const char* game_code = nullptr;
    std::uint32_t expected_rom_size = 0;
    std::uint16_t max_view_width = 0;
    std::uint16_t max_resize_width = 0;
    bool resize_view_supported = false;
    bool assist_tools_offered = false;
    std::uint8_t assist_tools_default = 0;
    std::uint8_t fast_forward_default = 0;
    WideViewActiveFn on_wide_view_active = nullptr;
    bool solar_sensor = false;
    const char* region_label = nullptr;
    const char* config_file_name = nullptr;
    // Launcher settings files; null or empty means the name in the
    // executable's folder, a relative path is taken relative to that folder.
    const char* config_ini_path = nullptr;
    const char* keybinds_ini_path = nullptr;
    const char* rom_cfg_path = nullptr;
    const char* bios_cfg_path = nullptr;
    const char* save_file_path = nullptr;
    bool patches_and_mods = false;
    // Handed unchanged to the launcher in its descriptor; their meaning is
    // the launcher's (this title leaves all three 0).
    std::uint64_t launcher_value_a = 0;
    // Shown beside the launcher's ROM patch choice; null: none.
    const char* rom_patch_note = nullptr;
    // When not null, the digest the launcher checks picked ROMs against instead
    // of expected_rom_sha1 (empty: no check).
    const char* launcher_rom_digest = nullptr;
    std::uint64_t launcher_value_b = 0;  // to the launcher's descriptor, unchanged
    // The digest a patched ROM must have (40 hex digits); null: any.
    const char* patched_rom_sha1 = nullptr;
    bool widescreen_offered = false;
    bool resize_view_offered = false;
    bool gyro_sensitivity_offered = false;
    bool sharp_filter_offered = false;
    std::uint8_t sharp_filter_default = 0;
    bool affine_filter_offered = false;
    std::uint8_t affine_filter_default = 0;
    std::uint16_t wide_view_width = 0;
    const char* const* aspect_labels = nullptr;
    const std::uint16_t* aspect_widths = nullptr;
    std::int32_t aspect_count = 0;
    std::uint64_t launcher_value_c = 0;  // to the launcher's descriptor, unchanged
    // The launcher's box art; null: its own default picture.
    const char* boxart_path = nullptr;
};

// The rule the title's dumps are judged by before their digests (size, header
// game code and complement): one description, for the game's validation, the
// launcher's verdict and the own-dumps check before a translation.
inline common::TitleRule title_rule(const TitleIdentity& id) {
    return {id.game_code, id.rom_size, id.region_label};
}
inline common::TitleRule title_rule(const RunOptions& o) {
    return {o.game_code != nullptr ? o.game_code : "", o.expected_rom_size,
            o.region_label != nullptr ? o.region_label : ""};
}

// The record `main` hands on: the identity's fields and this title's launcher
// settings. `save_file_path` is left null; `main` sets it once it has chosen.
RunOptions make_run_options(const TitleIdentity& identity);

}  // namespace halvex
