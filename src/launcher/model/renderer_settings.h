#pragma once
// The renderer choice, the post-processing shader and vertical sync. A title
// describes its renderers by identifier list (renderer_ids, with optional
// display labels), by label list alone, or not at all (two renderers, 0 and
// 1, named by the profile's pair or "Software" and "OpenGL"); the settings'
// renderer_index and renderer_id must stay consistent with that description.
// Labels point into the title's lists, the profile or constant text; a null
// model changes nothing, its queries give 0, null or "" and its labels read
// as those of a zero-filled model.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// With renderer_offered: makes renderer_index and renderer_id consistent
// with the title's description (a stored identifier the title no longer
// lists falls back to its first renderer).
void launcher_model_apply_renderer_settings(LauncherModel* model);

// The next renderer, wrapping to the first.
void launcher_model_toggle_renderer(LauncherModel* model);
// Chooses by position, clamped to the list (renderer_offered).
void launcher_model_set_renderer(LauncherModel* model, int index);
// Chooses the listed renderer with that identifier; an unknown one changes
// nothing (renderer_offered).
void launcher_model_set_renderer_id(LauncherModel* model, const char* id);
const char* launcher_model_renderer_id(LauncherModel* model);
int launcher_model_renderer_count(LauncherModel* model);
int launcher_model_renderer_offered(LauncherModel* model);
const char* launcher_model_renderer_note(LauncherModel* model);  // may be null
const char* launcher_model_renderer_label_at(LauncherModel* model, int index);
const char* launcher_model_renderer_label(LauncherModel* model);

// Stores the shader (at most 511 characters); a non-empty one moves the
// picture to renderer 1, the hardware renderer, which alone runs shaders
// (shader_offered). Clearing it leaves the renderer as it is.
void launcher_model_set_shader_path(LauncherModel* model, const char* path);
void launcher_model_clear_shader_path(LauncherModel* model);

// Vertical sync 1 on, 2 off, 3 adaptive (vsync_offered).
void launcher_model_set_vsync(LauncherModel* model, int mode);
void launcher_model_cycle_vsync(LauncherModel* model);   // 1 -> 2 -> 3 -> 1
void launcher_model_toggle_vsync(LauncherModel* model);  // on <-> off
const char* launcher_model_vsync_label(LauncherModel* model);

#ifdef __cplusplus
}
#endif
