#pragma once
// The shape of the picture: the aspect choice (a title's own list of names,
// or 4:3 with 16:9 and 21:9 as its aspect bits offer them), the combined
// view-mode button that walks native, fixed wide, the aspect choices and the
// adaptive view, and the display layout. These write only the model's live
// settings. Labels point into the title's lists or constant text; a null
// model changes nothing and reads as a zero-filled one.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 for aspect 0 (4:3 is always offered), for 1 and 2 the aspect bits 1 and
// 2; 0 for anything else.
int launcher_model_aspect_offered(LauncherModel* model, int aspect);
// The next aspect; nothing changes while the adaptive view runs fullscreen.
void launcher_model_cycle_aspect(LauncherModel* model);
const char* launcher_model_aspect_label(LauncherModel* model);

// One button over every view: Native -> the aspect choices (or 16:9 fixed)
// -> Adaptive (when offered) -> Native.
void launcher_model_cycle_view_mode(LauncherModel* model);
const char* launcher_model_view_mode_label(LauncherModel* model);

// The title's display layouts ("Default" without a list).
void launcher_model_cycle_display_layout(LauncherModel* model);
const char* launcher_model_display_layout_label(LauncherModel* model);

#ifdef __cplusplus
}
#endif
