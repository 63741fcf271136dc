#pragma once
// The launcher window entry: opens the launcher window, builds the model from
// the title's descriptor and settings, loads the bindings, runs the user
// interface's frame loop and hands the player's choice back as a result
// code. Main thread only (SDL); not re-entrant.
//
// The frame loop belongs to the user interface, which sits above this
// library: the program installs it with vantry_launcher_set_frame_loop
// before the first run (the game's start-up installs launcher_backend_run;
// tests install stand-ins).

#include <stddef.h>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_theme.h"

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of vantry_launcher_run_window.
enum {
    VANTRY_LAUNCHER_LAUNCH = 0,     // `out` holds the ROM path to run
    VANTRY_LAUNCHER_QUIT = 1,       // the player quit
    VANTRY_LAUNCHER_NO_WINDOW = 2,  // no launcher window could be shown
    VANTRY_LAUNCHER_RELAUNCH = 3,   // `out` holds the ROM path; vantry_launcher_relaunch_exe the program
};

// The frame loop: runs until the model's action is set or the window
// closes, and returns the action (1 launch, 2 quit, 3 relaunch).
typedef int (*LauncherFrameLoopFn)(LauncherPlatform* platform, LauncherModel* model,
                                   const LauncherTheme* theme);

// Installs the frame loop every later run uses; null uninstalls (a run then
// opens no window and returns VANTRY_LAUNCHER_NO_WINDOW).
void vantry_launcher_set_frame_loop(LauncherFrameLoopFn loop);

// The executable path kept by the last relaunch result; emptied at the start
// of every run.
extern char g_last_relaunch_exe[512];

// Shows the launcher and returns one of the result codes above. `title` null
// means "Launcher"; `settings` may be null (nothing loaded or saved); `desc`
// may be null (a generic launcher); `rom_path` is the ROM to show first (may
// be null); `base_dir` is not read. With the picker self-test requested,
// without a desktop (neither DISPLAY nor WAYLAND_DISPLAY set), or when the
// window does not open, nothing is loaded or saved and `out` is untouched. On launch and relaunch `out` (when
// not null and `out_size` is not 0) receives the effective ROM path (the patched-ROM cache file when a patch
// was prepared), else `rom_path`, else "". Quitting clears the settings' netplay launch record.
int vantry_launcher_run_window(const char* title, LauncherSettings* settings, const LauncherDescriptor* desc,
                               const char* base_dir, const char* rom_path, char* out, size_t out_size);

// After a relaunch result: copies the program to run into `buf` (cut to
// size - 1 characters) and returns 1; 0 when none is kept or `buf` is null or
// `size` is 0.
int vantry_launcher_relaunch_exe(char* buf, size_t size);

// Whether closing the launcher leaves SDL running (for a title that keeps
// using SDL afterwards).
void vantry_launcher_set_preserve_sdl(int preserve);

#ifdef __cplusplus
}  // extern "C"
#endif
