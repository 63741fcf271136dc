// The input pump against real X key presses (XTEST) and queued SDL events.

#include <SDL.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "window/window_fixture.h"

using halvex::PumpResult;
using halvex::testing::TempDir;
using halvex::testing::WindowTest;

namespace {

// Drives the window's input pump and checks the PumpResult it returns. The fixture opens a focused
// window at scale 1 and discards its start-up events, so a test begins with an empty queue. Input
// then arrives in two ways: key() presses real keys through the X server, which sets the held
// state behind keyinput and turbo, while push_key() and SDL_PushEvent() queue events that show up
// as one-shot fields such as quit, save_slot or toggle_pause. A pump consumes what was queued, so
// fields belonging to one event must be read from the same result.
class PumpTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(window.open(1, 0, 0, "input", nullptr, false, false, false, false));
        ASSERT_TRUE(focus());
        window.pump();  // drop the focus and exposure events
    }
};

}  // namespace

TEST_F(PumpTest, NothingHeldGivesTheIdleWord) {
    const PumpResult r = window.pump();
    // KEYINPUT is active low: ten keys, one bit each, 1 meaning released, so no key held reads as
    // ten ones.
    EXPECT_EQ(r.keyinput, 0x3FF);
    EXPECT_EQ(r.quit, 0);
    EXPECT_EQ(r.save_slot, 0);
    EXPECT_EQ(r.load_slot, 0);
    EXPECT_EQ(r.turbo, 0);
    EXPECT_EQ(r.rewind_step, 0);
    EXPECT_EQ(r.mouse_drag, 0);
    EXPECT_EQ(r.gyro_z, 0.0f);
}

TEST_F(PumpTest, HeldKeysClearTheirKeypadBits) {
    ASSERT_TRUE(key(XK_x, SDL_SCANCODE_X, true));
    ASSERT_TRUE(key(XK_Down, SDL_SCANCODE_DOWN, true));
    // X drives A (bit 0) and Down is bit 7, so 0x3FF - 0x01 - 0x80 = 0x37E.
    EXPECT_EQ(window.pump().keyinput, 0x37E);
    EXPECT_EQ(window.pump().keyinput, 0x37E);  // level, not edge
    ASSERT_TRUE(key(XK_x, SDL_SCANCODE_X, false));
    // Bit 0 is set again while Down, still held, keeps bit 7 clear.
    EXPECT_EQ(window.pump().keyinput, 0x37F);
}

TEST_F(PumpTest, TurboIsHeldWhileTabIsDownAndRewindRepeats) {
    ASSERT_TRUE(key(XK_Tab, SDL_SCANCODE_TAB, true));
    EXPECT_EQ(window.pump().turbo, 1);
    EXPECT_EQ(window.pump().turbo, 1);
    // Shift disagrees with the binding's modifiers.
    ASSERT_TRUE(key(XK_Shift_L, SDL_SCANCODE_LSHIFT, true));
    // Tab is still down here, so turbo depends on the modifiers at the time of the pump and not
    // just on the press.
    EXPECT_EQ(window.pump().turbo, 0);
    ASSERT_TRUE(key(XK_Shift_L, SDL_SCANCODE_LSHIFT, false));
    ASSERT_TRUE(key(XK_Tab, SDL_SCANCODE_TAB, false));
    EXPECT_EQ(window.pump().turbo, 0);
    // The fast-forward key (digit 2) is turbo too; the rewind key (digit 1) steps at the press.
    ASSERT_TRUE(key(XK_2, SDL_SCANCODE_2, true));
    ASSERT_TRUE(key(XK_1, SDL_SCANCODE_1, true));
    // Kept in a variable because both fields must come from one pump; a second call would already
    // have lost the rewind step.
    const PumpResult first = window.pump();
    EXPECT_EQ(first.turbo, 1);
    EXPECT_EQ(first.rewind_step, 1);
    // Digit 1 is still held, yet the pump straight after the press adds no further step.
    EXPECT_EQ(window.pump().rewind_step, 0);
}

TEST_F(PumpTest, SlotKeysQuitAndHotkeys) {
    struct Case {
        const char* what;
        SDL_Keycode key;
        std::uint16_t mods;
        bool repeat;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*check)(const PumpResult&);
    };
    const Case cases[] = {
        {"Shift+F3 saves slot 3", SDLK_F3, KMOD_LSHIFT, false,
         [](const PumpResult& r) {
             EXPECT_EQ(r.save_slot, 3);
             EXPECT_EQ(r.load_slot, 0);
         }},
        {"F3 loads slot 3", SDLK_F3, 0, false,
         [](const PumpResult& r) {
             EXPECT_EQ(r.load_slot, 3);
             EXPECT_EQ(r.save_slot, 0);
         }},
        {"Escape quits", SDLK_ESCAPE, 0, false, [](const PumpResult& r) { EXPECT_EQ(r.quit, 1); }},
        {"left Shift+P pauses", SDLK_p, KMOD_LSHIFT, false,
         [](const PumpResult& r) { EXPECT_EQ(r.toggle_pause, 1); }},
        {"right Shift+P pauses", SDLK_p, KMOD_RSHIFT | KMOD_NUM, false,
         [](const PumpResult& r) { EXPECT_EQ(r.toggle_pause, 1); }},
        {"P alone does not", SDLK_p, 0, false, [](const PumpResult& r) { EXPECT_EQ(r.toggle_pause, 0); }},
        {"Ctrl+Shift+P does not", SDLK_p, KMOD_LCTRL | KMOD_LSHIFT, false,
         [](const PumpResult& r) { EXPECT_EQ(r.toggle_pause, 0); }},
        {"a repeat is ignored", SDLK_p, KMOD_LSHIFT, true,
         [](const PumpResult& r) { EXPECT_EQ(r.toggle_pause, 0); }},
        {"Alt+Return toggles fullscreen", SDLK_RETURN, KMOD_RALT, false,
         [](const PumpResult& r) { EXPECT_EQ(r.toggle_fullscreen, 1); }},
        {"F toggles the perf readout", SDLK_f, 0, false,
         [](const PumpResult& r) { EXPECT_EQ(r.toggle_perf, 1); }},
        {"a Turbo key-down alone sets nothing", SDLK_TAB, 0, false,
         [](const PumpResult& r) { EXPECT_EQ(r.turbo, 0); }},
    };
    for (const Case& c : cases) {
        // A queued key-down does not change SDL's held-key state, which is why the Tab case
        // expects turbo to stay 0.
        push_key(c.key, c.mods, c.repeat);
        // Must precede the check: a failure inside a lambda would otherwise not say which case it
        // belongs to.
        SCOPED_TRACE(c.what);
        c.check(window.pump());
    }
    // Both slot fields in one pump.
    push_key(SDLK_F3, KMOD_LSHIFT);
    // One pump drains both events, and save and load have separate fields, so the second does not
    // overwrite the first.
    push_key(SDLK_F3, 0);
    const PumpResult both = window.pump();
    EXPECT_EQ(both.save_slot, 3);
    EXPECT_EQ(both.load_slot, 3);
}

TEST_F(PumpTest, KeyBindingFilesReachThePump) {
    TempDir dir("pump");
    dir.write("keybinds.ini", "[PLAYER1]\nA = lctrl\nb =\n");
    dir.write(
        "config.ini",
        "[KeyMap]\nVolumeUp = Escape\nVolumeDown = F5\nWindowBigger = Shift+F11\nWindowSmaller = Shift+F11\n"
        "[Launcher]\nassist_tools = 0\nassist_fast_forward_multiplier = 6\n");
    // Reads the files, so they are written first. The results false and 6 differ from the true and
    // 4 passed here, which shows that config.ini supplied them.
    window.load_input_config(dir.path().c_str(), true, 4);
    EXPECT_FALSE(window.assist_tools_enabled());
    EXPECT_EQ(window.fast_forward_multiplier(), 6);

    ASSERT_TRUE(key(XK_Control_L, SDL_SCANCODE_LCTRL, true));
    ASSERT_TRUE(key(XK_z, SDL_SCANCODE_Z, true));  // Z no longer drives B
    // Left Ctrl clears bit 0 (A); the empty "b =" line leaves bit 1 set although Z is held, giving
    // 0x3FE.
    EXPECT_EQ(window.pump().keyinput, 0x3FE);

    // A hotkey bound to Escape never fires (Escape quits); one bound to F5 neither (F5 loads).
    push_key(SDLK_ESCAPE, 0);
    PumpResult r = window.pump();
    EXPECT_EQ(r.quit, 1);
    EXPECT_EQ(r.volume_up, 0);
    push_key(SDLK_F5, 0);
    r = window.pump();
    EXPECT_EQ(r.load_slot, 5);
    EXPECT_EQ(r.volume_down, 0);
    // Two hotkeys on one key both fire.
    push_key(SDLK_F11, KMOD_LSHIFT);
    r = window.pump();
    EXPECT_EQ(r.window_bigger, 1);
    EXPECT_EQ(r.window_smaller, 1);
}

TEST_F(PumpTest, WindowCloseAndQuitEvents) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    // SDL window IDs start at 1, so the zeroed field would name no window.
    e.window.windowID = SDL_GetWindowID(backend().window);
    SDL_PushEvent(&e);
    EXPECT_EQ(window.pump().quit, 1);
    // Quit is not latched: one close event is reported by one pump.
    EXPECT_EQ(window.pump().quit, 0);
    e = SDL_Event{};
    e.type = SDL_APP_TERMINATING;
    SDL_PushEvent(&e);
    const PumpResult r = window.pump();
    EXPECT_EQ(r.quit, 1);
    EXPECT_EQ(r.terminating, 1);
    e = SDL_Event{};
    e.type = SDL_APP_WILLENTERBACKGROUND;
    SDL_PushEvent(&e);
    // Two notices before a single pump still give 1: background is a flag, not a count.
    SDL_PushEvent(&e);
    EXPECT_EQ(window.pump().background, 1);
    SDL_PushEvent(&e);
    EXPECT_EQ(window.pump().background, 0);  // reported once until resumed
    halvex::host_request_settings_menu();
    EXPECT_EQ(window.pump().quit, 0);
}
