#pragma once
// The audio options (output rate, volume, high-quality sound processing) and
// the system options (rewind, FMV skipping, turbo loads, language, the stick
// dead zone steps). Each writes only the model's live settings; the rewind
// options need the title's rewind_offered. Labels with a number are formatted
// into a buffer owned by the label function, valid until its next call; a
// null model changes nothing and its labels read as those of a zero-filled
// model.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Output rate 32000 -> 32768 -> 44100 -> 48000 -> 32040 -> 32000 (any other: 32000).
void launcher_model_cycle_freq(LauncherModel* model);
const char* launcher_model_freq_label(LauncherModel* model);        // "%d Hz"
void launcher_model_volume_delta(LauncherModel* model, int delta);  // kept in 0..100
void launcher_model_toggle_spu_hq(LauncherModel* model);

void launcher_model_toggle_rewind_enabled(LauncherModel* model);
void launcher_model_cycle_rewind_depth(LauncherModel* model);  // 50 -> 100 -> 150 -> 200 -> 50
const char* launcher_model_rewind_depth_label(LauncherModel* model);
void launcher_model_cycle_rewind_interval(LauncherModel* model);  // 1 -> 4 -> 8 -> 12 -> 15 -> 30 -> 1
const char* launcher_model_rewind_interval_label(LauncherModel* model);

void launcher_model_toggle_skip_fmv(LauncherModel* model);
void launcher_model_toggle_turbo_loads(LauncherModel* model);

// The title's languages ("" without a list).
void launcher_model_cycle_language(LauncherModel* model);
const char* launcher_model_language_label(LauncherModel* model);

// The dead zone of players 1 and 2 in steps of 5 % up to 50 %, then 0.
void launcher_model_cycle_deadzone_pct(LauncherModel* model);
const char* launcher_model_deadzone_pct_label(LauncherModel* model);  // "%d%%"

#ifdef __cplusplus
}
#endif
