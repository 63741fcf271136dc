#pragma once
// The options of one game session, gathered in a fixed order of precedence:
// built-in defaults (some from the title's RunOptions), the configuration file
// ("game.toml" unless named on the command line), the region overlays it
// selects, the command line, then a few environment switches that the session
// set-up applies itself.

#include <cstdint>
#include <string>

#include "session/run_options.h"

namespace halvex {

struct Args {
    std::string config_path = "game.toml";
    bool config_named = false;  // "--config" or a positional argument chose config_path
    std::string short_name;
    std::string bios_path;
    std::string bios_sha1;  // lower-case hex; empty: the title's BIOS digest
    std::uint32_t bios_crc32 = 0;
    std::string rom_path;
    std::string rom_sha1;  // lower-case hex
    std::uint32_t rom_crc32 = 0;
    std::string save_path;
    std::uint64_t save_size = 0;  // bytes; 0: the detected save type's size
    std::int32_t steps = 16;
    std::int32_t frames = -1;
    std::int32_t scale = 3;
    std::int32_t tcp_port = 0;  // 1 or more selects the debug-mode session
    bool steps_given = false;
    bool frames_given = false;
    bool window_given = false;
    bool quiet = false;
    bool window = false;
    std::string dump_bmp;
    std::string dump_png;
    std::string load_state;
    std::string screen;            // screen kind of the colour correction, unchecked
    std::int32_t fullscreen = 0;   // 0 not requested, 1 desktop, 2 exclusive
    std::int32_t volume = 100;     // 0..100
    std::int32_t sample_rate = 0;  // Hz the sound device plays at; 0: the sound unit's rate
    bool linear_filter = false;
    bool audio_shadow = false;
    bool bios_hle = false;
    bool bios_hle_keep_intro = false;
    std::int32_t view_width = 240;  // total view width in pixels
    bool resize_view = false;
};

// Defaults with the title's copies: the short name from the title, the
// expected ROM digests, and the title's BIOS digest.
Args make_default_args(const RunOptions& options);

}  // namespace halvex
