/*
 * Moves the launcher settings between a SeamConfig and its section of an ini file. On load,
 * read_section hands key and value texts to store, which converts each into its member, and clamp
 * then brings the finished result into range. On save, the members become text again and are
 * paired by position with kLauncherKeys for rewrite_section. A new setting therefore needs a
 * member, a branch in store, a key in kLauncherKeys and a value at the same position in the save.
 */
#include "launcher/seam/seam_config.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string_view>
#include <vector>

#include "launcher/seam/ini_lines.h"

namespace halvex_seam {
namespace {

constexpr std::string_view kHeader = "[Launcher]";

// The search starts at 1 because index 0 is also the fallback: "frontlit" gives 2, while
// "Frontlit" matches nothing and gives 0.
int screen_from_name(const std::string& value) {
    for (std::size_t i = 1; i < kScreenTokens.size(); ++i) {
        if (value == kScreenTokens[i]) return static_cast<int>(i);
    }
    return 0;  // "raw" and anything unknown
}

void store(SeamConfig* c, const std::string& key, const std::string& value) {
    // Converted up front for the integer branches; text settings ignore it, so "screen = backlit"
    // makes n 0 but stores 3. A key that matches no branch changes nothing, and a repeated key
    // keeps the last value.
    const int n = std::atoi(value.c_str());
    if (key == "scale")
        c->scale = n;
    else if (key == "fullscreen")
        c->fullscreen = n;
    else if (key == "linear_filter")
        c->linear_filter = n;
    else if (key == "sharp_filter")
        c->sharp_filter = n;
    else if (key == "affine_filter")
        c->affine_filter = n;
    else if (key == "screen")
        c->screen = screen_from_name(value);
    else if (key == "volume")
        c->volume = n;
    else if (key == "skip_launcher")
        c->skip_launcher = n;
    else if (key == "widescreen")
        c->widescreen = n;
    else if (key == "aspect_index")
        c->aspect_index = n;
    else if (key == "adaptive_view")
        c->adaptive_view = n;
    else if (key == "gyro_sensitivity")
        c->gyro_sensitivity = std::strtof(value.c_str(), nullptr);
    else if (key == "assist_tools")
        c->assist_tools = n;
    else if (key == "assist_fast_forward_multiplier")
        c->assist_fast_forward_multiplier = n;
    else if (key == "assist_rewind_key")
        c->assist_rewind_key = n;
    else if (key == "assist_fast_key")
        c->assist_fast_key = n;
    else if (key == "assist_rewind_pad")
        c->assist_rewind_pad = n;
    else if (key == "assist_fast_pad")
        c->assist_fast_pad = n;
    else if (key == "rom_patch_enabled")
        c->rom_patch_enabled = n;
    else if (key == "rom_patch_path")
        c->rom_patch_path = value;
    else if (key == "sample_rate")
        c->sample_rate = n;
}

// Runs on the complete set, not key by key, because rom_patch_enabled depends on rom_patch_path
// and a save writes the switch before the path.
void clamp(SeamConfig* c) {
    c->scale = std::clamp(c->scale, 1, 8);
    c->volume = std::clamp(c->volume, 0, 100);
    if (c->screen < 0 || c->screen >= static_cast<int>(kScreenTokens.size())) c->screen = 0;
    // Out of range means off, not the nearest mode: 3 becomes 0, not 2.
    if (c->fullscreen < 0 || c->fullscreen > 2) c->fullscreen = 0;
    // A value that is not a number (strtof of "nan") falls to the low end.
    if (!(c->gyro_sensitivity >= 0.25f)) c->gyro_sensitivity = 0.25f;
    if (c->gyro_sensitivity > 4.0f) c->gyro_sensitivity = 4.0f;
    c->assist_tools = std::clamp(c->assist_tools, -1, 1);
    // Any nonzero switch, negative ones included, becomes 1 when there is a path and 0 when there
    // is none.
    if (c->rom_patch_enabled != 0) c->rom_patch_enabled = c->rom_patch_path.empty() ? 0 : 1;
    // Falls back to the default instead of the nearer limit: 7999 becomes 32768, not 8000.
    if (c->sample_rate < kSampleRateMin || c->sample_rate > kSampleRateMax)
        c->sample_rate = kSampleRateDefault;
}

// The gyro value as a default-formatted float stream writes it ("1", "0.25").
std::string float_text(float value) {
    std::ostringstream out;
    // The classic locale keeps the decimal point a "." and adds no digit grouping, whatever the
    // program's global locale is.
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

}  // namespace

void seam_config_load(const std::string& path, SeamConfig* config) {
    if (config == nullptr) return;
    const bool opened =
        detail::read_section(path, kHeader, [config](std::string_view key, std::string_view value) {
            store(config, std::string(key), std::string(value));
        });
    if (opened) clamp(config);
}

void seam_config_save(const std::string& path, const SeamConfig& c) {
    // Guards the array lookup below: an index outside the table is written as "raw".
    const int screen = (c.screen >= 0 && c.screen < static_cast<int>(kScreenTokens.size())) ? c.screen : 0;
    // The order must match kLauncherKeys exactly. The compiler rejects a surplus value, but a
    // missing or swapped one compiles and puts values under the wrong keys.
    const std::string values[kLauncherKeys.size()] = {
        std::to_string(c.scale),
        std::to_string(c.fullscreen),
        std::to_string(c.linear_filter),
        std::to_string(c.sharp_filter),
        std::to_string(c.affine_filter),
        kScreenTokens[static_cast<std::size_t>(screen)],
        std::to_string(c.volume),
        std::to_string(c.skip_launcher),
        std::to_string(c.widescreen),
        std::to_string(c.aspect_index),
        std::to_string(c.adaptive_view),
        float_text(c.gyro_sensitivity),
        std::to_string(c.assist_tools),
        std::to_string(c.assist_fast_forward_multiplier),
        std::to_string(c.assist_rewind_key),
        std::to_string(c.assist_fast_key),
        std::to_string(c.assist_rewind_pad),
        std::to_string(c.assist_fast_pad),
        std::to_string(c.rom_patch_enabled),
        c.rom_patch_path,
        std::to_string(c.sample_rate),
    };
    std::vector<detail::SectionEntry> entries;
    for (std::size_t i = 0; i < kLauncherKeys.size(); ++i) entries.push_back({kLauncherKeys[i], values[i]});
    detail::rewrite_section(path, kHeader, entries);
}

}  // namespace halvex_seam
