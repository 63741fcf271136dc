#pragma once
// The launcher's scripted driver, for automated tests and screenshots:
// LNG_SCRIPT holds user actions separated by ';', and the launcher's frame
// loop runs one per frame: switch pages, pick the player being configured,
// start a binding capture, resize the window, click, press keys, type text,
// wait, write a PNG of the window, close the launcher. Clicks, keys and text
// are pushed as ordinary SDL events, so they take the same road as real
// input. The user interface calls launcher_debug_init once its textures and
// fonts are set up, and launcher_debug_step every frame after the frame's
// draw data is rendered and before the buffers are swapped. User-interface
// thread only, with the launcher's OpenGL context current.
//
// Commands: "view:NAME" (dashboard, settings, controller, assist_tools,
// credits, netplay_mode, netplay, lobby), "player:N" (0..7), "capbtn:N",
// "caphk:N", "size:WxH", "click:X,Y" (window coordinates), "key:NAME" (an
// SDL key name, or "escape"), "text:TEXT", "wait:N" (frames), "shot:PATH",
// "quit". When every command has run, the next frame closes the launcher.

#include <stdbool.h>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"

#ifdef __cplusplus
extern "C" {
#endif

// Reads LNG_SCRIPT (nothing when unset or empty) and cuts it into at most 64
// commands; prints "[dbg] script: N commands" to standard error when it kept
// any.
void launcher_debug_init(void);
// A script with at least one command is loaded.
bool launcher_debug_active(void);
// Runs at most one command; nothing without a script or once the model's
// action is set.
void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);

// Writes a PNG of the lower-left width x height pixels of the current OpenGL
// read buffer (rows turned top to bottom, alpha dropped). 0 at once for a
// size that is not positive; 1 on success, 0 on failure.
int launcher_capture_png(const char* path, int width, int height);

#ifdef __cplusplus
}  // extern "C"

namespace halvex::launcher {

inline constexpr int kScriptMaxCommands = 64;
inline constexpr int kScriptMaxChars = 2047;

// The commands kept by the last launcher_debug_init.
int script_command_count();
const char* script_command(int index);

// The text of the last "text:" command.
const char* script_last_text();

// Forgets the loaded script (an idle driver), for tests.
void script_driver_reset();

}  // namespace halvex::launcher
#endif
