#pragma once
// ROM patches applied at PLAY into a cache named by digests, the MSU-1 audio
// patch a title may offer, and the NES light-gun toggles.
//
// The patched-ROM cache: in the title's cache folder, "<rom sha1>-<patch
// sha1><ext>" (lower-case hex digests of the source ROM data and of the patch
// file, the ROM file's extension or ".rom"), holding the patched image alone,
// written through "<name>.tmp" and a rename.

#include <stdint.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// With patches offered: stores the patch path, forgets a prepared patched
// ROM and its status, and switches the patch on exactly for a non-empty path.
void launcher_model_set_rom_patch(LauncherModel* model, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* model);
void launcher_model_toggle_rom_patch(LauncherModel* model);
// Builds the patched ROM for PLAY: 1 go ahead (with the patched ROM, or the
// plain one when no patch is on), 0 refused with the reason in patch_status.
int launcher_model_prepare_rom_patch(LauncherModel* model);

// Applies the title's MSU-1 IPS patch to the ROM, writes the result beside
// it ("game.sfc" gives "game.msu1.sfc") and chooses it. Failures are reported
// on standard error only.
void launcher_model_apply_msu1_patch(LauncherModel* model);
void launcher_model_skip_msu1_patch(LauncherModel* model);

void launcher_model_toggle_zapper_mouse(LauncherModel* model);
void launcher_model_toggle_zapper_crosshair(LauncherModel* model);

#ifdef __cplusplus
}

namespace halvex::launcher {

// The extension a cache file takes from the ROM's file name: the text from
// its last "." when that is at most 12 characters, else ".rom".
void patched_rom_extension(const char* rom_path, char out[13]);

}  // namespace halvex::launcher
#endif
