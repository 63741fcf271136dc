#pragma once
// Every SDL event of the launcher passes through dispatch_event before Dear
// ImGui may see it. Without an open capture it goes to ImGui (positions in
// logical units). While the controller page, the hotkeys panel or the
// assist tools have a capture open in the model, the next suitable key,
// mouse button, gamepad button, button chord or stick motion becomes that
// binding instead, stored through the binding operations, and ImGui sees no
// input at all. User-interface thread only.

#include <SDL.h>

#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"

namespace halvex::launcher_ui {

// A stick or trigger counts once it is this far from its centre.
inline constexpr int kAxisCaptureThreshold = 20000;
// The D-pad buttons (SDL numbering) the PlayStation profile's inputs 0..3
// (up, down, left, right) expect.
inline constexpr int kExpect[4] = {11, 12, 13, 14};

void dispatch_event(LauncherPlatform* platform, LauncherModel* model, const SDL_Event& event);

// Once per frame after the gamepads are polled: ends a wait for the pad to
// come back to rest, and binds the PlayStation D-pad inputs from the pad's
// held buttons (some pads report the D-pad without button events).
void poll_psx_dpad(LauncherModel* model);

}  // namespace halvex::launcher_ui
