#pragma once
// The one-line sidecar files that remember the player's choices across runs:
// "rom.cfg" (or the title's own name), "disc.cfg" and "bios.cfg". Each holds
// paths, one per line; a reader takes the first line, drops trailing carriage
// returns and line feeds, and accepts it only when it names a file that
// opens. Every write goes through "<name>.tmp" and a rename, so a reader
// never sees half a line.

#include <stddef.h>

#include "launcher/model/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// The folder the sidecars are kept in: the executable's folder, unless the
// program named another one (below). The working folder is never used.
const char* lm_program_folder(void);

// `name` alone when it has a "/" or "\\", is drive-qualified ("C:..."), or
// `dir` is null or empty; else dir + "/" + name. 1 when that fits in `size`
// and is not empty; 0 for an empty name or a result that does not fit.
int lm_cache_candidate_path(const char* dir, const char* name, char* out, size_t size);

// Writes `text` and a line feed to dir + "/" + name ("/" left out when `dir`
// ends in one; `name` alone for a null or empty `dir`), or removes that file
// when `text` is null or empty. Nothing for an empty name or a path of 1,100
// characters or more. Failures are silent.
void lm_write_sidecar_in_dir(const char* dir, const char* name, const char* text);

// 1 and the remembered path in `out` when the sidecar in the program folder
// (or at `sidecar_name` itself when it has a folder part) names a file that
// opens for reading.
int lm_try_cached_rom_name(const char* sidecar_name, char out[512]);

// Writes "rom.cfg", "disc.cfg" and "bios.cfg" (absolute paths; a sidecar
// without a path is removed) in the program folder and the folder of the
// last build's executable, then tells
// the title through its persist callback; returns that callback's result,
// or 0 without one.
int lm_persist_setup_sidecars(LauncherModel* model);

// For a verified cartridge ROM of a title without build set-up: its absolute
// path into the ROM sidecar in the program folder.
void lm_persist_cart_rom(LauncherModel* model);

#ifdef __cplusplus
}

namespace halvex::launcher {

// The program folder lm_program_folder reports from now on; null or empty
// goes back to the executable's folder. The game's start-up sets the folder
// it computed; tests point it at a scratch folder.
void set_program_folder(const char* folder);

}  // namespace halvex::launcher
#endif
