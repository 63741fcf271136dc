#pragma once
// Choosing the game image: a ROM for cartridge consoles, one file per disc
// for disc consoles. A chosen ROM is measured, hashed (without a leading
// copier header) and checked against the digests the title expects; a disc
// set keeps one path per slot.

#include <stdint.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// Takes a ROM or disc path ("" or null: none), or a ".sbi" subchannel file
// for the current disc, and refreshes everything derived from it. Returns the
// new msu1_patch_offered.
uint8_t launcher_model_set_rom(LauncherModel* model, const char* path);
char* launcher_model_rom_path(LauncherModel* model);
// The path handed to the game: the prepared patched ROM, else rom_path.
const char* launcher_model_effective_rom_path(LauncherModel* model);
// 1 when a ROM is loaded, at least one check is configured and every
// configured check matched.
int launcher_model_rom_verified(LauncherModel* model);

int launcher_model_disc_count(LauncherModel* model);
int launcher_model_disc_selected(LauncherModel* model);
int launcher_model_disc_number(LauncherModel* model, int index);
const char* launcher_model_disc_label(LauncherModel* model, int index);
// The slot's path, else the record's default; "" when none or out of range.
const char* launcher_model_disc_path(LauncherModel* model, int index);
const char* launcher_model_disc_suggested_name(LauncherModel* model, int index);
int launcher_model_disc_ready(LauncherModel* model, int index);
int launcher_model_discs_ready_count(LauncherModel* model);
void launcher_model_select_disc(LauncherModel* model, int index);
void launcher_model_set_disc_path(LauncherModel* model, int index, const char* path);
// Fills missing slots of a disc set from a located disc's file name; returns
// how many slots were filled.
int launcher_model_autofill_sibling_discs(LauncherModel* model);

#ifdef __cplusplus
}

namespace halvex::launcher {

// At least one ROM check (CRC-32, a SHA-256 list, a SHA-1 list) is set.
bool rom_checks_configured(const LauncherModel& model);
// Every configured check matched (true when none is configured).
bool rom_checks_matched(const LauncherModel& model);
// The profile's media are discs, which are never read or hashed.
bool disc_profile(const LauncherModel& model);

inline constexpr const char* kSbiNeedsDiscMessage =
    "Select a supported disc first, then select its matching SBI file.";

}  // namespace halvex::launcher
#endif
