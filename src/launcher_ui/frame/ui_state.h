#pragma once
// What the launcher's frame loop owns for the whole window and the pages
// read: the theme of the running loop, the launcher's pictures, the
// connected gamepads, and the two switches of gamepad navigation. Set up and
// torn down by launcher_backend_run; user-interface thread only.

#include "launcher/gamepad/gamepad_poll.h"
#include "launcher/window/launcher_texture.h"
#include "launcher/window/launcher_theme.h"

namespace halvex::launcher_ui {

inline constexpr int kCartKinds = 5;
// Cartridge icons, indexed like g_cart: generic, then the four cartridge kinds.
inline constexpr const char* kCartFiles[kCartKinds] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga",
                                                       "cart_yellow.tga", "cart_green.tga"};

// The theme of the running frame loop, for helpers that take no theme.
extern const LauncherTheme* g_th;

// The launcher's pictures; a texture whose id is 0 did not load and the pages
// leave it out.
extern LauncherTexture g_boxart;
extern LauncherTexture g_pad;
extern LauncherTexture g_pad_analog;
extern LauncherTexture g_pad_digital;
extern LauncherTexture g_brand;
extern LauncherTexture g_wordmark;
extern LauncherTexture g_cart[kCartKinds];
extern LauncherTexture g_tpak;
extern LauncherTexture g_verdict_ok;
extern LauncherTexture g_verdict_warn;
extern LauncherTexture g_verdict_bad;
extern LauncherTexture g_verdict_none;
extern LauncherTexture g_memcard;

// The controllers connected in this frame.
extern LauncherGamepad g_pads[LAUNCHER_MAX_OPEN_GAMEPADS];
extern int g_pad_count;

// Gamepad navigation stays off until a gamepad button has reached the
// interface once in this run of the frame loop.
extern bool s_pad_nav_armed;
// The controller page's automatic mapping: the step it is at, negative while
// it is not running, and the player it maps. Gamepad navigation stays off
// while it runs.
extern int s_automap_i;
extern int s_automap_player;

// A rectangle in the window's logical coordinates.
struct UiRect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
// Where the controller page drew "Cancel Auto Map" in its last frame. A
// capture takes every input while the mapping runs, so the event dispatcher
// answers a click there itself; empty while no sequence runs.
extern UiRect g_automap_cancel;
// Ends the automatic mapping (the open capture is the caller's).
void stop_automap();

}  // namespace halvex::launcher_ui
