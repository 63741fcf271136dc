#pragma once
// Keyboard bindings of the ten guest keys, the hotkey table and the assist
// (turbo / rewind) bindings, with the readers of "keybinds.ini" and
// "config.ini" and the hotkey text grammar ("Ctrl+Shift+P").

#include <cstdint>
#include <string_view>

namespace halvex {

// An SDL key code (0 = unbound) and an SDL modifier mask.
struct HotkeyBinding {
    std::int32_t key = 0;
    std::uint16_t mods = 0;
    bool operator==(const HotkeyBinding&) const = default;
};

}  // namespace halvex

namespace halvex::host_detail {

inline constexpr int kGuestKeyCount = 10;  // A, B, Select, Start, Right, Left, Up, Down, R, L
inline constexpr int kHotkeyCount = 11;

enum Hotkey : int {
    kHotkeyFullscreen = 0,
    kHotkeyPause,
    kHotkeyTurbo,
    kHotkeyWindowBigger,
    kHotkeyWindowSmaller,
    kHotkeyVolumeUp,
    kHotkeyVolumeDown,
    kHotkeyDisplayPerf,
    kHotkeySolarBrighter,
    kHotkeySolarDimmer,
    kHotkeySolarLive,
};

extern const char* const kHotkeyNames[kHotkeyCount];
extern const char* const kHotkeyDefaults[kHotkeyCount];  // "" = unbound
// Key names of "keybinds.ini", in keypad-bit order.
extern const char* const kBindKeys[kGuestKeyCount];

struct InputBindings {
    std::int32_t key_scancodes[kGuestKeyCount] = {};  // 0 = unbound
    HotkeyBinding hotkeys[kHotkeyCount] = {};
    std::int32_t rewind_key = 0;  // SDL scancodes; only 1..511 count as bound
    std::int32_t fast_key = 0;
    std::int32_t rewind_pad = 0;  // pad codes (see PadCode)
    std::int32_t fast_pad = 0;
    bool assist_tools = true;
    int fast_forward_multiplier = 4;  // 2..10
};

// The bindings a window opens with: X, Z, Right Shift, Return, arrows, V, C; hotkeys from
// kHotkeyDefaults; rewind / fast-forward on the digit keys 1 and 2 and the two triggers.
void set_default_bindings(InputBindings& b);

// "Ctrl+", "Shift+" and "Alt+" prefixes (exact case, any order, repeats allowed) followed by an
// SDL key name. Empty or unknown text gives the unbound binding.
HotkeyBinding parse_hotkey(std::string_view text);

// True when the two modifier masks agree in each of Ctrl, Alt and Shift (left and right alike;
// other modifiers are ignored).
bool modifiers_agree(std::uint16_t event_mods, std::uint16_t binding_mods);

// A "keybinds.ini" value: an SDL scancode name, else one of the short names ("lctrl", "esc",
// ...); 0 when neither matches.
std::int32_t scancode_from_bind_value(std::string_view value);

// Reads "keybinds.ini" [player1], then "config.ini" [KeyMap] and [Launcher], from `dir`. Missing
// files are skipped. The assist flag and multiplier start from the given defaults.
void load_input_files(const char* dir, bool assist_tools_default, int fast_forward_default, InputBindings& b);

// Assist pad codes: 1..21 = controller button (code - 1); 100..111 = an axis ((code - 100) / 2),
// odd codes held above +15,999, even codes below -15,999; anything else is never held.
struct PadCode {
    enum Kind { none, button, axis } kind = none;
    int index = 0;
    bool positive = false;
};
PadCode decode_pad_code(int code);
bool pad_axis_held(const PadCode& code, int axis_value);

// Rewind repeat: one step at the press, then one every 500 ms while held.
struct RewindRepeat {
    bool held = false;
    std::uint32_t next_tick = 0;
    bool step(bool down, std::uint32_t now_ms);
};

}  // namespace halvex::host_detail
