/*
 * Builds the options record for one title by copying its identity and filling in fixed launcher
 * settings.
 */
#include "session/run_options.h"

namespace halvex {

RunOptions make_run_options(const TitleIdentity& identity) {
    // Strings are copied as pointers, so the identity's text must outlive the record; fields not
    // assigned below keep the null, zero or false defaults of RunOptions.
    RunOptions o{};
    o.title = identity.title;
    o.expected_rom_sha1 = identity.expected_rom_sha1;
    o.expected_rom_crc32 = identity.expected_rom_crc32;
    o.expected_bios_sha1 = identity.expected_bios_sha1;
    o.game_code = identity.game_code;
    o.expected_rom_size = identity.rom_size;
    o.max_view_width = identity.max_view_width;
    o.max_resize_width = identity.max_resize_width;
    o.resize_view_supported = identity.resize_view_supported;
    o.assist_tools_offered = false;
    o.assist_tools_default = 1;
    o.fast_forward_default = 4;
    o.on_wide_view_active = nullptr;
    o.solar_sensor = false;
    o.region_label = identity.region_label;
    o.config_file_name = identity.config_file_name;
    o.launcher_value_a = 0;
    o.launcher_value_b = 0;
    o.launcher_value_c = 0;
    return o;
}

}  // namespace halvex
