#pragma once
// BIOS choice and verification. Every choice is judged by the title's
// bios_verify_cb; the model keeps the verdict (valid, needs a rebuild, a
// message). A BIOS that needs the game rebuilt first is staged behind a
// "Switch BIOS?" confirmation and, with a build set-up, regenerated for;
// without one the switch is undone. PLAY is blocked while the chosen BIOS is
// not valid or waits for its rebuild.

#include <stdint.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Judges the current bios_path again.
void launcher_model_refresh_bios_status(LauncherModel* model);
// Applies a choice without asking: stores it (absolute), clears a staged or
// pending switch, judges it and writes the sidecar files.
void launcher_model_set_bios_path(LauncherModel* model, const char* path);
// The player's choice ("" or null: the open BIOS): applied, refused or staged.
void launcher_model_request_bios_path(LauncherModel* model, const char* path);
void launcher_model_bios_confirm_accept(LauncherModel* model);
void launcher_model_bios_confirm_cancel(LauncherModel* model);
int launcher_model_bios_blocks_play(LauncherModel* model);
void launcher_model_bios_play_prompt(LauncherModel* model);
void launcher_model_bios_play_cancel(LauncherModel* model);
void launcher_model_bios_play_use_openbios(LauncherModel* model);
void launcher_model_bios_play_generate(LauncherModel* model);
uint8_t launcher_model_setup_needs_bios_regen(LauncherModel* model);
// Why the regeneration for the chosen BIOS cannot start now; null when it can
// (or when none is needed).
const char* launcher_model_setup_bios_regen_blocker(LauncherModel* model);
int launcher_model_can_start_bios_regen(LauncherModel* model);
void launcher_model_setup_start_bios_regen(LauncherModel* model);

#ifdef __cplusplus
}

namespace halvex::launcher {

// A pending switch goes back to the previous BIOS: path restored, staged path
// and pending flag cleared, status judged again, sidecars written.
void bios_undo_pending_switch(LauncherModel& model);
// A pending switch becomes final: staged path and pending flag cleared,
// sidecars written.
void bios_finish_pending_switch(LauncherModel& model);

inline constexpr const char* kBiosVerifyFailed = "BIOS verification failed.";
inline constexpr const char* kBiosUsingOpenBios = "Using OpenBIOS.";
inline constexpr const char* kBiosFileNotFound = "BIOS file not found.";
inline constexpr const char* kBiosSwitchDefaultText =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
    "OpenBIOS).";

}  // namespace halvex::launcher
#endif
