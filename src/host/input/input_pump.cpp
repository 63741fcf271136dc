// The per-frame input pump: keyboard, controller and on-screen pad into the
// keypad word; hotkeys, state-slot keys and the assist keys; gyroscopes;
// finger and mouse input for the touch layer; controller hot-plug; rumble.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "host/backend.h"

namespace halvex {

namespace {
std::atomic<bool> g_settings_menu_requested{false};
}  // namespace

void host_request_settings_menu() {
    g_settings_menu_requested.exchange(true);
}

namespace host_detail {

namespace {

constexpr float kDeviceGyroDeadZone = 0.025f;      // rad/s
constexpr float kControllerGyroDeadZone = 0.035f;  // rad/s
constexpr float kToggleGrowMm = 2.0f;
constexpr float kToggleDragMm = 2.5f;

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

bool controller_attached(const Backend& b) {
    return b.controller && SDL_GameControllerGetAttached(b.controller) == SDL_TRUE;
}

bool assist_pad_down(SDL_GameController* c, int code) {
    if (!c || SDL_GameControllerGetAttached(c) != SDL_TRUE) return false;
    const PadCode p = decode_pad_code(code);
    if (p.kind == PadCode::button)
        return SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(p.index)) != 0;
    if (p.kind == PadCode::axis)
        return pad_axis_held(p, SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(p.index)));
    return false;
}

bool scancode_down(const Uint8* keys, int numkeys, int scancode) {
    return scancode > 0 && scancode < 512 && scancode < numkeys && keys[scancode] != 0;
}

// A drawable point (or a window point) mapped through the cached presentation.
TouchPosition map_drawable(const Backend& b, float dx, float dy) {
    TouchPosition m;
    m.drawable_x = dx;
    m.drawable_y = dy;
    if (b.pres_w > 0 && b.pres_h > 0 && b.view_w > 0 && b.view_h > 0) {
        m.view_x =
            (dx - static_cast<float>(b.pres_x)) * static_cast<float>(b.view_w) / static_cast<float>(b.pres_w);
        m.view_y =
            (dy - static_cast<float>(b.pres_y)) * static_cast<float>(b.view_h) / static_cast<float>(b.pres_h);
        m.in_view = m.view_x >= 0 && m.view_x < static_cast<float>(b.view_w) && m.view_y >= 0 &&
                    m.view_y < static_cast<float>(b.view_h);
    }
    return m;
}

TouchPosition map_window_point(const Backend& b, int wx, int wy) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(b.window, &ww, &wh);
    const float dx =
        ww > 0 ? static_cast<float>(wx) * static_cast<float>(b.pres_drawable_w) / static_cast<float>(ww) : 0;
    const float dy =
        wh > 0 ? static_cast<float>(wy) * static_cast<float>(b.pres_drawable_h) / static_cast<float>(wh) : 0;
    return map_drawable(b, dx, dy);
}

std::uint32_t touch_now(Backend& b) {
    return b.touch_layer ? b.touch_layer->clock_ms() : SDL_GetTicks();
}

void submit_back(Backend& b) {
    if (!b.touch_layer) return;
    TouchGestureRequest g;
    g.kind = TouchGestureRequest::back;
    g.t_ms = touch_now(b);
    g.fingers = 1;
    b.touch_layer->submit_gesture(g);
}

void handle_mouse_button(Backend& b, const SDL_MouseButtonEvent& e) {
    if (!b.mouse_touch_emulation || e.which == SDL_TOUCH_MOUSEID || !b.touch_layer) return;
    TouchGestureRequest g;
    if (e.button == SDL_BUTTON_MIDDLE) {
        g.kind = TouchGestureRequest::three_finger_tap;
        g.fingers = 3;
    } else if (e.button == SDL_BUTTON_RIGHT) {
        g.kind = TouchGestureRequest::two_finger_tap;
        g.fingers = 2;
    } else {
        return;
    }
    g.t_ms = touch_now(b);
    g.from_mouse = true;
    g.has_position = true;
    g.at = map_window_point(b, e.x, e.y);
    b.touch_layer->submit_gesture(g);
}

void forward_pointer(Backend& b, TouchPointer::Phase phase, const SDL_TouchFingerEvent& e,
                     const TouchPosition& at) {
    if (!b.touch_layer) return;
    TouchPointer p;
    p.phase = phase;
    p.t_ms = touch_now(b);
    p.pointer = static_cast<std::int32_t>(e.fingerId & 0x7FFFFFFF);
    p.from_mouse = e.touchId == SDL_MOUSE_TOUCHID;
    p.at = at;
    b.touch_layer->submit_pointer(p);
}

void handle_finger(Backend& b, const SDL_TouchFingerEvent& e) {
    if (!b.touch_in_use()) return;
    const TouchPosition m = map_drawable(b, e.x * static_cast<float>(b.pres_drawable_w),
                                         e.y * static_cast<float>(b.pres_drawable_h));
    HostTouchLayer* layer = b.touch_layer.get();
    if (layer) layer->compute_pad_layout();
    PadFinger* slot = nullptr;
    for (PadFinger& f : b.pad_fingers)
        if (f.in_use && f.finger == e.fingerId) slot = &f;

    if (e.type == SDL_FINGERDOWN) {
        if (!slot) {
            for (PadFinger& f : b.pad_fingers) {
                if (!f.in_use) {
                    slot = &f;
                    break;
                }
            }
            if (!slot) return;  // all ten slots busy: dropped until one frees
        }
        *slot = PadFinger{};
        slot->in_use = true;
        slot->finger = e.fingerId;
        slot->start_x = slot->x = m.drawable_x;
        slot->start_y = slot->y = m.drawable_y;
        const float grow = kToggleGrowMm * b.touch_px_per_mm;
        if (b.touch_policy_game && (b.touch_controls || b.mouse_touch_emulation) && layer &&
            layer->toggle_hit(m.drawable_x, m.drawable_y, grow)) {
            slot->toggle = true;
            return;
        }
        if (b.pad_visible && b.touch_controls && layer) {
            const std::uint16_t mask = layer->pad_buttons_at(m.drawable_x, m.drawable_y, b.touch_px_per_mm);
            if (mask != 0) {
                slot->pressing = true;
                slot->mask = mask;
                return;
            }
        }
        slot->forwarded = true;
        forward_pointer(b, TouchPointer::down, e, m);
        return;
    }

    if (!slot) return;  // fingers without a slot are ignored
    slot->x = m.drawable_x;
    slot->y = m.drawable_y;
    const bool up = e.type == SDL_FINGERUP;
    if (slot->pressing && layer)
        slot->mask = layer->pad_buttons_at(m.drawable_x, m.drawable_y, b.touch_px_per_mm);
    if (slot->forwarded) forward_pointer(b, up ? TouchPointer::up : TouchPointer::move, e, m);
    if (slot->toggle && layer) {
        const float mx = m.drawable_x - slot->start_x, my = m.drawable_y - slot->start_y;
        const float limit = kToggleDragMm * b.touch_px_per_mm;
        if (!slot->dragging && mx * mx + my * my > limit * limit) slot->dragging = true;
        if (slot->dragging) layer->drag_toggle_to(m.drawable_x, m.drawable_y);
        if (up) {
            if (slot->dragging) {
                layer->save_touch_config();
            } else if (layer->toggle_hit(m.drawable_x, m.drawable_y, kToggleGrowMm * b.touch_px_per_mm)) {
                b.pad_visible = !b.pad_visible;
                layer->set_pad_visible(b.pad_visible);
            }
        }
    }
    if (up) *slot = PadFinger{};
}

void handle_key_down(Backend& b, const SDL_KeyboardEvent& e, PumpResult& r) {
    const SDL_Keycode key = e.keysym.sym;
    const std::uint16_t mods = e.keysym.mod;
    if (key == SDLK_AC_BACK || (key == SDLK_BACKSPACE && b.mouse_touch_emulation)) submit_back(b);
    if (key == SDLK_ESCAPE) {
        r.quit = 1;
        return;
    }
    if (key >= SDLK_F1 && key <= SDLK_F9) {
        const int slot = static_cast<int>(key - SDLK_F1) + 1;
        if (mods & KMOD_SHIFT)
            r.save_slot = slot;
        else
            r.load_slot = slot;
        return;
    }
    std::uint8_t* fields[kHotkeyCount] = {
        &r.toggle_fullscreen, &r.toggle_pause, nullptr,        &r.window_bigger,
        &r.window_smaller,    &r.volume_up,    &r.volume_down, &r.toggle_perf,
        &r.solar_brighter,    &r.solar_dimmer, &r.solar_live,
    };
    for (int i = 0; i < kHotkeyCount; ++i) {
        const HotkeyBinding& h = b.bindings.hotkeys[i];
        if (h.key != 0 && h.key == key && modifiers_agree(mods, h.mods) && fields[i]) *fields[i] = 1;
    }
}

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
            if (!b.suspended) {
                b.suspended = true;
                r.background = 1;
            }
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) r.quit = 1;
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (!b.controller && e.cdevice.which >= 0 && SDL_IsGameController(e.cdevice.which))
                open_game_controller(b, e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            handle_controller_removed(b, e.cdevice.which);
            break;
        case SDL_KEYDOWN:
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

void read_gyros(Backend& b, PumpResult& r) {
    float z = 0;
    if (b.device_gyro && read_sensor_z(b.device_gyro, z)) {
        if (std::fabs(z) >= kDeviceGyroDeadZone) {
            r.gyro_z = z;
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

void close_game_controller(Backend& b) {
    if (!b.controller) return;
    if (b.controller_gyro_on) SDL_GameControllerSetSensorEnabled(b.controller, SDL_SENSOR_GYRO, SDL_FALSE);
    SDL_GameControllerClose(b.controller);
    b.controller = nullptr;
    b.controller_gyro_on = false;
    b.controller_instance = -1;
}

}  // namespace host_detail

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

    if (b.touch_in_use() && b.touch_layer) b.touch_layer->advance(b.touch_layer->clock_ms());
    g_settings_menu_requested.exchange(false);

    int numkeys = 0;
    const Uint8* keys = SDL_GetKeyboardState(&numkeys);
    std::uint16_t word = 0x3FF;
    for (int i = 0; i < kGuestKeyCount; ++i)
        if (scancode_down(keys, numkeys, b.bindings.key_scancodes[i]))
            word &= static_cast<std::uint16_t>(~(1u << i));
    if (controller_attached(b)) {
        for (int i = 0; i < kGuestKeyCount; ++i)
            if (SDL_GameControllerGetButton(b.controller, kPadButtons[i]))
                word &= static_cast<std::uint16_t>(~(1u << i));
    }
    if (b.touch_controls) {
        for (const PadFinger& f : b.pad_fingers)
            if (f.in_use && f.pressing) word &= static_cast<std::uint16_t>(~f.mask);
    }
    r.keyinput = word & 0x3FF;

    int mouse_dx = 0;
    const Uint32 buttons = SDL_GetRelativeMouseState(&mouse_dx, nullptr);
    if (!b.touch_in_use() && (buttons & SDL_BUTTON_LMASK)) {
        r.mouse_drag_dx = mouse_dx;
        r.mouse_drag = 1;
    }
    read_gyros(b, r);

    const HotkeyBinding& turbo = b.bindings.hotkeys[kHotkeyTurbo];
    if (turbo.key != 0 && scancode_down(keys, numkeys, SDL_GetScancodeFromKey(turbo.key)) &&
        modifiers_agree(static_cast<std::uint16_t>(SDL_GetModState()), turbo.mods))
        r.turbo = 1;
    if (scancode_down(keys, numkeys, b.bindings.fast_key) ||
        assist_pad_down(b.controller, b.bindings.fast_pad))
        r.turbo = 1;

    const bool rewind_down = scancode_down(keys, numkeys, b.bindings.rewind_key) ||
                             assist_pad_down(b.controller, b.bindings.rewind_pad);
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
    if (!b.haptic_probed) {
        b.haptic_probed = true;
        if (!SDL_WasInit(SDL_INIT_HAPTIC)) SDL_InitSubSystem(SDL_INIT_HAPTIC);
        if (SDL_NumHaptics() > 0) {
            b.haptic = SDL_HapticOpen(0);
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
