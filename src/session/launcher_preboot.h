#pragma once
// The game-side launcher entry, called by `main` before the pre-run
// validation. It takes "--launcher" and "--no-launcher" out of the arguments
// and decides whether the launcher window runs: not for a tool run ("--tcp",
// "--steps", "--frames", "--dump-bmp", "--dump-png", "--no-window",
// "--load-state", "--rom", "--help", "-h"), not with "--no-launcher" or
// HALVEX_NO_LAUNCHER set to a text that does not begin with "0" (unless
// "--launcher" is given), and not when the saved skip-launcher setting is on
// (then only the setting options are appended). Otherwise it loads the
// [Launcher] settings of "config.ini", the last ROM and BIOS from "rom.cfg"
// and "bios.cfg" (else the quoted [rom] and [bios] paths of the per-game
// configuration), describes the title to the launcher and runs its window.
// On launch it saves [Launcher], appends "--rom" and "--bios" with the chosen
// files while it rewrites "rom.cfg" and "bios.cfg", then the setting options.

#include <cstddef>
#include <string>
#include <vector>

#include "launcher/model/descriptor.h"
#include "launcher/model/settings.h"
#include "session/run_options.h"

namespace halvex {

// The launcher window as the hand-off calls it (vantry_launcher_run_window's
// shape): 0 launch with the ROM path in `out`, 1 quit, 2 no window,
// 3 relaunch.
using LauncherWindowFn = int (*)(const char* title, LauncherSettings* settings,
                                 const LauncherDescriptor* desc, const char* base_dir, const char* rom_path,
                                 char* out, std::size_t out_size);

// The window every later hand-off runs; null goes back to the real launcher
// window. For tests, which run the hand-off against scripted stand-ins.
void set_launcher_window(LauncherWindowFn window);

// The folder of the launcher's files: `program_folder` when not empty, else
// the parent of element 0 as written, else ".".
std::string launcher_base_folder(const std::vector<std::string>& args, const std::string& program_folder);

}  // namespace halvex

// The hand-off itself. `program_folder`, when not empty, is the folder
// "config.ini", "keybinds.ini", "rom.cfg" and "bios.cfg" are found in (the
// executable's absolute folder, which `main` computes, whatever the working
// directory); empty takes the parent of element 0 as written, or "." when it
// has none. The sidecars are written there only, with absolute paths. Returns 1 when the player quit in the
// launcher, else 0 with `args` as the game is to run with.
int halvex_launcher_preboot(std::vector<std::string>& args, const halvex::RunOptions& options,
                            const std::string& program_folder = std::string());

// The game's hook: installs the launcher's frame loop, the title's BIOS check
// (the title's expected BIOS digest, judged by the machine's BIOS loader) and
// the program folder of the launcher's sidecars, then forwards to
// halvex_launcher_preboot. Non-zero: the player quit (the process then ends
// with 0); zero: go on with `args` as they now stand.
int game_launcher_preboot(std::vector<std::string>& args, const halvex::RunOptions& options,
                          const std::string& program_folder = std::string());
