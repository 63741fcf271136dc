/*
 * Edits the input part of the model in place: who plays with what, the pad mode that goes with it,
 * and the tuning of sticks, mouse and gyro. A change of source is stored first and the pad mode is
 * then derived from the stored value; that mode in turn selects how many buttons a player has when
 * the profile lists modes. Labels are read back from the same fields. The skip switch goes through
 * a confirmation flag in the model and is the only part that calls out to the title.
 */
#include "launcher/model/input_sources.h"

#include <cmath>
#include <cstring>

#include "launcher/model/model_text.h"
#include "launcher/model/op_helpers.h"

using namespace halvex::launcher;

namespace {

constexpr int kPadModeAnalog = 1;
constexpr int kPadModeDigital = 2;
constexpr int kButtonsWithoutProfile = 12;

constexpr const char* kButtonNames[] = {"Up", "Down", "Left", "Right", "A",     "B",
                                        "X",  "Y",    "L",    "R",     "Start", "Select"};
constexpr const char* kHotkeyNames[] = {
    "Fullscreen",
    "Reset",
    "Pause",
    "Pause (dimmed)",
    "Fast-forward",
    "Window bigger",
    "Window smaller",
    "Volume up",
    "Volume down",
    "FPS readout",
    "Toggle renderer",
    "Solar level up",
    "Solar level down",
    "Resume live solar",
    "Rewind",
    "Save states menu",
    "Open launcher",
    "Fast-forward toggle",
};
constexpr const char* kViewNames[] = {"Dashboard", "Settings",     "Controller", "Netplay",
                                      "Mods",      "Assist Tools", "Credits",    "Lobby"};

// Ties the name table to the size of the model's hotkey label rows, so adding a hotkey without a
// name stops the build.
static_assert(sizeof kHotkeyNames / sizeof kHotkeyNames[0] == LAUNCHER_HOTKEYS);
// Only views 0 to 7 have names; the netplay mode and sign-in views, 8 and 9, read as "?".
static_assert(sizeof kViewNames / sizeof kViewNames[0] == 8);

int player_index(int player) {
    return clamp_int(player, 0, LAUNCHER_MAX_PLAYERS - 1);
}

bool has_pad_mode_list(const LauncherModel& m) {
    return m.profile != nullptr && m.profile->pad_modes != nullptr && m.profile->pad_mode_count > 0;
}

// A pad_index of 0 means no gamepad, because a chosen one is stored as its instance id plus one.
void forget_gamepad(LauncherModel& m, int p) {
    m.pad_instance[p] = 0;
    m.settings.pad_index[p] = 0;
    clear_text(m.pad_name[p]);
    clear_text(m.settings.pad_guid[p]);
}

// A keyboard plays digital, a gamepad analog, where the title lets the player
// choose between the two (a profile's own mode list is left alone).
void follow_source_with_pad_mode(LauncherModel& m, int p) {
    // Reads player_source, so callers must store the new source first. A player set to none
    // matches neither test below and keeps the previous pad mode.
    if (!m.pad_modes_offered || !m.analog_pads_offered || has_pad_mode_list(m)) return;
    const int source = m.settings.player_source[p];
    if (source == LAUNCHER_SOURCE_KEYBOARD) m.settings.pad_mode[p] = kPadModeDigital;
    if (source == LAUNCHER_SOURCE_GAMEPAD) m.settings.pad_mode[p] = kPadModeAnalog;
}

// A sensitivity that is not a number changes nothing.
bool store_clamped(float* field, float value, float lo, float hi) {
    // NaN compares false with both bounds, so without this test the clamp would store it.
    // Infinities need no such care and end at a bound.
    if (std::isnan(value)) return false;
    *field = value < lo ? lo : (value > hi ? hi : value);
    return true;
}

// The skip-on-boot choice reads as final in the dashboard: the title stores
// it at once, not only with a launch.
void persist_skip(const LauncherModel& m) {
    // Passes on the value already in the settings, so callers update skip_launcher before calling.
    if (m.persist_skip_cb != nullptr) m.persist_skip_cb(m.user_data, m.settings.skip_launcher != 0 ? 1 : 0);
}

// N is deduced from the array itself, so the bound follows the table. Negative indexes are refused
// before the cast, which would turn them into huge unsigned values.
template <std::size_t N>
const char* name_at(const char* const (&names)[N], int index) {
    return (index >= 0 && static_cast<std::size_t>(index) < N) ? names[index] : "?";
}

}  // namespace

extern "C" {

void launcher_model_set_source(LauncherModel* model, int player, int source, int instance_id,
                               const char* name, const char* guid) {
    if (model == nullptr) return;
    LauncherModel& m = *model;
    const int p = player_index(player);
    m.settings.player_source[p] = source < 0 ? LAUNCHER_SOURCE_NONE : (source > 2 ? 2 : source);
    // Tests the argument, not the clamped value: source 5 is stored as 2 but takes the else
    // branch, so no stale gamepad details remain. The pad mode still becomes analog, since that
    // step reads the stored 2.
    if (source == LAUNCHER_SOURCE_GAMEPAD) {
        m.pad_instance[p] = instance_id;
        // Instance 0 becomes 1, keeping 0 free for "none". The sum is widened so that the addition
        // itself cannot overflow an int.
        m.settings.pad_index[p] = static_cast<int32_t>(static_cast<long long>(instance_id) + 1);
        copy_text(m.pad_name[p], name != nullptr ? name : "Gamepad");
        copy_text(m.settings.pad_guid[p], guid);
    } else {
        forget_gamepad(m, p);
    }
    follow_source_with_pad_mode(m, p);
}

void launcher_model_cycle_player_src(LauncherModel* model, int player) {
    if (model == nullptr) return;
    const int p = player_index(player);
    int32_t& source = model->settings.player_source[p];
    // Gamepad wraps to none: (2 + 1) % 3 = 0. The gamepad's name and GUID stay, so cycling round
    // to it again shows the same label.
    source = static_cast<int32_t>((static_cast<long long>(source) + 1) % 3);
    follow_source_with_pad_mode(*model, p);
}

void launcher_model_set_pad_mode(LauncherModel* model, int player, int mode) {
    if (model == nullptr || !model->pad_modes_offered || !model->analog_pads_offered) return;
    LauncherModel& m = *model;
    const int p = clamp_int(player, 0, 1);
    // A profile's list takes precedence over the keyboard rule below: a keyboard player may take
    // any listed id, and an id not in the list leaves the mode unchanged.
    if (has_pad_mode_list(m)) {
        for (int i = 0; i < m.profile->pad_mode_count; ++i) {
            if (m.profile->pad_modes[i].id == mode) {
                m.settings.pad_mode[p] = mode;
                return;
            }
        }
        return;
    }
    // A keyboard player's request for analog is dropped rather than turned into digital.
    if (m.settings.player_source[p] == LAUNCHER_SOURCE_KEYBOARD) {
        if (mode == kPadModeDigital) m.settings.pad_mode[p] = kPadModeDigital;
        return;
    }
    // Other numbers go to the nearer mode: 0 gives analog, 7 gives digital.
    m.settings.pad_mode[p] = clamp_int(mode, kPadModeAnalog, kPadModeDigital);
}

int launcher_model_active_button_count(LauncherModel* model, int player) {
    if (model == nullptr) return 0;
    const SystemProfile* profile = model->profile;
    if (profile == nullptr) return kButtonsWithoutProfile;
    // Stays the answer when the player's stored mode matches no entry of the list.
    int count = profile->button_count;
    if (has_pad_mode_list(*model)) {
        // The mode of player 2 stands for every later player.
        const int p = player_index(player) > 1 ? 1 : player_index(player);
        for (int i = 0; i < profile->pad_mode_count; ++i) {
            if (profile->pad_modes[i].id == model->settings.pad_mode[p]) {
                count = profile->pad_modes[i].button_count;
                break;
            }
        }
    }
    // The model's label rows hold LAUNCHER_MAX_BUTTONS entries per player, so a larger count from
    // a profile must not get through to callers that index them.
    return clamp_int(count, 0, LAUNCHER_MAX_BUTTONS);
}

void launcher_model_set_deadzone(LauncherModel* model, int player, int pct) {
    if (model != nullptr) model->settings.deadzone[player_index(player)] = clamp_int(pct, 0, 100);
}

void launcher_model_deadzone_delta(LauncherModel* model, int player, int delta) {
    if (model == nullptr) return;
    int32_t& deadzone = model->settings.deadzone[player_index(player)];
    // Added in long long so a large delta cannot overflow before the clamp; 95 with a delta of 10
    // gives 105, stored as 100.
    deadzone = clamp_int(static_cast<long long>(deadzone) + delta, 0, 100);
}

void launcher_model_set_mouse_source(LauncherModel* model, int enabled) {
    if (model == nullptr || !model->mouse_source_offered) return;
    // Happens for enabled 0 as well: player 1 leaves any gamepad for the keyboard, and only the
    // mouse flag differs. The source must be set before the pad mode follows it.
    model->settings.player_source[0] = LAUNCHER_SOURCE_KEYBOARD;
    forget_gamepad(*model, 0);
    follow_source_with_pad_mode(*model, 0);
    model->settings.mouse_enabled = enabled != 0 ? 1 : 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel* model, float sensitivity) {
    if (model != nullptr) store_clamped(&model->settings.mouse_sensitivity, sensitivity, 0.01f, 0.5f);
}

void launcher_model_toggle_mouse_invert_x(LauncherModel* model) {
    if (model != nullptr) model->settings.mouse_invert_x = toggled(model->settings.mouse_invert_x);
}

void launcher_model_toggle_mouse_invert_y(LauncherModel* model) {
    if (model != nullptr) model->settings.mouse_invert_y = toggled(model->settings.mouse_invert_y);
}

void launcher_model_set_mouse_bind(LauncherModel* model, int slot, int code) {
    if (model == nullptr || slot < 0 || slot > 2) return;
    // Every negative code is stored as -1, so unbound has a single form.
    model->settings.mouse_bind[slot] = code < 0 ? -1 : code;
}

void launcher_model_set_gyro_sensitivity(LauncherModel* model, float sensitivity) {
    if (model != nullptr && model->gyro_offered)
        store_clamped(&model->settings.gyro_sensitivity, sensitivity, 0.25f, 4.0f);
}

// The gamepad cases return pointers into the model, so that text lasts only as long as the model
// and changes when the player's source is set again.
const char* launcher_model_player_src_label(LauncherModel* model, int player) {
    if (model == nullptr) return "None";
    const LauncherModel& m = *model;
    const int p = player_index(player);
    switch (m.settings.player_source[p]) {
        case LAUNCHER_SOURCE_KEYBOARD:
            return (p == 0 && m.mouse_source_offered && m.settings.mouse_enabled) ? "Keyboard + Mouse"
                                                                                  : "Keyboard";
        case LAUNCHER_SOURCE_GAMEPAD:
            // "Gamepad" is what set_source stores for a null name, so it counts as no name and the
            // GUID, if there is one, is shown instead.
            if (m.pad_name[p][0] != '\0' && std::strcmp(m.pad_name[p], "Gamepad") != 0) return m.pad_name[p];
            if (m.settings.pad_guid[p][0] != '\0') return m.settings.pad_guid[p];
            return "Gamepad";
        default:
            return "None";
    }
}

void launcher_model_request_skip_toggle(LauncherModel* model) {
    if (model == nullptr) return;
    if (model->settings.skip_launcher) {
        model->settings.skip_launcher = 0;
        persist_skip(*model);
    } else {
        // Only opens the question; the setting stays off and the title is not told until
        // skip_confirm runs.
        model->skip_confirm_open = 1;
    }
}

void launcher_model_skip_confirm(LauncherModel* model) {
    if (model == nullptr) return;
    model->settings.skip_launcher = 1;
    model->skip_confirm_open = 0;
    persist_skip(*model);
}

void launcher_model_skip_cancel(LauncherModel* model) {
    // Closing the question leaves skip_launcher as it was, so there is nothing to persist.
    if (model != nullptr) model->skip_confirm_open = 0;
}

const char* launcher_button_name(int index) {
    return name_at(kButtonNames, index);
}

const char* launcher_hotkey_name(int index) {
    return name_at(kHotkeyNames, index);
}

const char* launcher_view_name(int index) {
    return name_at(kViewNames, index);
}

}  // extern "C"
