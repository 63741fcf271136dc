#pragma once
// The launcher's user interface: launcher_backend_run runs the Dear ImGui
// frame loop over the launcher window until the player chooses an action
// (Play, relaunch, quit) or closes the window. It owns the ImGui context and
// its SDL2 and OpenGL 3 back ends, the launcher's pictures, the font atlas
// with the colour emoji, and the list of connected gamepads; raw input goes
// through the event dispatcher, which also finishes binding captures. Each
// frame: events, metrics, fonts when the scale changed, gamepads, the root
// page, rendering, one step of the scripted test driver (LNG_SCRIPT), and
// the buffer swap.
//
// Environment: LNG_SMOKE_FRAMES (draw that many frames, then close) and
// LNG_NAV_ALWAYS (a value beginning with "1" keeps the navigation cursor
// visible). No "imgui.ini" is read or written.

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_theme.h"

#ifdef __cplusplus
extern "C" {
#endif

// Runs the frame loop on an open platform (its window and OpenGL context
// current) and returns the model's action: 1 launch, 2 quit, 3 relaunch.
// Closing the window without an action counts as Play (after the mods'
// apply call) when the model resumes a game, else as quit. A model whose
// action is already set draws no frame. Without a window the loop cannot
// run and the result is the model's action, or 2 when it has none.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);

#ifdef __cplusplus
}  // extern "C"

#include "launcher_ui/frame/fonts.h"

namespace halvex::launcher_ui {

// The frame loop in its three stages, so the test harness can draw single
// frames and look at them in between; launcher_backend_run is start, frame
// until it returns false, finish.
class FrameLoop {
public:
    // Start-up: ImGui context and back ends, pictures, font paths, the
    // scripted driver and the moderation list. False without a usable
    // platform (nothing was set up; finish still gives the result).
    bool start(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);
    // One pass of the loop; false once the loop has ended.
    bool frame();
    // Shut-down and the result.
    int finish();

private:
    LauncherPlatform* platform_ = nullptr;
    LauncherModel* model_ = nullptr;
    const LauncherTheme* theme_ = nullptr;
    bool running_ = false;
    bool first_ = true;
    long smoke_limit_ = 0;
    long smoke_count_ = 0;
    float built_scale_ = 0.0f;  // ui_scale of the last font build; 0 before the first
    FontSet fonts_;
};

}  // namespace halvex::launcher_ui
#endif
