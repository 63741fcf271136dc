/*
 * Turns binding text into SDL codes and answers whether a binding is held or due. Defaults are set
 * first; the file reader then overwrites only the entries it finds, passing each key and value of
 * a section to a callback that picks the parser. Assist pad codes and scancodes are stored as
 * plain numbers and interpreted at polling time. The parallel name, default and scancode tables
 * are matched by index, so a change of order in one must be made in the others.
 */
#include "host/input/key_bindings.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/regular_file.h"

namespace halvex::host_detail {

// Indexed by the Hotkey enum, as is kHotkeyDefaults. These are the key names looked up in the
// [KeyMap] section, ignoring case.
const char* const kHotkeyNames[kHotkeyCount] = {
    "Fullscreen", "Pause",       "Turbo",         "WindowBigger", "WindowSmaller", "VolumeUp",
    "VolumeDown", "DisplayPerf", "SolarBrighter", "SolarDimmer",  "SolarLive",
};
const char* const kHotkeyDefaults[kHotkeyCount] = {"Alt+Return", "Shift+P", "Tab", "", "", "",
                                                   "",           "F",       "",    "", ""};
const char* const kBindKeys[kGuestKeyCount] = {"a",    "b",  "select", "start", "right",
                                               "left", "up", "down",   "r",     "l"};

namespace {

constexpr std::int32_t kDefaultScancodes[kGuestKeyCount] = {
    SDL_SCANCODE_X,    SDL_SCANCODE_Z,  SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RETURN, SDL_SCANCODE_RIGHT,
    SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN,   SDL_SCANCODE_V,      SDL_SCANCODE_C,
};
constexpr int kPadLeftTrigger = 109;   // axis 4, positive
constexpr int kPadRightTrigger = 111;  // axis 5, positive
// Roughly half of an SDL axis's range of -32768 to 32767. The comparison is strict, so 16000 is
// held and 15999 is not.
constexpr int kAxisThreshold = 15999;
constexpr std::uint32_t kRewindRepeatMs = 500;

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::string_view trim_key(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Calls fn(key, value) for every "key = value" line of `section` (case-insensitive) in the file.
// Lines are read whole, so an overlong value never spills into a line of its own.
template <typename Fn>
void for_each_ini_entry(const std::string& path, std::string_view section, Fn&& fn) {
    // Only a regular file is read: a named pipe would wait for a writer.
    std::string text;
    // A missing file is normal and stays silent; other failures are logged, and the current
    // bindings stay in force.
    halvex::platform::OpenFailure failure;
    if (!halvex::platform::read_regular_file(path, &text, &failure)) {
        if (!failure.missing)
            std::fprintf(stderr, "host_window: ignoring %s: %s\n", path.c_str(), failure.reason.c_str());
        return;
    }
    std::istringstream in(text);
    std::string raw;
    // Entries before the first section header belong to no section and are skipped. A section that
    // appears twice is read both times, so a later duplicate key overrides an earlier one.
    bool selected = false;
    while (std::getline(in, raw)) {
        std::string_view line = trim_left(raw);
        while (!line.empty() &&
               (line.back() == '\t' || line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        // Only whole-line comments are recognised. A # or ; after a value stays part of that
        // value.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            const std::size_t close = name.find(']');
            // A header without its closing bracket is still accepted, with the rest of the line as
            // the name.
            if (close != std::string_view::npos) name = name.substr(0, close);
            selected = iequals(name, section);
            continue;
        }
        if (!selected) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The first equals sign splits the line, so a value may contain more of them. The line's
        // end is already trimmed, which leaves only the key's right side and the value's left side
        // to clean.
        fn(trim_key(line.substr(0, eq)), trim_left(line.substr(eq + 1)));
    }
}

// The C library's integer reading: optional sign and leading digits, 0 when none; values beyond
// the int range saturate instead of overflowing.
int read_int(std::string_view v) {
    // strtol needs a terminated string, which a view into the middle of a line does not provide.
    const std::string s(v);
    errno = 0;
    const long n = std::strtol(s.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}

}  // namespace

// Call this before load_input_files, which leaves the bindings of absent keys as they are.
void set_default_bindings(InputBindings& b) {
    std::copy(std::begin(kDefaultScancodes), std::end(kDefaultScancodes), b.key_scancodes);
    for (int i = 0; i < kHotkeyCount; ++i) b.hotkeys[i] = parse_hotkey(kHotkeyDefaults[i]);
    b.rewind_key = SDL_SCANCODE_1;
    b.fast_key = SDL_SCANCODE_2;
    b.rewind_pad = kPadLeftTrigger;
    b.fast_pad = kPadRightTrigger;
    b.assist_tools = true;
    b.fast_forward_multiplier = 4;
}

// Strips modifier prefixes until none matches, then looks up the remainder. "Ctrl+Shift+P" loses 5
// and then 6 characters, leaving "P" with both masks set.
HotkeyBinding parse_hotkey(std::string_view text) {
    HotkeyBinding out;
    if (text.empty()) return out;
    std::uint16_t mods = 0;
    for (;;) {
        if (text.starts_with("Ctrl+")) {
            mods |= KMOD_CTRL;
            text.remove_prefix(5);
        } else if (text.starts_with("Shift+")) {
            mods |= KMOD_SHIFT;
            text.remove_prefix(6);
        } else if (text.starts_with("Alt+")) {
            mods |= KMOD_ALT;
            text.remove_prefix(4);
        } else {
            break;
        }
    }
    const std::string name(text);
    const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    // The modifiers are dropped along with the unknown key, so the result equals the unbound
    // binding.
    if (key == SDLK_UNKNOWN) return out;
    out.key = key;
    out.mods = mods;
    return out;
}

bool modifiers_agree(std::uint16_t a, std::uint16_t b) {
    // Each class is compared as a yes or no, not bit by bit. A binding holds KMOD_CTRL, which
    // covers both Ctrl keys, while an event normally carries just the left or the right bit.
    for (const std::uint16_t cls :
         {std::uint16_t(KMOD_CTRL), std::uint16_t(KMOD_ALT), std::uint16_t(KMOD_SHIFT)})
        if (((a & cls) != 0) != ((b & cls) != 0)) return false;
    return true;
}

std::int32_t scancode_from_bind_value(std::string_view value) {
    if (value.empty()) return 0;
    const std::string name(value);
    const SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    // SDL's own names take precedence. The table adds short forms such as lctrl, with the matching
    // SDL scancodes as numbers.
    if (sc != SDL_SCANCODE_UNKNOWN) return sc;
    static constexpr std::pair<std::string_view, std::int32_t> kShortNames[] = {
        {"tab", 43},   {"esc", 41},    {"escape", 41},    {"enter", 40},     {"return", 40},
        {"space", 44}, {"lctrl", 224}, {"rctrl", 228},    {"lshift", 225},   {"rshift", 229},
        {"lalt", 226}, {"ralt", 230},  {"backslash", 49}, {"backspace", 42},
    };
    for (const auto& [n, code] : kShortNames)
        if (iequals(n, value)) return code;
    return 0;
}

// The two defaults are applied even when dir is null; the key bindings then stay untouched. An
// entry that is present but empty or unrecognised unbinds its key, rather than keeping the
// default.
void load_input_files(const char* dir, bool assist_tools_default, int fast_forward_default,
                      InputBindings& b) {
    b.assist_tools = assist_tools_default;
    b.fast_forward_multiplier = std::clamp(fast_forward_default, 2, 10);
    if (!dir) return;
    const std::string base(dir);
    for_each_ini_entry(base + "/keybinds.ini", "player1", [&](std::string_view key, std::string_view value) {
        for (int i = 0; i < kGuestKeyCount; ++i)
            if (iequals(key, kBindKeys[i])) b.key_scancodes[i] = scancode_from_bind_value(value);
    });
    const std::string config = base + "/config.ini";
    for_each_ini_entry(config, "KeyMap", [&](std::string_view key, std::string_view value) {
        for (int i = 0; i < kHotkeyCount; ++i)
            if (iequals(key, kHotkeyNames[i])) b.hotkeys[i] = parse_hotkey(value);
    });
    // Numbers go through read_int, so a multiplier of "abc" reads as 0 and is clamped to 2, and
    // "50" becomes 10. Key and pad codes are stored as read; scancode_down and decode_pad_code
    // reject those out of range.
    for_each_ini_entry(config, "Launcher", [&](std::string_view key, std::string_view value) {
        if (iequals(key, "assist_tools"))
            b.assist_tools = read_int(value) != 0;
        else if (iequals(key, "assist_fast_forward_multiplier"))
            b.fast_forward_multiplier = std::clamp(read_int(value), 2, 10);
        else if (iequals(key, "assist_rewind_key"))
            b.rewind_key = read_int(value);
        else if (iequals(key, "assist_fast_key"))
            b.fast_key = read_int(value);
        else if (iequals(key, "assist_rewind_pad"))
            b.rewind_pad = read_int(value);
        else if (iequals(key, "assist_fast_pad"))
            b.fast_pad = read_int(value);
    });
}

// Code 106 gives axis 3, negative direction, and 107 the same axis, positive. Codes outside both
// ranges keep kind none, which is never held.
PadCode decode_pad_code(int code) {
    PadCode p;
    if (code >= 1 && code <= 21) {
        p.kind = PadCode::button;
        p.index = code - 1;
    } else if (code >= 100 && code <= 111) {
        p.kind = PadCode::axis;
        p.index = (code - 100) / 2;
        p.positive = (code & 1) != 0;
    }
    return p;
}

bool pad_axis_held(const PadCode& code, int value) {
    return code.kind == PadCode::axis && (code.positive ? value > kAxisThreshold : value < -kAxisThreshold);
}

// Expects a call per frame with the current time. A press at 1000 steps at once and sets next_tick
// to 1500; a call at 1200 returns false, and one at 1510 steps and sets 2010.
bool RewindRepeat::step(bool down, std::uint32_t now) {
    if (!down) {
        held = false;
        next_tick = 0;
        return false;
    }
    // The signed difference keeps the comparison right when the millisecond counter wraps, where a
    // plain next_tick > now would fail.
    const bool waiting = held && static_cast<std::int32_t>(next_tick - now) > 0;
    held = true;
    if (waiting) return false;
    // Counted from now rather than from the old deadline, so a long stall yields one step and not
    // a burst.
    next_tick = now + kRewindRepeatMs;
    return true;
}

}  // namespace halvex::host_detail
