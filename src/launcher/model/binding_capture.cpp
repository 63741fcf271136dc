/*
 * Keeps the state of the one capture that waits for input and files the arriving code as a
 * binding. A begin function marks its capture as running and turns off the competing kinds; the
 * set_captured functions store a code only when its device matches the running button or assist
 * capture, and leave that capture on. The caller then cancels it or, in a map-all sequence, calls
 * the advance function, which goes back through the begin functions for the next button. Hotkey
 * and camera captures are only a flag and an index here, and the set_captured functions ignore
 * them.
 */
#include "launcher/model/binding_capture.h"

#include "launcher/model/input_sources.h"
#include "launcher/model/op_helpers.h"

using namespace halvex::launcher;

namespace {

constexpr int kButtonsWithoutProfile = 12;
constexpr int kCameraActions = LAUNCHER_CAMERA_ACTIONS;
constexpr int kHotkeys = LAUNCHER_HOTKEYS;

int configured_player(const LauncherModel& m) {
    // The result indexes the per-player arrays, so a stray config_player is clamped rather than
    // trusted.
    return clamp_int(m.config_player, 0, LAUNCHER_MAX_PLAYERS - 1);
}

// Captures may start for any button the profile has; whether the code may be
// stored is decided by the configured player's own count when it arrives.
bool capturable_button(const LauncherModel& m, int button) {
    const int limit = m.profile == nullptr ? kButtonsWithoutProfile
                                           : clamp_int(m.profile->button_count, 0, LAUNCHER_MAX_BUTTONS);
    return button >= 0 && button < limit;
}

// The configured player takes the map-all sequence from its gamepad.
bool gamepad_player(const LauncherModel& m) {
    const int p = configured_player(m);
    // Both conditions are needed: a player set to gamepad but with an empty pad GUID gets the
    // keyboard sequence.
    return m.settings.player_source[p] == LAUNCHER_SOURCE_GAMEPAD && m.settings.pad_guid[p][0] != '\0';
}

// Leaves the map_all fields alone. The map-all functions set them and then arrive here through the
// begin functions, so clearing them would end the sequence at its first button.
void start_button_capture(LauncherModel& m, int button, int slot, bool pad) {
    m.capture_active = 1;
    m.capture_button = button;
    m.capture_slot = slot;
    m.capture_pad = pad ? 1 : 0;
    m.capture_mouse_ok = 1;
    m.camera_capture_active = 0;
    m.capture_assist = 0;
    m.hk_capture_active = 0;
}

// Ends button, assist and map-all captures together but does not touch the hotkey and camera
// flags; the functions that start those two kinds set both flags themselves.
void end_button_captures(LauncherModel& m) {
    m.capture_active = 0;
    m.capture_assist = 0;
    m.capture_pad = 0;
    m.map_all_active = 0;
    m.map_all_pad = 0;
    m.map_all_step = 0;
}

void store_captured(LauncherModel& m, int code, bool pad) {
    const int button = m.capture_button;
    // capture_button is an index into the assist bindings in this case and a pad button otherwise,
    // so the flag has to be tested before the number is used.
    if (m.capture_assist) {
        const int count = clamp_int(m.assist_binding_count, 0, LAUNCHER_ASSIST_BINDINGS);
        if (button >= 0 && button < count)
            (pad ? m.settings.assist_pad : m.settings.assist_key)[button] = code;
        return;
    }
    const int p = configured_player(m);
    // With a 24-button profile and a player whose active count is 16, a capture of button 20 can
    // start, but its code is dropped here.
    if (button < 0 || button >= launcher_model_active_button_count(&m, p)) return;
    (pad ? m.settings.pad_bind : m.settings.key_bind)[p][button] = code;
}

}  // namespace

extern "C" {

void launcher_model_begin_capture(LauncherModel* model, int button) {
    if (model != nullptr && capturable_button(*model, button)) start_button_capture(*model, button, 0, false);
}

void launcher_model_begin_capture_slot(LauncherModel* model, int button, int slot) {
    if (model != nullptr && capturable_button(*model, button))
        start_button_capture(*model, button, slot == 1 ? 1 : 0, false);
}

void launcher_model_begin_pad_capture(LauncherModel* model, int button) {
    if (model == nullptr) return;
    if (capturable_button(*model, button))
        start_button_capture(*model, button, 0, true);
    else if (model->capture_active)
        model->capture_pad = 1;
}

void launcher_model_begin_map_all(LauncherModel* model) {
    if (model == nullptr || !psx_profile(*model)) return;
    // The sequence state has to be in place before the first capture starts, because
    // map_all_advance does nothing unless map_all_active is set.
    model->map_all_step = 0;
    model->map_all_active = 1;
    model->map_all_pad = 0;
    const int first = kPsxGamepadBindOrder[0];
    if (gamepad_player(*model))
        launcher_model_begin_pad_capture(model, first);
    else
        launcher_model_begin_capture(model, first);
}

void launcher_model_map_all_advance(LauncherModel* model) {
    if (model == nullptr || !model->map_all_active) return;
    const long long step = static_cast<long long>(model->map_all_step) + 1;
    // Steps run from 0 to 23: advancing from 22 captures the last button, and advancing from 23
    // gives 24 and ends the sequence.
    if (step < 0 || step >= LAUNCHER_MAP_ALL_STEPS) {
        end_button_captures(*model);
        return;
    }
    model->map_all_step = static_cast<int32_t>(step);
    // The step is a position in the order table, not a button number: step 4 asks for button 16.
    const int button = kPsxGamepadBindOrder[step];
    // The device is looked up again at each step, so a change of the player's source takes effect
    // with the next button.
    if (gamepad_player(*model)) {
        model->map_all_pad = 1;
        launcher_model_begin_pad_capture(model, button);
    } else {
        model->map_all_pad = 0;
        launcher_model_begin_capture(model, button);
    }
}

void launcher_model_begin_assist_capture(LauncherModel* model, int index, bool pad) {
    if (model == nullptr || !model->assist_controls_offered) return;
    if (index < 0 || index >= clamp_int(model->assist_binding_count, 0, LAUNCHER_ASSIST_BINDINGS)) return;
    LauncherModel& m = *model;
    // An assist binding is not a step of a map-all sequence; the sequence
    // ends so that storing this binding does not resume it.
    end_button_captures(m);
    m.capture_active = 1;
    m.capture_assist = 1;
    m.hk_capture_active = 0;
    m.camera_capture_active = 0;
    m.capture_pad = pad ? 1 : 0;
    m.capture_button = index;
    m.capture_slot = 0;
}

void launcher_model_cancel_capture(LauncherModel* model) {
    if (model != nullptr) end_button_captures(*model);
}

void launcher_model_begin_hk_capture(LauncherModel* model, int hotkey) {
    if (model == nullptr || hotkey < 0 || hotkey >= kHotkeys) return;
    // A running map-all sequence ends too: otherwise the next button capture's
    // binding would resume the abandoned sequence.
    end_button_captures(*model);
    // end_button_captures does not cover a camera capture, so it is turned off separately to keep
    // one capture running at a time.
    model->camera_capture_active = 0;
    model->hk_capture_active = 1;
    model->hk_capture_index = hotkey;
}

void launcher_model_cancel_hk_capture(LauncherModel* model) {
    // Only the flag is cleared; the index keeps its last value and is set again by the next begin.
    if (model != nullptr) model->hk_capture_active = 0;
}

void launcher_model_begin_camera_capture(LauncherModel* model, int action) {
    if (model == nullptr || action < 0 || action >= kCameraActions) return;
    end_button_captures(*model);
    model->hk_capture_active = 0;
    model->camera_capture_active = 1;
    model->camera_capture_index = action;
}

void launcher_model_cancel_camera_capture(LauncherModel* model) {
    if (model != nullptr) model->camera_capture_active = 0;
}

void launcher_model_set_captured_key(LauncherModel* model, int code) {
    // A key that arrives during a pad capture is ignored, and the capture keeps waiting for a pad
    // input.
    if (model != nullptr && model->capture_active && !model->capture_pad) store_captured(*model, code, false);
}

void launcher_model_set_captured_pad(LauncherModel* model, int code) {
    if (model != nullptr && model->capture_active && model->capture_pad) store_captured(*model, code, true);
}

void launcher_model_reset_player_bindings(LauncherModel* model, int player) {
    if (model == nullptr || !model->assist_controls_offered || !model->defaults_offered) return;
    const int p = clamp_int(player, 0, LAUNCHER_MAX_PLAYERS - 1);
    // Copies all button slots, not just the player's active ones, so bindings beyond the current
    // button count are reset as well.
    for (int b = 0; b < LAUNCHER_MAX_BUTTONS; ++b) {
        model->settings.key_bind[p][b] = model->default_settings.key_bind[p][b];
        model->settings.pad_bind[p][b] = model->default_settings.pad_bind[p][b];
    }
}

void launcher_model_reset_assist_bindings(LauncherModel* model) {
    if (model == nullptr || !model->assist_controls_offered) return;
    // Runs over the full array rather than assist_binding_count, so slots the title does not use
    // also get their default.
    for (int i = 0; i < LAUNCHER_ASSIST_BINDINGS; ++i) {
        model->settings.assist_key[i] = model->assist_default_key[i];
        model->settings.assist_pad[i] = model->assist_default_pad[i];
    }
}

}  // extern "C"
