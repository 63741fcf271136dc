// The per-frame input pump: keyboard, controller and on-screen pad into the
// keypad word; hotkeys, state-slot keys and the assist keys; gyroscopes;
// finger and mouse input for the touch layer; controller hot-plug; rumble.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "host/backend.h"
#include "host/input/touch_mapping.h"
#include "host/touch/touch_pad.h"

namespace halvex {

namespace {
std::atomic<bool> g_settings_menu_requested{false};
}  // namespace

void host_request_settings_menu() {
    g_settings_menu_requested.exchange(true);
}

namespace host_detail {

namespace {

// Rotation rates smaller than this in magnitude are treated as rest, so sensor noise does not
// reach the game as slow turning.
constexpr float kDeviceGyroDeadZone = 0.025f;      // rad/s
constexpr float kControllerGyroDeadZone = 0.035f;  // rad/s

// The index is the keypad bit: pump() clears bit i while entry i is held. START sits at index 3,
// so START alone gives 0x3FF with bit 3 cleared, or 0x3F7. Keep the order in step with kBindKeys
// and kDefaultScancodes.
constexpr SDL_GameControllerButton kPadButtons[kGuestKeyCount] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
};

// A handle can outlive its device until the removal event has been handled, so a non-null pointer
// alone is not enough to poll the controller.
bool controller_attached(const Backend& b) {
    return b.controller && SDL_GameControllerGetAttached(b.controller) == SDL_TRUE;
}

// Reads the controller's current state for one assist binding. A null or detached controller and a
// code that decodes to no kind all count as released.
bool assist_pad_down(SDL_GameController* c, int code) {
    if (!c || SDL_GameControllerGetAttached(c) != SDL_TRUE) return false;
    const PadCode p = decode_pad_code(code);
    if (p.kind == PadCode::button)
        return SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(p.index)) != 0;
    if (p.kind == PadCode::axis)
        return pad_axis_held(p, SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(p.index)));
    return false;
}

// The range tests come before the array read because scancodes from config.ini are stored
// unchecked. Zero means unbound, and numkeys is the length SDL reported for the array.
bool scancode_down(const Uint8* keys, int numkeys, int scancode) {
    return scancode > 0 && scancode < 512 && scancode < numkeys && keys[scancode] != 0;
}

// Fills in the parts common to gestures made by the pump itself. Positions keep their defaults,
// and handle_mouse_button overwrites them when the gesture has a place on screen.
Gesture pump_gesture(Backend& b, GestureKind kind, std::uint8_t fingers, std::uint8_t source) {
    Gesture g;
    g.kind = kind;
    g.t_ms = touch_now(b);
    g.fingers = fingers;
    g.source = source;
    return g;
}

void submit_back(Backend& b) {
    if (!b.touch_layer) return;
    b.touch_layer->submit_gesture(pump_gesture(b, GestureKind::back, 1, kTouchSourceFinger));
}

// Lets a mouse stand in for multi-finger taps: middle click becomes a three-finger tap and right
// click a two-finger tap. The left button is left out here.
void handle_mouse_button(Backend& b, const SDL_MouseButtonEvent& e) {
    // Mouse events that SDL synthesizes from touches carry SDL_TOUCH_MOUSEID. They are dropped
    // because the same contact already arrives as a finger event.
    if (!b.mouse_touch_emulation || e.which == SDL_TOUCH_MOUSEID || !b.touch_layer) return;
    Gesture g;
    if (e.button == SDL_BUTTON_MIDDLE)
        g = pump_gesture(b, GestureKind::three_finger_tap, 3, kTouchSourceMouse);
    else if (e.button == SDL_BUTTON_RIGHT)
        g = pump_gesture(b, GestureKind::two_finger_tap, 2, kTouchSourceMouse);
    else
        return;
    // Mouse events use window units while the touch layer works in drawable and view pixels, so
    // the point is converted first. A click has no travel, so start and current positions are
    // equal.
    const TouchPosition at = map_window_point(b, e.x, e.y);
    g.x = g.start_x = at.view_x;
    g.y = g.start_y = at.view_y;
    g.drawable_x = g.start_drawable_x = at.drawable_x;
    g.drawable_y = g.start_drawable_y = at.drawable_y;
    g.start_in_view = at.in_view;
    b.touch_layer->submit_gesture(g);
}

// Turns a fresh key press into one-frame flags in the result. Escape and F1 to F9 return early, so
// a hotkey bound to one of them is not matched in the table below.
void handle_key_down(Backend& b, const SDL_KeyboardEvent& e, PumpResult& r) {
    const SDL_Keycode key = e.keysym.sym;
    const std::uint16_t mods = e.keysym.mod;
    if (key == SDLK_AC_BACK || (key == SDLK_BACKSPACE && b.mouse_touch_emulation)) submit_back(b);
    if (key == SDLK_ESCAPE) {
        r.quit = 1;
        return;
    }
    // The key codes for F1 to F9 are consecutive, so F5 gives slot 5: Shift+F5 saves to it, and
    // plain F5 loads it. If several such keys arrive in one pump, the last one of each sort wins.
    if (key >= SDLK_F1 && key <= SDLK_F9) {
        const int slot = static_cast<int>(key - SDLK_F1) + 1;
        if (mods & KMOD_SHIFT)
            r.save_slot = slot;
        else
            r.load_slot = slot;
        return;
    }
    // Entries follow the order of the Hotkey enum. Turbo is null because it acts while held, which
    // pump() polls from the keyboard state instead of taking from a press.
    std::uint8_t* fields[kHotkeyCount] = {
        &r.toggle_fullscreen, &r.toggle_pause, nullptr,        &r.window_bigger,
        &r.window_smaller,    &r.volume_up,    &r.volume_down, &r.toggle_perf,
        &r.solar_brighter,    &r.solar_dimmer, &r.solar_live,
    };
    // No break on a match: one key combination may be bound to several actions, and each of them
    // fires.
    for (int i = 0; i < kHotkeyCount; ++i) {
        const HotkeyBinding& h = b.bindings.hotkeys[i];
        if (h.key != 0 && h.key == key && modifiers_agree(mods, h.mods) && fields[i]) *fields[i] = 1;
    }
}

// Removal events carry the joystick instance id, not a device index, so it is compared with the id
// stored at opening. Losing some other controller changes nothing; losing the active one falls
// back to the first that opens.
void handle_controller_removed(Backend& b, SDL_JoystickID which) {
    if (!b.controller || which != b.controller_instance) return;
    close_game_controller(b);
    open_first_game_controller(b);
}

void handle_event(Backend& b, const SDL_Event& e, PumpResult& r) {
    switch (e.type) {
        case SDL_QUIT:
            r.quit = 1;
            break;
        case SDL_APP_TERMINATING:
            r.terminating = 1;
            r.quit = 1;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            // SDL can send both background events for one transition. The flag makes only the
            // first of them report it.
            if (!b.suspended) {
                b.suspended = true;
                r.background = 1;
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) r.quit = 1;
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // Here which is a device index, as SDL_GameControllerOpen expects, unlike in the
            // removal event. A controller already in use is kept, and the newcomer is ignored.
            if (!b.controller && e.cdevice.which >= 0 && SDL_IsGameController(e.cdevice.which))
                open_game_controller(b, e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            handle_controller_removed(b, e.cdevice.which);
            break;
        case SDL_KEYDOWN:
            // Auto-repeat is filtered out, so holding a toggle key flips it once.
            if (!e.key.repeat) handle_key_down(b, e.key, r);
            break;
        case SDL_MOUSEBUTTONDOWN:
            handle_mouse_button(b, e.button);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            handle_finger(b, e.tfinger);
            break;
        default:
            break;
    }
}

bool read_sensor_z(SDL_Sensor* s, float& z) {
    float v[3] = {0, 0, 0};
    if (SDL_SensorGetData(s, v, 3) != 0) return false;
    z = v[2];
    return true;
}

// The device gyro is read first and the controller's second, so a successful controller reading
// replaces the device value, even with zero when it lies inside its own dead zone.
void read_gyros(Backend& b, PumpResult& r) {
    float z = 0;
    if (b.device_gyro && read_sensor_z(b.device_gyro, z)) {
        if (std::fabs(z) >= kDeviceGyroDeadZone) {
            r.gyro_z = z;
            // Logged once, at the first movement beyond the dead zone, to avoid a line per frame.
            if (!b.device_gyro_reported) {
                b.device_gyro_reported = true;
                std::fprintf(stderr, "host_window: device gyro input active z=%.3f rad/s\n", z);
                std::fflush(stderr);
            }
        } else {
            r.gyro_z = 0;
        }
    }
    if (b.controller_gyro_on && b.controller) {
        float v[3] = {0, 0, 0};
        if (SDL_GameControllerGetSensorData(b.controller, SDL_SENSOR_GYRO, v, 3) == 0)
            r.gyro_z = std::fabs(v[2]) >= kControllerGyroDeadZone ? v[2] : 0.0f;
    }
}

}  // namespace

// On failure the backend keeps its current fields, which lets open_first_game_controller move on
// to the next index. The instance id is kept because indices shift as devices come and go.
bool open_game_controller(Backend& b, int index) {
    SDL_GameController* c = SDL_GameControllerOpen(index);
    if (!c) return false;
    b.controller = c;
    SDL_Joystick* js = SDL_GameControllerGetJoystick(c);
    b.controller_instance = js ? SDL_JoystickInstanceID(js) : -1;
    b.controller_gyro_on = SDL_GameControllerHasSensor(c, SDL_SENSOR_GYRO) &&
                           SDL_GameControllerSetSensorEnabled(c, SDL_SENSOR_GYRO, SDL_TRUE) == 0;
    const char* name = SDL_GameControllerName(c);
    std::fprintf(stderr, "host_window: controller=%s id=%d gyro=%s\n", name ? name : "unknown",
                 static_cast<int>(b.controller_instance), b.controller_gyro_on ? "enabled" : "unavailable");
    std::fflush(stderr);
    return true;
}

void open_first_game_controller(Backend& b) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n && !b.controller; ++i)
        if (SDL_IsGameController(i)) open_game_controller(b, i);
}

// The sensor is switched off while the handle is still valid. Clearing the pointer afterwards is
// what lets a later added event open a new controller.
void close_game_controller(Backend& b) {
    if (!b.controller) return;
    if (b.controller_gyro_on) SDL_GameControllerSetSensorEnabled(b.controller, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(b.controller);
    b.controller = nullptr;
    b.controller_gyro_on = false;
    b.controller_instance = -1;
}

}  // namespace host_detail

// Runs once per frame. Events are drained first, then held state is polled, so the keypad word
// reflects the key state SDL has after this frame's events. Without a window it reports quit, so a
// caller's loop can end.
PumpResult HostWindow::pump() {
    using namespace host_detail;
    PumpResult r;
    if (!impl_) {
        r.quit = 1;
        return r;
    }
    Backend& b = *impl_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(b, e, r);

    // Runs after the event loop, so the touch layer's time moves on only once this frame's fingers
    // have been submitted.
    if (b.touch_in_use() && b.touch_layer) b.touch_layer->advance(b.touch_layer->clock_ms());
    g_settings_menu_requested.exchange(false);

    int numkeys = 0;
    const Uint8* keys = SDL_GetKeyboardState(&numkeys);
    // The word is active low: all ten bits start set, and a pressed key clears its bit. Keyboard,
    // controller and on-screen pad only ever clear bits, so a key held on any of them counts as
    // pressed.
    std::uint16_t word = 0x3FF;
    for (int i = 0; i < kGuestKeyCount; ++i)
        if (scancode_down(keys, numkeys, b.bindings.key_scancodes[i]))
            word &= static_cast<std::uint16_t>(~(1u << i));
    if (controller_attached(b)) {
        for (int i = 0; i < kGuestKeyCount; ++i)
            if (SDL_GameControllerGetButton(b.controller, kPadButtons[i]))
                word &= static_cast<std::uint16_t>(~(1u << i));
    }
    if (b.touch_controls) word &= static_cast<std::uint16_t>(~pad_pressed_keys(b));
    r.keyinput = word & 0x3FF;

    int mouse_dx = 0;
    // SDL returns the motion since the previous call, so this is read each frame even when unused.
    // Otherwise the first drag would include all the movement made before it.
    const Uint32 buttons = SDL_GetRelativeMouseState(&mouse_dx, nullptr);
    if (!b.touch_in_use() && (buttons & SDL_BUTTON_LMASK)) {
        r.mouse_drag_dx = mouse_dx;
        r.mouse_drag = 1;
    }
    read_gyros(b, r);

    // The hotkey stores a key code, which depends on the keyboard layout, while the state array is
    // indexed by scancode, hence the conversion.
    const HotkeyBinding& turbo = b.bindings.hotkeys[kHotkeyTurbo];
    if (turbo.key != 0 && scancode_down(keys, numkeys, SDL_GetScancodeFromKey(turbo.key)) &&
        modifiers_agree(static_cast<std::uint16_t>(SDL_GetModState()), turbo.mods))
        r.turbo = 1;
    if (scancode_down(keys, numkeys, b.bindings.fast_key) ||
        assist_pad_down(b.controller, b.bindings.fast_pad))
        r.turbo = 1;

    const bool rewind_down = scancode_down(keys, numkeys, b.bindings.rewind_key) ||
                             assist_pad_down(b.controller, b.bindings.rewind_pad);
    // Called on released frames too, because the release is what rearms the immediate first step
    // of the next press.
    r.rewind_step = b.rewind.step(rewind_down, SDL_GetTicks()) ? 1 : 0;
    return r;
}

void HostWindow::load_input_config(const char* dir, bool assist_tools_default, int fast_forward_default) {
    if (!impl_ || !dir) return;
    host_detail::load_input_files(dir, assist_tools_default, fast_forward_default, impl_->bindings);
}

void HostWindow::haptic_pulse(int duration_ms, float strength) {
    if (!impl_ || duration_ms <= 0) return;
    host_detail::Backend& b = *impl_;
    // The device is probed at the first pulse and never again, so a failed probe leaves later
    // pulses without effect instead of repeating the search.
    if (!b.haptic_probed) {
        b.haptic_probed = true;
        if (!SDL_WasInit(SDL_INIT_HAPTIC)) SDL_InitSubSystem(SDL_INIT_HAPTIC);
        if (SDL_NumHaptics() > 0) {
            b.haptic = SDL_HapticOpen(0);
            // A device that opens but cannot do simple rumble is closed again, so a non-null
            // handle means rumble can be played.
            if (b.haptic && SDL_HapticRumbleInit(b.haptic) != 0) {
                SDL_HapticClose(b.haptic);
                b.haptic = nullptr;
            }
        }
        std::fprintf(stderr, "host_window: haptics %s\n", b.haptic ? "available" : "unavailable");
    }
    if (b.haptic)
        SDL_HapticRumblePlay(b.haptic, std::clamp(strength, 0.0f, 1.0f), static_cast<Uint32>(duration_ms));
}

void host_haptic_pulse(int duration_ms, float strength) {
    if (g_haptic_window) g_haptic_window->haptic_pulse(duration_ms, strength);
}

}  // namespace halvex
