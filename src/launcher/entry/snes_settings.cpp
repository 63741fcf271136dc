/*
 * Moves Super Nintendo launcher settings between an INI file and LauncherSettings. One table ties
 * each section and key to a field's offset, type, range and optional descriptor flag, and both
 * directions walk it: loading parses lines and stores the values that pass, saving compares the
 * live record with a snapshot and writes the fields that differ. Both return at once unless the
 * descriptor carries the supported console name, so they do nothing for other titles. Fields whose
 * line is absent or invalid keep the value they had.
 */
#include "launcher/entry/snes_settings.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/ini_kv_write.h"
#include "platform/regular_file.h"

namespace halvex::launcher {

// Case-insensitive equality, 1 or 0; two nulls are equal, one null is not. The final comparison
// catches differing lengths: "ab" against "abc" ends on '\0' against 'c'. The casts matter because
// tolower is undefined for negative char values.
int equal(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return 0;
    }
    return *a == *b ? 1 : 0;
}

}  // namespace halvex::launcher

namespace {

using halvex::launcher::equal;

enum class Type { integer, boolean, text, output_method, vsync, display_aspect };

constexpr std::ptrdiff_t kNoGate = -1;

// Offsets let one loop serve fields of different types through memcpy. size limits text fields;
// min and max apply to the numeric ones, whose fields are copied as an int.
struct Row {
    const char* section;
    const char* key;
    std::size_t offset;   // of the field in LauncherSettings
    std::size_t size;     // of the field in bytes
    std::ptrdiff_t gate;  // offset of the descriptor's int32 flag, or kNoGate
    Type type;
    int min;
    int max;
};

#define FIELD(f) offsetof(LauncherSettings, f), sizeof(LauncherSettings::f)
#define GATE(f) static_cast<std::ptrdiff_t>(offsetof(LauncherDescriptor, f))

// A new setting of an existing type needs just a row here to be both loaded and saved. The P2 rows
// reach the second array element by adding the element's size, 4 bytes for a number and 40 for a
// GUID.
const Row kSettings[] = {
    {"Graphics", "WindowScale", FIELD(window_scale), kNoGate, Type::integer, 1, 8},
    {"Graphics", "Fullscreen", FIELD(fullscreen), kNoGate, Type::integer, 0, 2},
    {"Graphics", "IgnoreAspectRatio", FIELD(ignore_aspect_ratio), kNoGate, Type::boolean, 0, 1},
    {"Graphics", "LinearFiltering", FIELD(linear_filter), kNoGate, Type::boolean, 0, 1},
    {"Graphics", "OutputMethod", FIELD(output_method), kNoGate, Type::output_method, 0, 2},
    {"Graphics", "Shader", FIELD(shader_path), GATE(shader_flag), Type::text, 0, 0},
    {"Graphics", "DisplayAspect", FIELD(aspect), GATE(display_aspect_flag), Type::display_aspect, 0, 2},
    {"Graphics", "FrameBlend", FIELD(frame_blend), GATE(frame_blend_flag), Type::boolean, 0, 1},
    {"Graphics", "VSync", FIELD(vsync), GATE(vsync_flag), Type::vsync, 1, 3},
    {"Graphics", "Renderer", FIELD(renderer_id), GATE(renderer_flag), Type::text, 0, 0},
    {"Sound", "EnableAudio", FIELD(audio_enabled), kNoGate, Type::boolean, 0, 1},
    {"Sound", "AudioFreq", FIELD(audio_freq), kNoGate, Type::integer, 8000, 96000},
    {"Sound", "Volume", FIELD(volume), kNoGate, Type::integer, 0, 100},
    {"Sound", "Msu1Enabled", FIELD(msu1_enabled), GATE(msu1_flag), Type::boolean, 0, 1},
    {"Sound", "Msu1Dir", FIELD(msu1_dir), GATE(msu1_flag), Type::text, 0, 0},
    {"General", "SkipLauncher", FIELD(skip_launcher), kNoGate, Type::boolean, 0, 1},
    {"General", "RunAhead", FIELD(run_ahead), GATE(run_ahead_flag), Type::integer, 0, 4},
    {"Rewind", "Enabled", FIELD(rewind_enabled), GATE(rewind_flag), Type::boolean, 0, 1},
    {"Rewind", "Depth", FIELD(rewind_depth), GATE(rewind_flag), Type::integer, 1, 600},
    {"Rewind", "Interval", FIELD(rewind_interval), GATE(rewind_flag), Type::integer, 1, 60},
    {"Controller", "SourceP1", offsetof(LauncherSettings, player_source), 4, kNoGate, Type::integer, 0, 2},
    {"Controller", "SourceP2", offsetof(LauncherSettings, player_source) + 4, 4, kNoGate, Type::integer, 0,
     2},
    {"GamepadMap", "Deadzone", offsetof(LauncherSettings, deadzone), 4, kNoGate, Type::integer, 0, 100},
    {"GamepadMap", "DeadzoneP2", offsetof(LauncherSettings, deadzone) + 4, 4, kNoGate, Type::integer, 0, 100},
    {"Controller", "GuidP1", offsetof(LauncherSettings, pad_guid), 40, kNoGate, Type::text, 0, 0},
    {"Controller", "GuidP2", offsetof(LauncherSettings, pad_guid) + 40, 40, kNoGate, Type::text, 0, 0},
};

#undef FIELD
#undef GATE

// The index is the value held in the field, for parsing and saving alike, so the order matters: 2
// means OpenGL.
const char* const kOutputNames[] = {"SDL", "SDL-Software", "OpenGL"};
const char* const kAspectNames[] = {"4:3", "8:7", "1:1"};

// Gated rows read the descriptor, so desc must not be null here; load and save make sure of that
// through launcher_settings_supported.
bool gate_open(const Row& row, const LauncherDescriptor* desc) {
    if (row.gate == kNoGate) return true;
    int32_t flag = 0;
    std::memcpy(&flag, reinterpret_cast<const char*>(desc) + row.gate, sizeof flag);
    return flag != 0;
}

const char* config_file(const LauncherDescriptor* desc) {
    return desc->config_path != nullptr && desc->config_path[0] != '\0' ? desc->config_path : "config.ini";
}

std::string trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// A whole decimal number, blanks around it allowed, nothing else.
bool parse_int(const std::string& text, int* out) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    // strtol sets errno only on failure, so it is cleared first. "12" passes, "12px" stops at 'p'
    // and fails, and 3000000000 fails the range test where long has 64 bits.
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno != 0 || v < -2147483647L - 1 || v > 2147483647L)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Writes out only on success. The range is left to store_line: a boolean of 7 parses here and is
// refused there.
bool parse_value(const Row& row, const std::string& value, int* out) {
    switch (row.type) {
        case Type::boolean:
            if (equal(value.c_str(), "true")) return (*out = 1), true;
            if (equal(value.c_str(), "false")) return (*out = 0), true;
            return parse_int(value, out);
        case Type::output_method:
            for (int i = 0; i < 3; ++i) {
                if (equal(value.c_str(), kOutputNames[i])) return (*out = i), true;
            }
            return false;
        // The file's 0 is not the field's 0: "0" or "false" is stored as 2, "1" or "true" as 1 and
        // "adaptive" as 3. value_name reverses this when saving.
        case Type::vsync:
            if (equal(value.c_str(), "adaptive")) return (*out = 3), true;
            if (equal(value.c_str(), "true") || value == "1") return (*out = 1), true;
            if (equal(value.c_str(), "false") || value == "0") return (*out = 2), true;
            return false;
        case Type::display_aspect:
            if (equal(value.c_str(), "4:3") || equal(value.c_str(), "CRT") || value == "0")
                return (*out = 0), true;
            if (equal(value.c_str(), "8:7") || equal(value.c_str(), "SquarePixels") || value == "1")
                return (*out = 1), true;
            if (equal(value.c_str(), "1:1") || equal(value.c_str(), "SquareFrame") || value == "2")
                return (*out = 2), true;
            return false;
        case Type::integer:
        case Type::text:
            break;
    }
    return parse_int(value, out);
}

// v indexes the name tables directly, so it must already lie within the row's min and max, as
// launcher_settings_save checks.
std::string value_name(const Row& row, int v) {
    switch (row.type) {
        case Type::output_method:
            return kOutputNames[v];
        case Type::vsync:
            return v == 3 ? "adaptive" : (v == 1 ? "1" : "0");
        case Type::display_aspect:
            return kAspectNames[v];
        default:
            return std::to_string(v);
    }
}

// Stores one key. The first open row with matching names decides; an unknown key or unusable value
// changes nothing. When a key repeats in the file, the last valid line wins.
void store_line(LauncherSettings* settings, const LauncherDescriptor* desc, const std::string& section,
                const std::string& key, const std::string& raw_value) {
    for (const Row& row : kSettings) {
        if (!equal(row.section, section.c_str()) || !equal(row.key, key.c_str()) || !gate_open(row, desc))
            continue;
        char* field = reinterpret_cast<char*>(settings) + row.offset;
        if (row.type == Type::text) {
            // Text values keep comment characters; stored only when they fit.
            if (raw_value.size() < row.size) std::memcpy(field, raw_value.c_str(), raw_value.size() + 1);
            return;
        }
        // "80 # loud" is cut to "80"; with no comment sign find_first_of gives npos and substr
        // keeps the whole value.
        std::string value = raw_value.substr(0, raw_value.find_first_of("#;"));
        value = trim(value);
        int v = 0;
        if (!parse_value(row, value, &v)) return;
        // Vsync is exempt because parse_value yields only 1, 2 or 3 for it.
        if (row.type != Type::vsync && (v < row.min || v > row.max)) return;
        std::memcpy(field, &v, sizeof v);
        return;
    }
}

}  // namespace

extern "C" {

bool launcher_settings_supported(const LauncherDescriptor* desc) {
    return desc != nullptr && desc->console_name != nullptr && equal(desc->console_name, "SUPER NINTENDO");
}

void launcher_settings_load(LauncherSettings* settings, const LauncherDescriptor* desc) {
    if (settings == nullptr || !launcher_settings_supported(desc)) return;
    std::FILE* f = halvex::platform::open_regular_file(config_file(desc), false, nullptr);
    if (f == nullptr) return;
    std::string section;
    bool have_section = false;
    char buf[2048];
    bool skipping = false;  // the rest of a line longer than the buffer
    while (std::fgets(buf, sizeof buf, f) != nullptr) {
        const std::size_t n = std::strlen(buf);
        const bool complete = n > 0 && buf[n - 1] == '\n';
        // A piece without a newline is a whole line only at the end of the file. Otherwise the
        // line is too long: its pieces are dropped up to the one that carries the newline, so its
        // tail is not taken for a setting.
        if (skipping || (!complete && !std::feof(f))) {
            skipping = !complete;
            continue;
        }
        const std::string line = trim(buf);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // An unclosed header also clears have_section, so the lines below it are ignored
            // rather than credited to the previous section.
            const std::size_t close = line.find(']');
            section =
                close == std::string::npos ? std::string() : trim(line.substr(1, close - 1)).substr(0, 63);
            have_section = close != std::string::npos;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || !have_section) continue;
        store_line(settings, desc, section, trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    std::fclose(f);
}

void launcher_settings_save(const LauncherSettings* live, const LauncherSettings* snapshot,
                            const LauncherDescriptor* desc) {
    if (live == nullptr || snapshot == nullptr || !launcher_settings_supported(desc)) return;
    const char* path = config_file(desc);
    for (const Row& row : kSettings) {
        if (!gate_open(row, desc)) continue;
        const char* now = reinterpret_cast<const char*>(live) + row.offset;
        const char* before = reinterpret_cast<const char*>(snapshot) + row.offset;
        if (row.type == Type::text) {
            // strcmp and strpbrk need a terminator inside the field, so that is checked first. A
            // value with a line break is skipped because it would spill onto a second line of the
            // file.
            const bool ends =
                std::memchr(now, '\0', row.size) != nullptr && std::memchr(before, '\0', row.size) != nullptr;
            if (!ends || std::strcmp(now, before) == 0 || std::strpbrk(now, "\r\n") != nullptr) continue;
            launcher_ini_kv_write(path, row.section, row.key, now);
            continue;
        }
        int v = 0;
        int old = 0;
        std::memcpy(&v, now, sizeof v);
        std::memcpy(&old, before, sizeof old);
        if (v == old || v < row.min || v > row.max) continue;
        launcher_ini_kv_write(path, row.section, row.key, value_name(row, v).c_str());
    }
    // The EnableGamepad keys are derived from player_source and have no row in the table, so
    // loading ignores them: source 2 writes "true", 0 and 1 write "false".
    for (int p = 0; p < 2; ++p) {
        if (live->player_source[p] == snapshot->player_source[p]) continue;
        launcher_ini_kv_write(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                              live->player_source[p] == 2 ? "true" : "false");
    }
}

}  // extern "C"
