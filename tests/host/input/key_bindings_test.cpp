/*
 * Turns the text of binding files into key, hotkey and pad settings and checks the outcome. The
 * file cases start from a set of defaults, write keybinds.ini or config.ini into a scratch folder,
 * run load_input_files over it and inspect what changed, so a setting that no line mentions must
 * still hold its default. The other tests call the key name, hotkey, modifier, pad code and rewind
 * repeat helpers directly, with no files involved.
 */
#include "host/input/key_bindings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

using namespace halvex::host_detail;
using halvex::HotkeyBinding;
using halvex::testing::TempDir;

namespace {
// Returns a fresh set by value, so overrides loaded for one case cannot leak into the next.
InputBindings defaults() {
    InputBindings b;
    set_default_bindings(b);
    return b;
}
}  // namespace

TEST(KeyBindings, Defaults) {
    const InputBindings b = defaults();
    // SDL scancodes in kBindKeys order. The file cases below show the slots by index: 0 is a, 1 b,
    // 2 select, 3 start, 5 left, 6 up, 8 r and 9 l.
    const int keys[] = {27, 29, 229, 40, 79, 80, 82, 81, 25, 6};
    for (int i = 0; i < kGuestKeyCount; ++i) EXPECT_EQ(b.key_scancodes[i], keys[i]) << kBindKeys[i];
    EXPECT_EQ(b.hotkeys[kHotkeyFullscreen], (HotkeyBinding{SDLK_RETURN, KMOD_ALT}));
    EXPECT_EQ(b.hotkeys[kHotkeyPause], (HotkeyBinding{SDLK_p, KMOD_SHIFT}));
    EXPECT_EQ(b.hotkeys[kHotkeyTurbo], (HotkeyBinding{SDLK_TAB, 0}));
    EXPECT_EQ(b.hotkeys[kHotkeyDisplayPerf], (HotkeyBinding{SDLK_f, 0}));
    // Volume up starts unbound, and an empty HotkeyBinding is how that is expressed.
    EXPECT_EQ(b.hotkeys[kHotkeyVolumeUp], HotkeyBinding{});
    EXPECT_EQ(b.rewind_key, 30);
    EXPECT_EQ(b.fast_key, 31);
    EXPECT_EQ(b.rewind_pad, 109);
    EXPECT_EQ(b.fast_pad, 111);
}

TEST(KeyBindings, HotkeyText) {
    // Modifier prefixes are combined as bits, so their order and repeats do not matter:
    // Shift+Ctrl+Shift+F4 equals Ctrl+Shift+F4.
    const std::pair<const char*, HotkeyBinding> cases[] = {
        {"", {}},
        {"Alt+Return", {SDLK_RETURN, KMOD_ALT}},
        {"Ctrl+Shift+Alt+Q", {SDLK_q, KMOD_CTRL | KMOD_SHIFT | KMOD_ALT}},
        {"Shift+Ctrl+Shift+F4", {SDLK_F4, KMOD_CTRL | KMOD_SHIFT}},
        {"ctrl+P", {}},          // prefixes are case-sensitive; "ctrl+P" is no key name
        {"Ctrl+NoSuchKey", {}},  // unknown key drops the modifiers too
        {"Alt+", {}},
        {"Tab", {SDLK_TAB, 0}},
    };
    for (const auto& [text, expect] : cases) EXPECT_EQ(parse_hotkey(text), expect) << '"' << text << '"';
}

TEST(KeyBindings, ModifierClassesAgree) {
    EXPECT_TRUE(modifiers_agree(KMOD_LSHIFT, KMOD_SHIFT));
    EXPECT_TRUE(modifiers_agree(KMOD_RSHIFT, KMOD_SHIFT));
    EXPECT_FALSE(modifiers_agree(0, KMOD_SHIFT));
    // A held modifier the binding does not ask for spoils the match, so Ctrl+Shift+P does not
    // count as Shift+P.
    EXPECT_FALSE(modifiers_agree(KMOD_LCTRL | KMOD_LSHIFT, KMOD_SHIFT));
    // Num Lock, Caps Lock and the GUI keys are left out of the comparison; otherwise a lock left
    // on would disable every hotkey.
    EXPECT_TRUE(modifiers_agree(KMOD_LSHIFT | KMOD_NUM | KMOD_CAPS | KMOD_GUI, KMOD_SHIFT));
}

// One table over the three files' sections: each row is file text and what it must leave.
TEST(KeyBindings, BindingFiles) {
    struct Case {
        const char* what;
        std::string keybinds;  // empty = no file
        // A null pointer means that no config.ini is written.
        const char* config;
        void (*check)(const InputBindings&);
    };
    const Case cases[] = {
        {"section name any case, spaced line, empty value, unknown name",
         "# comment\n[PLAYER1]\n  A = lctrl  \r\nb =\nstart = Foo\nselect=Space\n; x\n", nullptr,
         [](const InputBindings& b) {
             // 224 is left Ctrl: the alias lctrl is accepted, and the blanks and the carriage
             // return around it are dropped.
             EXPECT_EQ(b.key_scancodes[0], 224);
             EXPECT_EQ(b.key_scancodes[1], 0);
             // An unknown key name clears the binding just as an empty value does; it does not
             // fall back to the default Return.
             EXPECT_EQ(b.key_scancodes[3], 0);
             EXPECT_EQ(b.key_scancodes[2], SDL_SCANCODE_SPACE);
             EXPECT_EQ(b.key_scancodes[4], SDL_SCANCODE_RIGHT);  // untouched default
         }},
        {"other sections and lines without '=' are ignored",
         "[player2]\na = lctrl\n[player1\nUP = w\nDOWN\nleft = Left Ctrl\n", nullptr,
         [](const InputBindings& b) {
             EXPECT_EQ(b.key_scancodes[0], SDL_SCANCODE_X);
             EXPECT_EQ(b.key_scancodes[6], SDL_SCANCODE_W);  // "[player1" without ']' still selects
             // DOWN has no '=', so the line is skipped and the default stays, unlike "b =", which
             // clears its key.
             EXPECT_EQ(b.key_scancodes[7], SDL_SCANCODE_DOWN);
             EXPECT_EQ(b.key_scancodes[5], SDL_SCANCODE_LCTRL);
         }},
        // 511 bytes in, a reader that splits long lines would see a line "r = space".
        {"an overlong line stays one line", "[player1]\nl = " + std::string(507, 'x') + "r = space\n",
         nullptr,
         [](const InputBindings& b) {
             // Slot 8 is r and would have become Space had the line been split. Slot 9 is l, whose
             // long value names no key and therefore clears it.
             EXPECT_EQ(b.key_scancodes[8], SDL_SCANCODE_V);
             EXPECT_EQ(b.key_scancodes[9], 0);
         }},
        {"hotkeys from [KeyMap]", "",
         "[keymap]\npause = Ctrl+Shift+Alt+Q\nTURBO = ctrl+P\nVolumeUp = Shift+F4\nFullscreen =\n",
         [](const InputBindings& b) {
             EXPECT_EQ(b.hotkeys[kHotkeyPause], (HotkeyBinding{SDLK_q, KMOD_CTRL | KMOD_SHIFT | KMOD_ALT}));
             // The setting name TURBO matches in any case but the prefix ctrl does not, so the
             // failed parse replaces the default Tab with no hotkey.
             EXPECT_EQ(b.hotkeys[kHotkeyTurbo], HotkeyBinding{});
             EXPECT_EQ(b.hotkeys[kHotkeyVolumeUp], (HotkeyBinding{SDLK_F4, KMOD_SHIFT}));
             EXPECT_EQ(b.hotkeys[kHotkeyFullscreen], HotkeyBinding{});
             EXPECT_EQ(b.hotkeys[kHotkeyDisplayPerf], (HotkeyBinding{SDLK_f, 0}));
         }},
        {"Pause = ctrl+P unbinds", "", "[KeyMap]\nPause = ctrl+P\n",
         [](const InputBindings& b) { EXPECT_EQ(b.hotkeys[kHotkeyPause], HotkeyBinding{}); }},
        {"assist settings, clamped multiplier, C integer reading", "",
         "[Launcher]\nassist_tools = 0\nASSIST_FAST_FORWARD_MULTIPLIER = 1\nassist_rewind_key = 44abc\n"
         "assist_fast_key = x\nassist_rewind_pad = -7\nassist_fast_pad = 99999999999\n",
         [](const InputBindings& b) {
             EXPECT_FALSE(b.assist_tools);
             // 1 is raised to the lower limit of 2; a later row shows 99 being lowered to 10.
             EXPECT_EQ(b.fast_forward_multiplier, 2);
             // Numbers are read from their leading digits: 44abc gives 44, x gives 0, a minus sign
             // is kept, and a value too large for an int stops at 2147483647.
             EXPECT_EQ(b.rewind_key, 44);
             EXPECT_EQ(b.fast_key, 0);
             EXPECT_EQ(b.rewind_pad, -7);
             EXPECT_EQ(b.fast_pad, 2147483647);
         }},
        {"multiplier above 10", "", "[Launcher]\nassist_fast_forward_multiplier = 99\n",
         [](const InputBindings& b) { EXPECT_EQ(b.fast_forward_multiplier, 10); }},
    };
    for (const Case& c : cases) {
        TempDir dir("binds");
        if (!c.keybinds.empty()) dir.write("keybinds.ini", c.keybinds);
        if (c.config) dir.write("config.ini", c.config);
        InputBindings b = defaults();
        // The arguments true and 4 are starting values that the [Launcher] section may override,
        // as assist_tools = 0 does.
        load_input_files(dir.path().c_str(), true, 4, b);
        SCOPED_TRACE(c.what);
        c.check(b);
    }
}

TEST(KeyBindings, MissingFilesKeepDefaultsAndApplyArguments) {
    TempDir dir("nofiles");
    InputBindings b = defaults();
    load_input_files(dir.path().c_str(), false, 12, b);
    EXPECT_FALSE(b.assist_tools);
    // The argument 12 passes through the same upper limit as a value from the file.
    EXPECT_EQ(b.fast_forward_multiplier, 10);
    EXPECT_EQ(b.key_scancodes[0], SDL_SCANCODE_X);
    EXPECT_EQ(scancode_from_bind_value("ESC"), 41);
    EXPECT_EQ(scancode_from_bind_value("backslash"), 49);
    EXPECT_EQ(scancode_from_bind_value(""), 0);
}

TEST(KeyBindings, PadCodes) {
    struct Case {
        int code;
        int axis_value;
        bool held;
    };
    // An axis code carries a direction: odd codes need a positive value, even ones a negative. The
    // threshold of 16000 is inclusive, so 15999 is not held, and code 100 ignores a push to
    // +20000.
    const Case axis_cases[] = {
        {103, 16000, true}, {103, 15999, false}, {102, -16000, true}, {102, -15999, false},
        {109, 32767, true}, {111, 20000, true},  {110, -20000, true}, {100, 20000, false},
    };
    for (const Case& c : axis_cases) {
        const PadCode p = decode_pad_code(c.code);
        EXPECT_EQ(p.kind, PadCode::axis) << c.code;
        EXPECT_EQ(pad_axis_held(p, c.axis_value), c.held) << c.code << " @ " << c.axis_value;
    }
    EXPECT_EQ(decode_pad_code(103).index, 1);
    EXPECT_EQ(decode_pad_code(1).kind, PadCode::button);
    // Button codes are one above the button index, which leaves 0 free to mean nothing. Codes 22,
    // 99 and 112 lie just outside the button and axis ranges.
    EXPECT_EQ(decode_pad_code(21).index, 20);
    for (int never : {0, 22, 99, 112, -1}) EXPECT_EQ(decode_pad_code(never).kind, PadCode::none) << never;
}

TEST(KeyBindings, RewindRepeatsEvery500ms) {
    RewindRepeat r;
    std::string steps;
    for (std::uint32_t t = 1000; t <= 2100; t += 16) steps += r.step(true, t) ? 'S' : '.';
    // Steps at 1000, then at the first pumps at or after 1500 and 2000.
    EXPECT_EQ(steps.find('S'), 0u);
    // Pumps come every 16 ms, so the 500 ms mark falls between index 31 (1496) and index 32
    // (1512), and the later one steps.
    EXPECT_EQ(steps.find('S', 1), (1512u - 1000u) / 16u);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 'S'), 3);
    // Letting go ends the repeat, so the next press does not wait for the rest of the 500 ms.
    EXPECT_FALSE(r.step(false, 2116));
    EXPECT_TRUE(r.step(true, 2132));  // pressing again steps at once
    // The repeat tick compares as a signed difference across the 32-bit wrap.
    RewindRepeat w;
    // 0xFFFFFF00 plus 500 wraps to 0xF4. At 0x10 only 272 ms have passed, and at 0xF4 exactly 500.
    EXPECT_TRUE(w.step(true, 0xFFFFFF00u));
    EXPECT_FALSE(w.step(true, 0x00000010u));
    EXPECT_TRUE(w.step(true, 0x000000F4u));
}
