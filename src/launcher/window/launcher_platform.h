#pragma once
// The launcher's window: SDL2 with an OpenGL 3.3 core context that the user
// interface draws into with Dear ImGui. It opens the window at a size that
// suits the display, keeps the sizes and scale factors a high-DPI screen
// needs, presents frames, sets the icon and closes everything again. One
// platform exists; everything runs on the user-interface thread, which owns
// the OpenGL context.
//
// Environment: LNG_FORCE_SCALE (a scale above 1 and at most 4 replaces the
// display's), LNG_FORCE_USABLE_BOUNDS ("WxH": the usable area to fit), and
// LNG_SCRIPT with LNG_TEST_HIDDEN (the window is created hidden).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SDL_Window;

typedef struct LauncherPlatform {
    struct SDL_Window* window;  // null when not open
    void* gl_context;           // SDL_GLContext; null when not open
    int32_t width;              // logical size the user interface lays out in
    int32_t height;
    int32_t drawable_width;  // OpenGL drawable in pixels (viewport, screenshots)
    int32_t drawable_height;
    float scale;             // drawable pixels per logical unit (framebuffer scale, font scale)
    float mouse_scale;       // window coordinates per logical unit: SDL mouse positions are divided by it
    int32_t quit_requested;  // the window was closed (or a frame limit reached): the frame loop ends
} LauncherPlatform;

// Whether closing the platform (or a failed open after SDL came up) also shuts
// SDL down; on at program start. A host that keeps using SDL clears it.
void launcher_platform_set_quit_sdl(int quit_sdl);

// Clears *p, initialises SDL (video, game controllers, sensors), opens the
// window (a null title means "Launcher") with its context, and places it.
// 1 when ready; 0 on failure (also for a null p), with one "[launcher]" line
// on standard error and *p left without window or context.
int launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height);

// Reads the window and drawable sizes again and recomputes the logical size
// and the scale factors. Nothing for a null p or a closed platform.
void launcher_platform_refresh_metrics(LauncherPlatform* p);

// Swaps the window's OpenGL buffers (nothing without a window).
void launcher_platform_present(LauncherPlatform* p);

// Deletes the context, destroys the window (nulling both), resets SDL's
// OpenGL attributes and shuts SDL down when it should. Textures must be freed
// before. Null p: nothing.
void launcher_platform_close(LauncherPlatform* p);

// Sets the window icon from an image file (any format launcher_image_load_rgba
// reads). Nothing for a null or closed platform, a null or empty path, or an
// image that does not load.
void launcher_platform_set_icon(LauncherPlatform* p, const char* path);

#ifdef __cplusplus
}  // extern "C"
#endif
