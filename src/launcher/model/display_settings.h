#pragma once
// The picture settings of the video page: toggles, clamped setters, fixed
// value cycles and the labels of their buttons. Each writes only the model's
// live settings; an operation whose capability byte the title did not set
// does nothing. The aspect, view-mode and display-layout choices are in
// view_mode.h.
//
// Labels with a number are formatted into a buffer owned by the label
// function: the text stays valid until that function is called again. A null
// model changes nothing; its labels read as those of a zero-filled model.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Window scale: 1 -> 2 -> ... -> 6 -> 1 (anything outside 0..5 gives 1).
void launcher_model_cycle_scale(LauncherModel* model);
void launcher_model_set_scale(LauncherModel* model, int scale);  // clamped to 1..6
const char* launcher_model_scale_label(LauncherModel* model);    // "%dx"

// Linear filtering on/off; switching it on drops the sharp filter.
void launcher_model_toggle_filter(LauncherModel* model);
// Nearest -> Linear -> Sharp fractional -> Nearest (sharp_filter_offered).
void launcher_model_cycle_scaling_filter(LauncherModel* model);
const char* launcher_model_scaling_filter_label(LauncherModel* model);

void launcher_model_toggle_affine_filter(LauncherModel* model);       // affine_filter_offered
void launcher_model_toggle_frame_blend(LauncherModel* model);         // frame_blend_offered
void launcher_model_set_run_ahead(LauncherModel* model, int frames);  // 0..4, run_ahead_offered
void launcher_model_toggle_widescreen(LauncherModel* model);          // widescreen_offered
void launcher_model_toggle_adaptive_view(LauncherModel* model);       // adaptive_view_offered

// Wide-view cells, only for a profile that offers them: (ws_cells, 8 when
// 0) + delta clamped to 1..16. Returns the new count, 0 when not offered.
int launcher_model_ws_cells_delta(LauncherModel* model, int delta);
const char* launcher_model_ws_cells_label(LauncherModel* model);  // "%d cells"

// Window width 960 -> 1280 -> 1600 -> 1920 -> 960 (any other width: 1280).
void launcher_model_cycle_window_size(LauncherModel* model);
// "W × H": the height follows the aspect (4:3, 16:9 or 21:9).
const char* launcher_model_window_size_label(LauncherModel* model);

// Fullscreen 0 off, 1 borderless, 2 exclusive.
void launcher_model_cycle_fullscreen(LauncherModel* model);
void launcher_model_set_fullscreen(LauncherModel* model, int mode);
void launcher_model_toggle_fullscreen(LauncherModel* model);
const char* launcher_model_fullscreen_label(LauncherModel* model);

// Screen kinds of the profile (the four generic kinds without a list).
void launcher_model_cycle_screen_kind(LauncherModel* model);
const char* launcher_model_screen_kind_label(LauncherModel* model);

// Scanlines (scanlines_offered); switching them on with strength 0 gives 50.
void launcher_model_toggle_scanlines(LauncherModel* model);
void launcher_model_set_scanline_strength_pct(LauncherModel* model, int pct);  // 1..100
int launcher_model_scanline_strength_pct(LauncherModel* model);                // 50 when unset

// Frame interpolation and its target rate (0: the display's refresh).
void launcher_model_toggle_frame_interp(LauncherModel* model);
void launcher_model_cycle_interp_fps(LauncherModel* model);
const char* launcher_model_interp_fps_label(LauncherModel* model);

void launcher_model_cycle_supersampling(LauncherModel* model);  // 1 -> 2 -> 3 -> 4 -> 1
const char* launcher_model_supersampling_label(LauncherModel* model);
void launcher_model_cycle_aa(LauncherModel* model);  // 0 -> 2 -> 4 -> 8 -> 0
const char* launcher_model_aa_label(LauncherModel* model);
void launcher_model_toggle_texture_filter(LauncherModel* model);
const char* launcher_model_texture_filter_label(LauncherModel* model);
// 1 nearest, 2 bilinear, 3 sharp, 4 bicubic (fmv_filter_offered).
void launcher_model_cycle_fmv_filter(LauncherModel* model);
const char* launcher_model_fmv_filter_label(LauncherModel* model);

void launcher_model_toggle_geometry_correction(LauncherModel* model);
// 1 when the correction is on but has nothing to correct (no supersampling).
int launcher_model_geometry_correction_inert(LauncherModel* model);
void launcher_model_toggle_perspective_texturing(LauncherModel* model);

#ifdef __cplusplus
}
#endif
