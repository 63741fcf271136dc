#pragma once
// The title's battery save (the descriptor's save_path): importing another
// save file over it and clearing it. Both keep the save they replace in
// "<save>.bak" first, and neither touches the save unless that backup was
// written: a save is never lost to a failed import or clear. Each attempt
// that gets as far as a save path leaves a line for the player in the
// model's save_status (save_status_alert set for a refusal or a failure):
// what was imported or deleted and where the backup went, or why nothing
// changed.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Copies `src` over the save file. The copy is staged in "<save>.tmp" first;
// an existing save is then backed up and the staged copy renamed over it. A
// source that is the save file itself is refused, and so is one whose size
// is none of the sizes of the chosen game image's save kind (the
// descriptor's save_kind_cb; without it any size goes). 1 when the save was
// replaced; 0 (nothing changed) for a null model, an empty save path or
// source, a refused source, one that cannot be read, or a failed backup or
// rename.
int launcher_model_import_sram(LauncherModel* model, const char* src);

// Backs the save file up, then deletes it. 1 when it was deleted; 0 (nothing
// changed) when there is no save file to open or the backup failed.
int launcher_model_clear_sram(LauncherModel* model);

// "Clear" asks first: the request opens the confirmation (save_clear_confirm_open)
// when there is a save file to delete; confirming closes it and clears the
// save (the result of launcher_model_clear_sram), cancelling only closes it.
void launcher_model_request_clear_sram(LauncherModel* model);
int launcher_model_clear_sram_confirm(LauncherModel* model);
void launcher_model_clear_sram_cancel(LauncherModel* model);

#ifdef __cplusplus
}
#endif
