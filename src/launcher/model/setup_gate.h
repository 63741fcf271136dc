#pragma once
// The decisions of the first-run setup dialog and the PLAY gate: whether the
// toolchain step may advance, whether setup may finish, whether PLAY may
// launch, whether the loaded disc may be played online.

#include <stdint.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

int launcher_model_can_advance_toolchain(LauncherModel* model);
void launcher_model_skip_toolchain_update(LauncherModel* model);
uint8_t launcher_model_setup_media_confirm_only(LauncherModel* model);
uint8_t launcher_model_can_finish_setup(LauncherModel* model);
void launcher_model_finish_setup(LauncherModel* model);
// The PLAY gate: a ROM or disc of known size, a patch path when the patch is
// on, the media checks, the BIOS verdict, and no job running.
int launcher_model_can_launch(LauncherModel* model);
int launcher_model_netplay_disc_ok(LauncherModel* model);

#ifdef __cplusplus
}
#endif
