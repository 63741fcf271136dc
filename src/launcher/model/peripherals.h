#pragma once
// The extras plugged into a console that the model inspects: Transfer Pak
// ports and PlayStation memory cards. The title's inspectors judge the files;
// the model keeps their answers for the pages.

#include <stdint.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Usable pak ports: the visible players (2 on the PlayStation profile while
// the multitap is off), capped by the descriptor's port count unless the
// profile gives every player a pak; 0..4.
int launcher_model_pak_ports(LauncherModel* model);

// Clears the port's inspection; with the title's inspector and a ROM path on
// the port, inspects it again and keeps the record on success.
void lm_inspect_tpak(LauncherModel* model, int port);

// With the title's memory-card inspector and a path in the slot: inspects
// the card; on success the slot's used-block bits, inspected flag and
// verdict are set. A failed inspection leaves the slot uninspected.
void lm_inspect_memcard(LauncherModel* model, int slot);

#ifdef __cplusplus
}
#endif
