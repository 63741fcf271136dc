#pragma once
// The title's battery save (the descriptor's save_path): importing another
// save file over it and clearing it. Both keep the save they replace in
// "<save>.bak" first, and neither touches the save unless that backup was
// written: a save is never lost to a failed import or clear.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Copies `src` over the save file. The copy is staged in "<save>.tmp" first;
// an existing save is then backed up and the staged copy renamed over it. A
// source that is the save file itself is refused. 1 when the save was
// replaced; 0 (nothing changed) for a null model, an empty save path or
// source, a source that cannot be read, or a failed backup or rename.
int launcher_model_import_sram(LauncherModel* model, const char* src);

// Backs the save file up, then deletes it. 1 when it was deleted; 0 (nothing
// changed) when there is no save file to open or the backup failed.
int launcher_model_clear_sram(LauncherModel* model);

#ifdef __cplusplus
}
#endif
