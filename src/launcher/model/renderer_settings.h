#pragma once
// The renderer choice. A title describes its renderers by identifier list
// (renderer_ids, with optional display labels), by label list alone, or not
// at all (two renderers, 0 and 1); the settings' renderer_index and
// renderer_id must stay consistent with that description.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// With renderer_offered: makes renderer_index and renderer_id consistent
// with the title's description (a stored identifier the title no longer
// lists falls back to its first renderer).
void launcher_model_apply_renderer_settings(LauncherModel* model);

#ifdef __cplusplus
}
#endif
