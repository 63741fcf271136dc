#pragma once
// Media and extra options of the settings pages: the audio output device, the
// SNES MSU-1 audio pack, the Game Boy Advance solar sensor's location and
// light, integer scaling and the NES HD pack folder. Each writes only the
// model's live settings; an option whose capability byte the title did not
// set does nothing. A null model is accepted (no effect).

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// "" (or null) is the system's default device; at most 127 characters.
void launcher_model_set_audio_device(LauncherModel* model, const char* name);
const char* launcher_model_audio_device_label(LauncherModel* model);  // "(system default)" when empty

void launcher_model_toggle_msu1(LauncherModel* model);                    // msu1_offered
void launcher_model_set_msu1_dir(LauncherModel* model, const char* dir);  // at most 511 characters

// The location that decides the live sunlight (solar_offered): the text
// without surrounding blanks and tabs, at most 15 (zip) or 7 (country)
// characters.
void launcher_model_set_solar_zip(LauncherModel* model, const char* text);
void launcher_model_set_solar_country(LauncherModel* model, const char* text);
// 0 live sunlight, 1 a fixed light level.
void launcher_model_set_solar_source(LauncherModel* model, int source);
void launcher_model_set_solar_manual_step(LauncherModel* model, int step);  // 0..8
void launcher_model_set_solar_full_sun(LauncherModel* model, int watts);    // 300..1200 W/m2

void launcher_model_toggle_integer_scale(LauncherModel* model);             // integer_scale_offered
void launcher_model_toggle_hdpack(LauncherModel* model);                    // hdpack_offered
void launcher_model_set_hdpack_dir(LauncherModel* model, const char* dir);  // at most 511 characters

#ifdef __cplusplus
}
#endif
