#pragma once
// Binding capture: while a binding is being captured, the user interface's
// event loop routes the next key, pad input or (with capture_mouse_ok) mouse
// button to the capture instead of the pages. One capture runs at a time: a
// button capture (one button, an alternate slot, a pad input, or the
// PlayStation's map-all sequence), an assist-tool binding, a hotkey or a
// camera action; starting one ends the others. The captured code is stored
// by launcher_model_set_captured_key/pad; ending the capture is the caller's
// next step (launcher_model_map_all_advance during a map-all sequence, else
// launcher_model_cancel_capture). Codes are opaque here (0 = unbound).
// Every operation accepts a null model and then does nothing.

#include <stdbool.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LAUNCHER_MAP_ALL_STEPS = 24 };

// Button captures for buttons below the profile's count (12 without a
// profile). The slot is 1 (alternate) when `slot` is 1, else 0.
void launcher_model_begin_capture(LauncherModel* model, int button);
void launcher_model_begin_capture_slot(LauncherModel* model, int button, int slot);
// A pad capture; a button out of range turns a running capture into a pad
// capture and otherwise does nothing.
void launcher_model_begin_pad_capture(LauncherModel* model, int button);
// The PlayStation profile's sequence over all 24 buttons in the pad's order,
// from the configured player's gamepad when it has one, else its keyboard.
void launcher_model_begin_map_all(LauncherModel* model);
// The next button of the sequence; after the 24th the sequence ends with
// every capture field cleared.
void launcher_model_map_all_advance(LauncherModel* model);
// A capture of assist-tool binding `index` (assist_controls_offered).
void launcher_model_begin_assist_capture(LauncherModel* model, int index, bool pad);
// Ends a button, map-all or assist capture.
void launcher_model_cancel_capture(LauncherModel* model);
void launcher_model_begin_hk_capture(LauncherModel* model, int hotkey);  // 0..17
void launcher_model_cancel_hk_capture(LauncherModel* model);
void launcher_model_begin_camera_capture(LauncherModel* model, int action);  // 0..11
void launcher_model_cancel_camera_capture(LauncherModel* model);

// Stores the code of a running key (respectively pad) capture: into the
// assist binding, or into the configured player's binding of the button when
// the button is below that player's button count. The capture stays active.
void launcher_model_set_captured_key(LauncherModel* model, int code);
void launcher_model_set_captured_pad(LauncherModel* model, int code);

// The player's 24 key and 24 pad bindings back to the title's defaults
// (assist_controls_offered and defaults_offered).
void launcher_model_reset_player_bindings(LauncherModel* model, int player);
// The assist-tool bindings back to the title's defaults
// (assist_controls_offered).
void launcher_model_reset_assist_bindings(LauncherModel* model);

#ifdef __cplusplus
}

namespace halvex::launcher {

// The buttons of a PlayStation pad in the order the map-all sequence asks for
// them: the D-pad, the left stick, the face buttons, the right stick, the
// shoulders, Start and Select, the stick clicks.
inline constexpr int kPsxGamepadBindOrder[LAUNCHER_MAP_ALL_STEPS] = {
    0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13,
};

}  // namespace halvex::launcher
#endif
