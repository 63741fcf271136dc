#include "launcher/model/binding_capture.h"

#include <algorithm>

namespace {

constexpr int kButtonsWithoutProfile = 12;

// Captures may start for any button the profile has.
bool capturable_button(const LauncherModel& m, int button) {
    const int limit = m.profile == nullptr ? kButtonsWithoutProfile
                                           : std::clamp(static_cast<int>(m.profile->button_count), 0,
                                                        static_cast<int>(LAUNCHER_MAX_BUTTONS));
    return button >= 0 && button < limit;
}

}  // namespace

extern "C" {

void launcher_model_begin_capture(LauncherModel* model, int button) {
    if (model == nullptr || !capturable_button(*model, button)) return;
    model->capture_active = 1;
    model->capture_button = button;
    model->capture_slot = 0;
    model->capture_pad = 0;
    model->capture_mouse_ok = 1;
    model->camera_capture_active = 0;
    model->capture_assist = 0;
    model->hk_capture_active = 0;
}

void launcher_model_begin_hk_capture(LauncherModel* model, int hotkey) {
    if (model == nullptr || hotkey < 0 || hotkey >= LAUNCHER_HOTKEYS) return;
    model->capture_active = 0;
    model->camera_capture_active = 0;
    model->hk_capture_active = 1;
    model->hk_capture_index = hotkey;
}

}  // extern "C"
