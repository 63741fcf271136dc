#pragma once
// The extras plugged into a console: PlayStation memory cards, the
// PlayStation multitap and its analog seats, the Nintendo DS virtual stylus
// and Nintendo 64 Transfer Pak cartridges per pak port. The title's
// inspectors judge the files; the model keeps their answers for the pages.
// Memory-card slots are 0..1 and pak ports 0..3: an operation on another slot
// or port does nothing and a query on one gives 0. Every operation accepts a
// null model (no effect, 0).

#include <stdint.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// --- Memory cards ---------------------------------------------------------
// Stores the card path (at most 511 characters, null: ""), forgets what was
// known of the slot's card and inspects the new one.
void launcher_model_set_memcard_path(LauncherModel* model, int slot, const char* path);
// Writes a blank card to `path` (through "<path>.tmp" and a rename), then
// stores the path as launcher_model_set_memcard_path does and marks the card
// fresh. A failed write (or an empty path) changes nothing.
void launcher_model_new_memcard(LauncherModel* model, int slot, const char* path);
void launcher_model_toggle_memcard(LauncherModel* model, int slot);
// Bit n set: block n of the card is in use. An inspected card gives its
// blocks, a fresh or rejected card none; a title without any inspector shows
// a fixed illustration (blocks 0, 2 and 5 on card 1; 0 and 3 on card 2).
uint16_t launcher_model_memcard_blocks_used(LauncherModel* model, int slot);

// With the title's memory-card inspector and a path in the slot: inspects
// the card; on success the slot's used-block bits, inspected flag and
// verdict are set. A failed inspection leaves the slot uninspected.
void lm_inspect_memcard(LauncherModel* model, int slot);

// --- Multitap and seats -----------------------------------------------------
// The PlayStation multitap exists for more than two players.
int launcher_model_multitap_available(LauncherModel* model);
int launcher_model_multitap_enabled(LauncherModel* model);
// Toggles it; the configured player moves to the last visible seat when its
// seat disappears.
void launcher_model_toggle_multitap(LauncherModel* model);
// The players the pages show: 1..8, but 2 on the PlayStation while more
// players need the multitap and it is off; 1 for a null model.
int launcher_model_visible_player_count(LauncherModel* model);
// Analog pads on the multitap seats: the multitap exists and the title does
// not restrict every pad to digital.
int launcher_model_multitap_analog_available(LauncherModel* model);
int launcher_model_multitap_analog_enabled(LauncherModel* model);
void launcher_model_toggle_multitap_analog(LauncherModel* model);

// --- Virtual stylus (virtual_stylus 1 on, -1 off, 0 counts as on) ------------
int launcher_model_virtual_stylus_available(LauncherModel* model);
int launcher_model_virtual_stylus_enabled(LauncherModel* model);
void launcher_model_toggle_virtual_stylus(LauncherModel* model);

// --- Transfer Pak -------------------------------------------------------------
// Usable pak ports: the visible players, capped by the descriptor's port
// count unless the profile gives every player a pak; 0..4. The per-port
// operations below act only on ports below this count.
int launcher_model_pak_ports(LauncherModel* model);
// Stores the Game Boy cartridge (at most 511 characters, null: ""); a
// non-empty path switches the port on. Re-inspects the port.
void launcher_model_set_tpak_rom(LauncherModel* model, int port, const char* path);
// Stores the cartridge's save file; re-inspects the port.
void launcher_model_set_tpak_save(LauncherModel* model, int port, const char* path);
// Empties both paths, returns the port to "on when a ROM is set" and leaves
// it uninspected.
void launcher_model_clear_tpak(LauncherModel* model, int port);
// tpak_enabled 1 on, -1 off, 0 on exactly when a ROM path is set.
int launcher_model_tpak_enabled(LauncherModel* model, int port);
// Flips the effective state: on becomes -1, off becomes 1.
void launcher_model_toggle_tpak(LauncherModel* model, int port);

// Clears the port's inspection; with the title's inspector and a ROM path on
// the port, inspects it again and keeps the record on success.
void lm_inspect_tpak(LauncherModel* model, int port);

#ifdef __cplusplus
}
#endif
