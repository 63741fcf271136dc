/*
 * Seeds the session options with what the title itself expects, before any configuration is
 * applied; null, empty or zero fields leave the built-in defaults, and the digests are stored in
 * lower case.
 */
#include "session/args.h"

#include "session/config_text.h"

namespace halvex {

Args make_default_args(const RunOptions& options) {
    Args a;
    if (options.title != nullptr && options.title[0] != '\0') a.short_name = options.title;
    if (options.expected_bios_sha1 != nullptr) a.bios_sha1 = lower_ascii(options.expected_bios_sha1);
    if (options.expected_rom_sha1 != nullptr && options.expected_rom_sha1[0] != '\0')
        a.rom_sha1 = lower_ascii(options.expected_rom_sha1);
    if (options.expected_rom_crc32 != 0) a.rom_crc32 = options.expected_rom_crc32;
    return a;
}

}  // namespace halvex
