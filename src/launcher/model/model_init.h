#pragma once
// Building the launcher model from a title's descriptor and settings, handing
// the settings back when the window closes, and the few operations that move
// between pages or restore the title's default settings.

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Fills the model: copies and clamps the descriptor, repairs settings the
// title does not offer, chooses the console profile, finds the ROM to show
// first (`initial_path` when it opens, else the sidecar files), reads the
// password and memory cards, judges the BIOS, decides whether the first-run
// setup opens, and sets start labels on the binding rows (the bindings loader
// fills the real ones). `settings` and `desc` may be null.
void launcher_model_init(LauncherModel* model, const LauncherSettings* settings,
                         const LauncherDescriptor* desc, const char* initial_path);
// Copies the live settings to `out` (when not null), then remembers a
// verified cartridge ROM in its sidecar.
void launcher_model_commit(LauncherModel* model, LauncherSettings* out);

// Views above 9 are ignored; leaving the netplay view clears online_mode.
void launcher_model_set_view(LauncherModel* model, unsigned view);
void launcher_model_open_config(LauncherModel* model, int player);

int launcher_model_can_restore_defaults(LauncherModel* model);
void launcher_model_request_restore_defaults(LauncherModel* model);
void launcher_model_cancel_restore_defaults(LauncherModel* model);
void launcher_model_restore_defaults(LauncherModel* model);

#ifdef __cplusplus
}
#endif
