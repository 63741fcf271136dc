// Binding captures through the event dispatcher, with synthetic SDL events
// and SDL's virtual game controllers (no window, no hardware). What a
// capture stores is read back from the binding files and the model's labels.

#include "launcher_ui/input/dispatch_event.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/facade/binds_facade.h"
#include "launcher/model/model_api.h"
#include "launcher_ui/frame/ui_state.h"
#include "support/scratch_folder.h"

using namespace halvex::launcher_ui;
using halvex::test::ScratchDir;

namespace {

// Builds SDL events by hand, passes them one at a time to dispatch_event and checks what an open
// capture in the model did with them. The Dispatch fixture gives a test a zeroed model and two
// binding files in a scratch folder, so a result can be read both from the labels and from what
// was written. PadDispatch adds two virtual controllers for captures that depend on a pad being
// present or held. There the held state is set with hold and the event is sent separately, since
// the tests do not read SDL's own queue.
SDL_Event key(SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    return e;
}

// The pad is named by its instance id, not by its device index. Tests without virtual controllers
// pass 3, an id for which nothing was plugged in.
SDL_Event pad_button(SDL_JoystickID which, int button, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = which;
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// The value is narrowed to SDL's signed 16 bits, so it has to stay within -32768..32767 or it
// would change sign on the way.
SDL_Event pad_axis(SDL_JoystickID which, int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

SDL_Event mouse_down(int button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = SDL_PRESSED;
    e.button.x = 10;
    e.button.y = 10;
    return e;
}

SDL_Event mouse_motion() {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 30;
    e.motion.y = 40;
    return e;
}

// The members are destroyed in reverse order: cwd goes before dir, while the scratch folder object
// still exists.
class Dispatch : public ::testing::Test {
protected:
    ScratchDir dir;
    halvex::test::CwdGuard cwd;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    LauncherPlatform platform{};

    void SetUp() override {
        std::filesystem::current_path(dir.path());
        // Clears every flag, label and callback pointer before use_profile writes to the model;
        // the other way round would wipe the loaded bindings. This works only while LauncherModel
        // stays trivially copyable, so a std::string member would break it.
        std::memset(model.get(), 0, sizeof *model);
        platform.mouse_scale = 1.0f;
        use_profile(&kSystemProfileGba, 1);
    }
    // The two path buffers are global and outlive the fixture. They are emptied so that a later
    // test does not start with paths into this test's folder.
    void TearDown() override {
        g_launcher_config_path[0] = '\0';
        g_launcher_keybinds_path[0] = '\0';
    }
    // The profile and player count are set before the load, so the bindings are read for the right
    // system. SetUp has already done this for the GBA; a PlayStation test calls it a second time
    // on the same two files.
    void use_profile(const SystemProfile* profile, int players) {
        model->profile = profile;
        model->player_count = players;
        launcher_binds_load(model.get(), dir.file("config.ini").c_str(), dir.file("keybinds.ini").c_str());
    }
    void send(const SDL_Event& e) { dispatch_event(&platform, model.get(), e); }
    std::string config() const { return dir.read("config.ini"); }
};

// One hotkey goes through four captures in a row, each starting from what the last one stored:
// Ctrl+F5, then Escape, then None, then Backspace. The Escape step compares against the file from
// the first step, so the order matters.
TEST_F(Dispatch, HotkeyCaptureTakesTheChordAfterItsModifiers) {
    launcher_model_begin_hk_capture(model.get(), 0);
    // As in SDL's own events, the press of a modifier already carries its own bit in the modifier
    // state.
    send(key(SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
    EXPECT_EQ(model->hk_capture_active, 1) << "Ctrl alone keeps the capture going";
    send(key(SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL));
    EXPECT_EQ(model->hk_capture_active, 0);
    EXPECT_NE(config().find("Fullscreen = Ctrl+F5"), std::string::npos) << config();
    EXPECT_STREQ(model->hotkey_label[0], "Ctrl+F5");

    // Escape keeps the old binding.
    const std::string before = config();
    launcher_model_begin_hk_capture(model.get(), 0);
    send(mouse_down(1));
    send(pad_button(3, SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(model->hk_capture_active, 1) << "only keys count";
    send(key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(model->hk_capture_active, 0);
    EXPECT_EQ(config(), before);
    EXPECT_STREQ(model->hotkey_label[0], "Ctrl+F5");

    // Backspace unbinds; a repeated Backspace is a key like any other.
    launcher_model_begin_hk_capture(model.get(), 0);
    send(key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE));
    EXPECT_NE(config().find("Fullscreen = None"), std::string::npos) << config();
    EXPECT_STREQ(model->hotkey_label[0], "(unbound)");
    launcher_model_begin_hk_capture(model.get(), 0);
    // Only the repeat flag differs from the Backspace sent just above, yet the stored value is the
    // key itself and not None.
    send(key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, true));
    EXPECT_NE(config().find("Fullscreen = Backspace"), std::string::npos) << config();
}

TEST_F(Dispatch, KeyboardCaptureIgnoresPadsAndTheMouse) {
    launcher_model_begin_capture(model.get(), 4);
    ASSERT_EQ(model->capture_active, 1);
    // A copy, so that a label rewritten in place would show up in the comparison below.
    const std::string label = model->key_label[0][4];
    send(pad_button(3, SDL_CONTROLLER_BUTTON_A));
    // 30000 is far beyond a resting stick, so the event is ignored because of its kind and not
    // because the push is too small.
    send(pad_axis(3, SDL_CONTROLLER_AXIS_LEFTX, 30000));
    send(mouse_motion());
    send(mouse_down(1));  // one keyboard slot: the mouse is not captured
    EXPECT_EQ(model->capture_active, 1);
    EXPECT_EQ(std::string(model->key_label[0][4]), label);
    send(key(SDLK_x, SDL_SCANCODE_X));
    EXPECT_EQ(model->capture_active, 0);
    EXPECT_STREQ(model->key_label[0][4], "X");
    EXPECT_NE(dir.read("keybinds.ini").find("X"), std::string::npos);

    launcher_model_begin_capture(model.get(), 4);
    send(key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE));
    EXPECT_EQ(model->capture_active, 0);
    EXPECT_STRNE(model->key_label[0][4], "X");
}

TEST_F(Dispatch, QuitAndPadNavigationWithoutACapture) {
    // The flag is global and keeps its value between tests, so it is set before each half of the
    // test.
    s_pad_nav_armed = false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    send(quit);
    EXPECT_EQ(platform.quit_requested, 1);
    // Even a stick pushed this far leaves navigation unarmed; the button press that follows arms
    // it.
    send(pad_axis(3, 0, 30000));
    EXPECT_FALSE(s_pad_nav_armed);
    send(pad_button(3, SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(s_pad_nav_armed);
    // While a capture is open a pad button does not arm navigation.
    s_pad_nav_armed = false;
    launcher_model_begin_capture(model.get(), 0);
    send(pad_button(3, SDL_CONTROLLER_BUTTON_A));
    EXPECT_FALSE(s_pad_nav_armed);
}

// A key that is still held sends repeats. If they counted, holding W for one input would also fill
// the next inputs of the sequence.
TEST_F(Dispatch, MapAllSkipsKeyRepeats) {
    use_profile(&kSystemProfilePsx, 2);
    model->settings.player_source[0] = 1;
    launcher_model_begin_map_all(model.get());
    ASSERT_EQ(model->map_all_active, 1);
    const int first = model->capture_button;
    send(key(SDLK_w, SDL_SCANCODE_W, KMOD_NONE, true));
    EXPECT_EQ(model->capture_button, first);
    send(key(SDLK_w, SDL_SCANCODE_W));
    EXPECT_EQ(model->map_all_active, 1);
    EXPECT_NE(model->capture_button, first) << "the sequence moved on";
    // Escape gives up the whole sequence and not just the current input, so both flags must drop.
    send(key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(model->capture_active, 0);
    EXPECT_EQ(model->map_all_active, 0);
}

TEST_F(Dispatch, MouseButtonsBindToASecondSlot) {
    use_profile(&kSystemProfilePsx, 2);
    model->settings.player_source[0] = 1;
    launcher_model_begin_capture_slot(model.get(), 5, 1);
    // Without this flag the mouse checks below would prove nothing. A capture for a single
    // keyboard slot leaves the mouse alone, as KeyboardCaptureIgnoresPadsAndTheMouse shows.
    ASSERT_EQ(model->capture_mouse_ok, 1);
    send(mouse_down(6));  // not a button 1..5
    EXPECT_EQ(model->capture_active, 1);
    send(mouse_down(SDL_BUTTON_RIGHT));
    EXPECT_EQ(model->capture_active, 0);
    EXPECT_NE(std::string(model->key_label_alt[0][5]), "");
}

// SDL's virtual controllers: standard mapping, 21 buttons, 6 axes.
class PadDispatch : public Dispatch {
protected:
    void SetUp() override {
        Dispatch::SetUp();
        // SDL can drop controller input while no window of the program has the focus; the hint
        // keeps it coming.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // A real joystick would shift device indexes and instance ids, and the count of two pads
        // below would no longer hold.
        if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "real joysticks are connected";
        // Instance ids count from 0, which the model reads as "no pad":
        // the pad under test is the second one plugged in.
        plug();
        pad_ = plug();
        // The tests rely on the plug order in g_pads: entry 0 is the other controller and entry 1
        // is pad_.
        g_pad_count = launcher_input_poll(g_pads, LAUNCHER_MAX_OPEN_GAMEPADS, 0);
        ASSERT_EQ(g_pad_count, 2);
    }
    void TearDown() override {
        launcher_input_shutdown();
        g_pad_count = 0;
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        Dispatch::TearDown();
    }
    // Returns the instance id because a device index can shift when another pad is detached. The
    // check is an EXPECT, as gtest's ASSERT macros need a function that returns void.
    SDL_JoystickID plug() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        return SDL_JoystickGetDeviceInstanceID(index);
    }
    // Changes what SDL reports as held, without telling the dispatcher. SDL applies a virtual
    // button only at the next update, hence the second call. The lookup by instance id finds
    // opened joysticks only, so this works after the poll in SetUp.
    void hold(int button, bool down) {
        SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(pad_), button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    // Entry 1 is the last of two assist bindings, so the count has to be set before the capture
    // begins. A failed ASSERT leaves only this helper and not the test that called it.
    void assist_capture() {
        model->assist_controls_offered = 1;
        model->assist_binding_count = 2;
        launcher_model_begin_assist_capture(model.get(), 1, true);
        ASSERT_EQ(model->capture_active, 1);
    }
    SDL_JoystickID pad_ = 0;
};

// Three number ranges share assist_pad. A single button is stored as 1 plus its number, so Y (3)
// gives 4. A chord is 1000 plus a bit for each button: select (4) with A (0) gives 1000 + 16 + 1 =
// 1017. A stick or trigger direction starts at 100.
TEST_F(PadDispatch, AssistChordSelectAndSticks) {
    assist_capture();
    hold(SDL_CONTROLLER_BUTTON_BACK, true);
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_BACK));
    EXPECT_EQ(model->capture_active, 1) << "\"select\" alone is not taken";
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(model->capture_active, 0);
    EXPECT_EQ(model->settings.assist_pad[1],
              1000 + (1 << SDL_CONTROLLER_BUTTON_BACK) + (1 << SDL_CONTROLLER_BUTTON_A));
    // Select must be up again, or the next capture could take Y as part of a chord.
    hold(SDL_CONTROLLER_BUTTON_BACK, false);

    assist_capture();
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_Y));
    EXPECT_EQ(model->settings.assist_pad[1], 1 + SDL_CONTROLLER_BUTTON_Y);

    struct AxisCase {
        int axis;
        int value;
        int code;  // 0: nothing taken
    };
    // A push counts from 20000 in either direction; 19999 is still ignored. The codes fit 100 + 2
    // * axis, plus 1 for the positive side: axis 5 pushed to 32767 gives 100 + 10 + 1 = 111, and
    // axis 2 at -20000 gives 104.
    const AxisCase cases[] = {
        {0, 19999, 0}, {0, -19999, 0}, {0, 20000, 101}, {1, -25000, 102}, {5, 32767, 111}, {2, -20000, 104},
    };
    for (const AxisCase& c : cases) {
        assist_capture();
        // No code in the table equals -7, so finding it afterwards proves that nothing was stored.
        model->settings.assist_pad[1] = -7;
        send(pad_axis(pad_, c.axis, c.value));
        if (c.code == 0) {
            EXPECT_EQ(model->capture_active, 1) << c.value;
            EXPECT_EQ(model->settings.assist_pad[1], -7);
        } else {
            EXPECT_EQ(model->capture_active, 0);
            EXPECT_EQ(model->settings.assist_pad[1], c.code) << c.axis << " " << c.value;
        }
        // The two cases below the threshold leave their capture open; it must be closed before the
        // next round begins one.
        launcher_model_cancel_capture(model.get());
    }
}

TEST_F(PadDispatch, PlayStationPadCaptureWithoutAPadWaits) {
    use_profile(&kSystemProfilePsx, 2);
    model->settings.player_source[0] = 1;
    launcher_model_begin_pad_capture(model.get(), 6);
    ASSERT_EQ(model->capture_active, 1);
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_A));
    // Input 6 takes a trigger once a pad is assigned, as PlayStationPadCaptureRules shows, so only
    // the missing assignment can hold this one back.
    send(pad_axis(pad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000));
    EXPECT_EQ(model->capture_active, 1) << "no pad is assigned to the player";
    send(key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(model->capture_active, 0);
}

TEST_F(PadDispatch, PlayStationPadCaptureRules) {
    use_profile(&kSystemProfilePsx, 2);
    launcher_model_set_source(model.get(), 0, 2, pad_, "Pad", g_pads[1].guid);
    ASSERT_EQ(model->pad_instance[0], pad_);

    // Input 0 (up) takes only D-pad up; another controller is not heard.
    launcher_model_begin_pad_capture(model.get(), 0);
    // One event has the right controller and the wrong button, the next has the right button on
    // the wrong controller. Each alone must leave the capture open.
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_A));
    send(pad_button(g_pads[0].instance_id, SDL_CONTROLLER_BUTTON_DPAD_UP));
    EXPECT_EQ(model->capture_active, 1);
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_DPAD_UP));
    EXPECT_EQ(model->capture_active, 0);
    EXPECT_NE(std::string(model->pad_label[0][0]), "");

    // Input 6 refuses the D-pad and sticks, takes a trigger.
    launcher_model_begin_pad_capture(model.get(), 6);
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    send(pad_axis(pad_, SDL_CONTROLLER_AXIS_LEFTX, 30000));
    EXPECT_EQ(model->capture_active, 1);
    send(pad_axis(pad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000));
    EXPECT_EQ(model->capture_active, 0);

    // Input 16 (a stick direction) takes a stick.
    launcher_model_begin_pad_capture(model.get(), 16);
    send(pad_axis(pad_, SDL_CONTROLLER_AXIS_LEFTY, -30000));
    EXPECT_EQ(model->capture_active, 0);

    // Waiting for release: events only end the wait once the pad rests.
    launcher_model_begin_pad_capture(model.get(), 7);
    // Set by hand after the capture has begun, so that it starts out waiting whatever the pad is
    // doing.
    model->capture_wait_release = 1;
    hold(SDL_CONTROLLER_BUTTON_X, true);
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_X));
    EXPECT_EQ(model->capture_wait_release, 1);
    EXPECT_EQ(model->capture_active, 1);
    hold(SDL_CONTROLLER_BUTTON_X, false);
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_X, false));
    EXPECT_EQ(model->capture_wait_release, 0);
    EXPECT_EQ(model->capture_active, 1) << "the release binds nothing";
    // The same button that was refused during the wait is now accepted, because the release in
    // between ended the wait.
    send(pad_button(pad_, SDL_CONTROLLER_BUTTON_X));
    EXPECT_EQ(model->capture_active, 0);
}

// No event is sent here: poll_psx_dpad has to find the direction in the pad's held state alone.
TEST_F(PadDispatch, DpadPollCatchesHeldDirections) {
    use_profile(&kSystemProfilePsx, 2);
    launcher_model_set_source(model.get(), 0, 2, pad_, "Pad", g_pads[1].guid);
    launcher_model_begin_pad_capture(model.get(), 2);  // left
    hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    poll_psx_dpad(model.get());
    EXPECT_EQ(model->capture_active, 1) << "input 2 expects left";
    // Right is let go first, so left is the only direction held at the second poll.
    hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    poll_psx_dpad(model.get());
    EXPECT_EQ(model->capture_active, 0);
    hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
}

}  // namespace
