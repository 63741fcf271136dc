#include "launcher/seam/seam_config.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <locale>
#include <sstream>
#include <string_view>
#include <vector>

#include "launcher/seam/ini_lines.h"

namespace halvex_seam {
namespace {

using detail::first_non_blank;
using detail::trim_blanks;

constexpr std::string_view kHeader = "[Launcher]";

bool is_end_char(char c) {
    return detail::is_blank(c) || c == '\r' || c == '\n';
}

int screen_from_name(const std::string& value) {
    for (std::size_t i = 1; i < kScreenTokens.size(); ++i) {
        if (value == kScreenTokens[i]) return static_cast<int>(i);
    }
    return 0;  // "raw" and anything unknown
}

void store(SeamConfig* c, const std::string& key, const std::string& value) {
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
}

void clamp(SeamConfig* c) {
    c->scale = std::clamp(c->scale, 1, 8);
    c->volume = std::clamp(c->volume, 0, 100);
    if (c->screen < 0 || c->screen >= static_cast<int>(kScreenTokens.size())) c->screen = 0;
    if (c->fullscreen < 0 || c->fullscreen > 2) c->fullscreen = 0;
    // A value that is not a number (strtof of "nan") falls to the low end.
    if (!(c->gyro_sensitivity >= 0.25f)) c->gyro_sensitivity = 0.25f;
    if (c->gyro_sensitivity > 4.0f) c->gyro_sensitivity = 4.0f;
    c->assist_tools = std::clamp(c->assist_tools, -1, 1);
    if (c->rom_patch_enabled != 0) c->rom_patch_enabled = c->rom_patch_path.empty() ? 0 : 1;
}

bool is_own_key(std::string_view key) {
    return std::any_of(kLauncherKeys.begin(), kLauncherKeys.end(), [&](const char* k) { return key == k; });
}

// The key of a "key = value" line: the text before the first "=", trimmed;
// empty without "=".
std::string_view key_of(std::string_view line, bool* has_equals) {
    const std::size_t eq = line.find('=');
    *has_equals = eq != std::string_view::npos;
    return *has_equals ? trim_blanks(line.substr(0, eq)) : std::string_view();
}

// The gyro value as a default-formatted float stream writes it ("1", "0.25").
std::string float_text(float value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

}  // namespace

void seam_config_load(const std::string& path, SeamConfig* config) {
    if (config == nullptr) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    bool in_section = false;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::size_t begin = first_non_blank(raw);
        if (begin == std::string::npos) continue;
        std::size_t end = raw.size();
        while (end > begin && is_end_char(raw[end - 1])) --end;
        const std::string_view line(raw.data() + begin, end - begin);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            in_section = line.substr(0, kHeader.size()) == kHeader;
            continue;
        }
        if (!in_section) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        store(config, std::string(trim_blanks(line.substr(0, eq))),
              std::string(trim_blanks(line.substr(eq + 1))));
    }
    clamp(config);
}

void seam_config_save(const std::string& path, const SeamConfig& c) {
    std::vector<std::string> kept;
    std::vector<std::string> foreign;  // key lines of the section that are not ours
    bool in_section = false;
    for (std::string& line : detail::read_lines(path)) {
        const std::size_t first = first_non_blank(line);
        if (first != std::string::npos && line[first] == '[') {
            in_section = std::string_view(line).substr(first, kHeader.size()) == kHeader;
            if (!in_section) kept.push_back(std::move(line));
            continue;
        }
        if (!in_section) {
            kept.push_back(std::move(line));
            continue;
        }
        // Inside the section: comments and blank lines go, and so do our own
        // keys; a key line of another reader stays with the section.
        if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;
        bool has_equals = false;
        const std::string_view key = key_of(line, &has_equals);
        if (has_equals && !is_own_key(key)) foreign.push_back(std::move(line));
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();

    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    if (!kept.empty()) text += "\n";
    const int screen = (c.screen >= 0 && c.screen < static_cast<int>(kScreenTokens.size())) ? c.screen : 0;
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
    };
    text += std::string(kHeader) + "\n";
    for (std::size_t i = 0; i < kLauncherKeys.size(); ++i)
        text += std::string(kLauncherKeys[i]) + " = " + values[i] + "\n";
    for (const std::string& line : foreign) text += line + "\n";
    detail::replace_file(path, text);
}

}  // namespace halvex_seam
