#pragma once
// The [Launcher] section of "config.ini": the launcher settings the game
// shares with the launcher. The hand-off loads it before the launcher window
// runs and saves it after a launch; the host window and the pre-run
// validation read the same section with readers of their own, so the key
// names and value forms are a file format shared across the program.
//
// The dialect: lines separated by line feeds (a carriage return before the
// line feed is tolerated), blanks are spaces and tabs, a line whose first
// non-blank character is "[" starts a section, "#" and ";" start comment
// lines, settings are "key = value".

#include <array>
#include <string>

namespace halvex_seam {

// Screen kinds by index (the game's "--screen" names).
inline constexpr std::array<const char*, 5> kScreenTokens = {"raw", "unlit", "frontlit", "backlit",
                                                             "classic"};

// The sound device's rate the launcher offers and the game's "--sample-rate"
// takes; the default is the Game Boy Advance sound unit's own rate.
inline constexpr int kSampleRateMin = 8000;
inline constexpr int kSampleRateMax = 96000;
inline constexpr int kSampleRateDefault = 32768;

// The title's launcher settings. The members' initial values are the
// defaults the hand-off starts from; a load changes only the keys it finds.
struct SeamConfig {
    int scale = 3;           // window scale 1..8
    int fullscreen = 0;      // 0 off, 1 borderless, 2 exclusive
    int linear_filter = 0;   // 0/1
    int sharp_filter = -1;   // 0/1; -1 = the title's default
    int affine_filter = -1;  // 0/1; -1 = the title's default
    int screen = 0;          // index into kScreenTokens
    int volume = 100;        // 0..100
    int skip_launcher = 0;
    int widescreen = 0;
    int aspect_index = 0;  // index into the title's aspect list
    int adaptive_view = 0;
    float gyro_sensitivity = 1.0f;  // 0.25..4
    int assist_tools = -1;          // 0/1; -1 = the title's default
    // 2..10; any other value means the title's default.
    int assist_fast_forward_multiplier = 0;
    // Launcher binding codes of the two assist actions.
    int assist_rewind_key = 30;
    int assist_fast_key = 31;
    int assist_rewind_pad = 109;
    int assist_fast_pad = 111;
    int rom_patch_enabled = 0;  // never 1 without a path after a load
    std::string rom_patch_path;
    int sample_rate = kSampleRateDefault;  // Hz, kSampleRateMin..kSampleRateMax
};

// The 21 keys the section holds, in the order a save writes them.
inline constexpr std::array<const char*, 21> kLauncherKeys = {"scale",
                                                              "fullscreen",
                                                              "linear_filter",
                                                              "sharp_filter",
                                                              "affine_filter",
                                                              "screen",
                                                              "volume",
                                                              "skip_launcher",
                                                              "widescreen",
                                                              "aspect_index",
                                                              "adaptive_view",
                                                              "gyro_sensitivity",
                                                              "assist_tools",
                                                              "assist_fast_forward_multiplier",
                                                              "assist_rewind_key",
                                                              "assist_fast_key",
                                                              "assist_rewind_pad",
                                                              "assist_fast_pad",
                                                              "rom_patch_enabled",
                                                              "rom_patch_path",
                                                              "sample_rate"};

// Reads the [Launcher] section (exact case) of `path` into *config, then
// clamps: scale 1..8, volume 0..100, screen and fullscreen to 0 outside their
// ranges, gyro 0.25..4, assist_tools -1..1, rom_patch_enabled to 1 only with
// a path, a sample rate outside its range to the default. Integers read as atoi does (letters give 0), the
// screen by name. A file that does not open leaves *config untouched (no clamping either).
void seam_config_load(const std::string& path, SeamConfig* config);

// Rewrites `path`: every line outside the [Launcher] sections kept in order
// (carriage returns dropped, trailing empty lines removed), one empty line,
// then "[Launcher]" with the 21 keys in order, then the section's lines whose
// keys are none of the 21 (the pre-run validation's "experimental_lle" among
// them), unchanged. The file is written to "<path>.tmp" and renamed over the
// target; when that fails the file keeps its old contents, unreported.
// A `rom_patch_path` holding a carriage return or line feed would write lines
// of its own into the section (say "skip_launcher = 1"): the save is refused,
// the file keeps its old contents and a tagged line on standard error says
// why. `config.screen` must be 0..4.
void seam_config_save(const std::string& path, const SeamConfig& config);

}  // namespace halvex_seam
