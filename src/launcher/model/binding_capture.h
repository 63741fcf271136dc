#pragma once
// Binding capture: while a binding is being captured, the user interface's
// event loop routes the next key, pad input or (with capture_mouse_ok) mouse
// button to the capture instead of the pages. One capture runs at a time;
// starting one ends the others. Every operation accepts a null model and
// then does nothing.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// A key capture of a button below the profile's count (12 without a
// profile), into the primary slot.
void launcher_model_begin_capture(LauncherModel* model, int button);
void launcher_model_begin_hk_capture(LauncherModel* model, int hotkey);  // 0..17

#ifdef __cplusplus
}
#endif
