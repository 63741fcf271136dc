/*
 * Sends each SDL event either to ImGui or to the capture open in the model. dispatch_event scales
 * mouse positions first, then picks the route; a binding capture takes precedence over a hotkey or
 * camera one. binding_capture splits its input into keys, mouse buttons, assist pads and the
 * player's pad, and finish() then moves map-all on or closes the capture. poll_psx_dpad can
 * complete the same capture from polled buttons instead of events.
 */
#include "launcher_ui/input/dispatch_event.h"

#include <backends/imgui_impl_sdl.h>

#include <cstdlib>
#include <cstring>

#include "launcher/facade/binds_facade.h"
#include "launcher/model/model_api.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/input/pad_labels.h"

namespace halvex::launcher_ui {

namespace {

bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, id) == 0;
}

// More than one slot selects the slot-aware store calls below; a model without a profile counts as
// one slot.
int bind_slots(const LauncherModel* m) {
    return m->profile != nullptr ? m->profile->bind_slots : 1;
}

// Cancels all three kinds, so the callers need not know which one is open.
void cancel_all(LauncherModel* m) {
    launcher_model_cancel_capture(m);
    launcher_model_cancel_hk_capture(m);
    launcher_model_cancel_camera_capture(m);
}

// The capture is done: the map-all sequence moves on, anything else ends.
void finish(LauncherModel* m) {
    if (m->map_all_active) {
        launcher_model_map_all_advance(m);
    } else {
        launcher_model_cancel_capture(m);
    }
}

// Rounds toward zero: at scale 2, 101 becomes 50 and a relative motion of -3 becomes -1.
int truncate_div(int value, float scale) {
    return static_cast<int>(static_cast<float>(value) / scale);
}

// Mouse positions into logical units when the window is scaled.
SDL_Event scaled(const SDL_Event& in, float mouse_scale) {
    // Works on a copy because the caller's event is const. The second test also keeps a zero or
    // negative scale out of the division.
    SDL_Event e = in;
    if (mouse_scale == 1.0f || mouse_scale <= 0.0f) return e;
    if (e.type == SDL_MOUSEMOTION) {
        e.motion.x = truncate_div(e.motion.x, mouse_scale);
        e.motion.y = truncate_div(e.motion.y, mouse_scale);
        e.motion.xrel = truncate_div(e.motion.xrel, mouse_scale);
        e.motion.yrel = truncate_div(e.motion.yrel, mouse_scale);
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        e.button.x = truncate_div(e.button.x, mouse_scale);
        e.button.y = truncate_div(e.button.y, mouse_scale);
    }
    return e;
}

bool is_pad_event(Uint32 type) {
    return type == SDL_CONTROLLERBUTTONDOWN || type == SDL_CONTROLLERBUTTONUP ||
           type == SDL_CONTROLLERAXISMOTION;
}

SDL_JoystickID pad_of(const SDL_Event& e) {
    // The id sits in a different union member for axis events, so callers check is_pad_event
    // first.
    return e.type == SDL_CONTROLLERAXISMOTION ? e.caxis.which : e.cbutton.which;
}

// Hotkey or camera capture: the next key.
void hotkey_or_camera(LauncherModel* m, const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN) return;
    const SDL_Keysym& k = e.key.keysym;
    if (k.sym == SDLK_ESCAPE) {
        cancel_all(m);
        return;
    }
    // If both captures are open, the key goes to the camera.
    const bool camera = m->camera_capture_active != 0;
    if (k.sym == SDLK_BACKSPACE && e.key.repeat == 0) {
        if (camera) {
            launcher_binds_set_camera(m, m->camera_capture_index, 0);
            launcher_model_cancel_camera_capture(m);
        } else {
            launcher_binds_set_hotkey(m, static_cast<unsigned>(m->hk_capture_index), 0, 0);
            launcher_model_cancel_hk_capture(m);
        }
        return;
    }
    // Camera bindings keep the scancode without modifiers. This return comes before the modifier
    // test, so Ctrl alone can be a camera key.
    if (camera) {
        launcher_binds_set_camera(m, m->camera_capture_index, k.scancode);
        launcher_model_cancel_camera_capture(m);
        return;
    }
    // A modifier alone is the start of a chord, not the hotkey.
    if (k.scancode >= SDL_SCANCODE_LCTRL && k.scancode <= SDL_SCANCODE_RGUI) return;
    // The chord is stored by SDL's name of the key code ("F5"); the
    // scancode's number read as a key code would name another key.
    launcher_binds_set_hotkey(m, static_cast<unsigned>(m->hk_capture_index), k.sym, k.mod);
    launcher_model_cancel_hk_capture(m);
}

// Backspace during a binding capture: the binding is cleared.
void clear_binding(LauncherModel* m, int player, int index, int slot) {
    const bool assist = m->capture_assist != 0;
    // Zero means no binding in both assist setters, which is why assist_pad stores button numbers
    // plus one.
    if (m->capture_pad) {
        if (assist) {
            launcher_model_set_captured_pad(m, 0);
        } else {
            launcher_binds_set_pad_button(m, player, index, 0, 0, 0);
        }
    } else if (assist) {
        launcher_model_set_captured_key(m, 0);
    } else if (bind_slots(m) > 1) {
        // The psx profile clears a slot with scancode 0; other profiles with several slots clear
        // the field with 0 and -1.
        if (profile_is(m, "psx")) {
            launcher_binds_set_button_slot(m, player, index, slot, 0);
        } else {
            launcher_binds_set_field(m, player, index, slot, 0, -1);
        }
    } else {
        launcher_binds_set_button(m, player, index, 0);
    }
    finish(m);
}

// With several slots, n64 stores the key through launcher_binds_set_field with a 1 before the
// scancode, and other profiles use the slot call. Here player counts from 1.
void bind_key(LauncherModel* m, int player, int index, int slot, int scancode) {
    if (m->capture_assist) {
        launcher_model_set_captured_key(m, scancode);
    } else if (bind_slots(m) > 1) {
        if (profile_is(m, "n64")) {
            launcher_binds_set_field(m, player, index, slot, 1, scancode);
        } else {
            launcher_binds_set_button_slot(m, player, index, slot, scancode);
        }
    } else {
        launcher_binds_set_button(m, player, index, scancode);
    }
    finish(m);
}

// An assist binding taken from a gamepad: one button, a chord of buttons, or
// a stick or trigger direction.
void assist_pad(LauncherModel* m, const SDL_Event& e) {
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e.cbutton.button;
        uint32_t mask = launcher_input_gamepad_button_mask(e.cbutton.which);
        // Adds the button just pressed in case the polled mask does not hold it yet; the range
        // test keeps the shift valid.
        if (button >= 0 && button < 32) mask |= 1u << button;
        // Clearing the lowest set bit leaves something only when two or more buttons are down.
        // Buttons 0 and 4 give mask 17, and 17 & 16 is 16, so 1017 is stored; button 0 alone gives
        // 1 & 0 = 0.
        if ((mask & (mask - 1)) != 0) {
            launcher_model_set_captured_pad(m, 1000 + static_cast<int>(mask));
            launcher_model_cancel_capture(m);
            return;
        }
        // A lone "select" leaves the capture open, so it can be held as the first button of a
        // chord.
        if (std::strcmp(settings_pad_button_label(button), "select") == 0) return;
        launcher_model_set_captured_pad(m, button + 1);
        launcher_model_cancel_capture(m);
    } else if (e.type == SDL_CONTROLLERAXISMOTION &&
               std::abs(static_cast<int>(e.caxis.value)) >= kAxisCaptureThreshold) {
        // Two codes per axis, the odd one for the positive direction: axis 1 gives 102 when
        // negative and 103 when positive.
        launcher_model_set_captured_pad(m, 100 + 2 * e.caxis.axis + (e.caxis.value > 0 ? 1 : 0));
        launcher_model_cancel_capture(m);
    }
}

// The pad of the player being configured: the one assigned to it, else the
// connected pad whose GUID the player remembers. False when there is none.
bool player_pad(const LauncherModel* m, SDL_JoystickID* out) {
    const int p = m->config_player;
    if (p < 0 || p >= LAUNCHER_MAX_PLAYERS) return false;
    // An instance of 0 is taken as no pad assigned.
    if (m->pad_instance[p] != 0) {
        *out = m->pad_instance[p];
        return true;
    }
    const char* guid = m->settings.pad_guid[p];
    if (m->settings.player_source[p] != 2 || guid[0] == '\0') return false;
    // If two connected pads share the GUID, the first in g_pads wins.
    for (int i = 0; i < g_pad_count; ++i) {
        if (std::strcmp(g_pads[i].guid, guid) == 0) {
            *out = g_pads[i].instance_id;
            return true;
        }
    }
    return false;
}

void player_pad_capture(LauncherModel* m, const SDL_Event& e, int player, int index) {
    if (!is_pad_event(e.type)) return;
    SDL_JoystickID pad = 0;
    const bool known = player_pad(m, &pad);
    const bool psx = profile_is(m, "psx");
    // Events from other pads are ignored once the player's pad is known. Without one, psx and n64
    // take nothing, and other profiles accept whichever pad sent the event.
    if (known) {
        if (pad_of(e) != pad) return;
    } else {
        if (psx || profile_is(m, "n64")) return;
        pad = pad_of(e);
    }
    // Until the pad is at rest its events are dropped, including the one that finds it at rest, so
    // a button still held when the wait began is not bound.
    if (m->capture_wait_release) {
        if (launcher_input_gamepad_at_rest(pad)) m->capture_wait_release = 0;
        return;
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = e.cbutton.button;
        if (psx) {
            // D-pad inputs take only their own button and later inputs refuse all four: input 0
            // accepts just 11, and input 4 rejects 11 to 14.
            if (index >= 0 && index <= 3 && button != kExpect[index]) return;
            if (index > 3 && button >= kExpect[0] && button <= kExpect[3]) return;
        }
        launcher_binds_set_pad_button(m, player, index, 1, button, 0);
        finish(m);
    } else if (e.type == SDL_CONTROLLERAXISMOTION) {
        const int value = e.caxis.value;
        if (std::abs(value) < kAxisCaptureThreshold) return;
        const int axis = e.caxis.axis;
        const bool stick = axis >= SDL_CONTROLLER_AXIS_LEFTX && axis <= SDL_CONTROLLER_AXIS_RIGHTY;
        // On psx, stick motion counts only for inputs 16 to 23; triggers are not held to that
        // range.
        if (psx && stick && (index < 16 || index > 23)) return;
        // The 2 marks an axis with its sign, where a button is stored with 1 and a cleared binding
        // with 0.
        launcher_binds_set_pad_button(m, player, index, 2, axis, value < 0 ? -1 : 1);
        finish(m);
    }
}

// While the controller page's automatic mapping runs, one Escape or one
// click on its "Cancel Auto Map" button leaves the whole sequence (the keys
// set so far stay). True when the event did that.
bool leave_automap(LauncherModel* m, const SDL_Event& e) {
    if (s_automap_i < 0 || m->capture_assist) return false;
    const bool escape = e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE;
    // The event is already in logical units here, the same units as the stored rectangle.
    const bool cancel_click =
        e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT &&
        g_automap_cancel.contains(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
    if (!escape && !cancel_click) return false;
    // stop_automap does not touch the model, so the open capture has to be cancelled separately.
    cancel_all(m);
    stop_automap();
    return true;
}

void binding_capture(LauncherModel* m, const SDL_Event& e) {
    // config_player counts from 0 and the binding calls from 1.
    const int player = m->config_player + 1;
    const int index = m->capture_button;
    const int slot = m->capture_slot;
    // Has to come first: the Escape branch below would cancel the capture but leave s_automap_i
    // set, and a click on the cancel button could be bound as a mouse button.
    if (leave_automap(m, e)) return;
    if (e.type == SDL_KEYDOWN) {
        const SDL_Keysym& k = e.key.keysym;
        if (k.sym == SDLK_ESCAPE) {
            cancel_all(m);
            return;
        }
        if (k.sym == SDLK_BACKSPACE && e.key.repeat == 0) {
            clear_binding(m, player, index, slot);
            return;
        }
        // In a gamepad capture the keyboard can only cancel or clear.
        if (m->capture_pad) return;
        // Otherwise the repeats of one held key would fill the inputs that follow.
        if (m->map_all_active && e.key.repeat != 0) return;
        bind_key(m, player, index, slot, k.scancode);
        return;
    }
    if (!m->capture_pad) {
        // Mouse buttons are stored as 513 to 517 (left is 512 + 1), above SDL's scancodes, which
        // end below 512.
        if (e.type == SDL_MOUSEBUTTONDOWN && bind_slots(m) > 1 && m->capture_mouse_ok &&
            e.button.button >= 1 && e.button.button <= 5) {
            launcher_binds_set_button_slot(m, player, index, slot, 512 + e.button.button);
            finish(m);
        }
        return;
    }
    if (m->capture_assist) {
        assist_pad(m, e);
    } else {
        player_pad_capture(m, e, player, index);
    }
}

}  // namespace

void dispatch_event(LauncherPlatform* platform, LauncherModel* model, const SDL_Event& event) {
    const float mouse_scale = platform != nullptr ? platform->mouse_scale : 1.0f;
    const SDL_Event e = scaled(event, mouse_scale);
    // Handled before the capture test, so the window can be closed while a capture is open.
    if (e.type == SDL_QUIT && platform != nullptr) platform->quit_requested = 1;
    const bool binding = model != nullptr && model->capture_active;
    const bool hotkey = model != nullptr && model->hk_capture_active;
    const bool camera = model != nullptr && model->camera_capture_active;
    if (!binding && !hotkey && !camera) {
        // Reached only without a capture, so a press that becomes a binding does not arm
        // navigation.
        if (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN) s_pad_nav_armed = true;
        // The SDL back end can process events only between its Init and Shutdown, while this
        // pointer is set.
        if (ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().BackendPlatformUserData != nullptr) {
            // A true result keeps the event from ImGui for now; FrameLoop::frame dispatches held
            // events again at the start of its next pass.
            if (compat::hold_key_up(e)) return;
            ImGui_ImplSDL2_ProcessEvent(&e);
            compat::feed_mouse_event(e);
        }
        return;
    }
    if (!binding) {
        hotkey_or_camera(model, e);
        return;
    }
    binding_capture(model, e);
}

void poll_psx_dpad(LauncherModel* m) {
    if (m == nullptr || !m->capture_active || !m->capture_pad || m->capture_assist) return;
    const int p = m->config_player;
    if (p < 0 || p >= LAUNCHER_MAX_PLAYERS) return;
    const int pad = m->pad_instance[p];
    // player_pad_capture ends the wait only when an event arrives, and a resting pad may send
    // none, so it is ended here as well.
    if (m->capture_wait_release && pad != 0 && launcher_input_gamepad_at_rest(pad))
        m->capture_wait_release = 0;
    const int index = m->capture_button;
    if (m->capture_wait_release || index < 0 || index > 3 || !profile_is(m, "psx") || pad == 0) return;
    const int button = kExpect[index];
    // The shift binds before the &: for up, a mask of 2048 shifted by 11 leaves 1.
    if ((launcher_input_gamepad_button_mask(pad) >> button & 1u) == 0) return;
    launcher_binds_set_pad_button(m, p + 1, index, 1, button, 0);
    // If map-all moves on to the next direction, a D-pad button still held cannot bind it, since
    // each input expects a different button.
    finish(m);
}

}  // namespace halvex::launcher_ui
