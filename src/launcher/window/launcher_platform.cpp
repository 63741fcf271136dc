/*
 * Opens, measures, presents and closes the launcher's SDL window and its OpenGL context. Opening
 * picks a first size before any window exists, creates window and context, measures them, and then
 * places the window using the measured scale. The LauncherPlatform carries the handles and metrics
 * between calls, while a file-wide flag decides whether SDL is shut down with the window. Metrics
 * are a snapshot, so they must be refreshed after the window changes size or display.
 */
#include "launcher/window/launcher_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "launcher/boot_timing.h"
#include "launcher/window/launcher_texture.h"
#include "launcher/window/window_fit.h"
#include "platform/env_catalogue.h"
#include "platform/x11_window.h"

namespace {

using halvex::launcher::WindowBorders;
using halvex::launcher::WindowPlacement;
using halvex::launcher::WindowRect;
using halvex::launcher::WindowSize;
using halvex::platform::Env;

// Read by the close and by the failure paths of the open once SDL is up, so a host that wants SDL
// kept must clear it before opening.
bool s_quit_sdl = true;

std::optional<float> forced_scale() {
    return halvex::launcher::parse_forced_scale(halvex::platform::env_text(Env::kLauncherForceScale));
}

std::optional<WindowSize> forced_bounds() {
    return halvex::launcher::parse_forced_bounds(halvex::platform::env_text(Env::kLauncherForceUsableBounds));
}

void quit_sdl_if_owned() {
    if (s_quit_sdl) SDL_Quit();
}

// The usable area the requested size is fitted to before the window exists.
std::optional<WindowSize> fit_area() {
    // Forced bounds win over the real display. Otherwise display 0 is asked, since there is no
    // window yet to tell which display it is on; place later asks for the window's own display.
    if (const auto forced = forced_bounds()) return forced;
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0) return WindowSize{r.w, r.h};
    return std::nullopt;
}

// Fits the window into the usable rectangle of its display once it exists and
// its scale is known.
void place(LauncherPlatform* p, WindowSize requested) {
    // Window coordinates per logical unit, turning the requested logical size into a window size:
    // 1000x700 at 1.5 becomes 1500x1050. A scale that is not positive counts as 1.
    const float g = p->mouse_scale > 0.0f ? p->mouse_scale : 1.0f;
    std::optional<WindowRect> usable;
    if (const auto forced = forced_bounds()) {
        usable = WindowRect{0, 0, forced->width, forced->height};
    } else {
        SDL_Rect r;
        const int display = SDL_GetWindowDisplayIndex(p->window);
        if (display >= 0 && SDL_GetDisplayUsableBounds(display, &r) == 0)
            usable = WindowRect{r.x, r.y, r.w, r.h};
    }
    // Without a usable rectangle nothing can be fitted, so the window is only enlarged by the
    // scale and centred again. At scale 1 it keeps its created size and position.
    if (!usable) {
        if (g != 1.0f) {
            SDL_SetWindowSize(p->window, static_cast<int>(static_cast<float>(requested.width) * g),
                              static_cast<int>(static_cast<float>(requested.height) * g));
            SDL_SetWindowPosition(p->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            launcher_platform_refresh_metrics(p);
        }
        return;
    }
    WindowBorders b;
    // SDL fills these in the order top, left, bottom, right. Borders it cannot report count as
    // zero.
    if (SDL_GetWindowBordersSize(p->window, &b.top, &b.left, &b.bottom, &b.right) != 0) b = WindowBorders{};
    const WindowPlacement placement = halvex::launcher::place_window(requested, g, *usable, b);
    SDL_SetWindowSize(p->window, placement.frame.width, placement.frame.height);
    SDL_SetWindowPosition(p->window, placement.frame.x, placement.frame.y);
    // Maximising comes after the normal size and position are set. The metrics are read again
    // afterwards because the earlier ones describe the old size.
    if (placement.maximise) SDL_MaximizeWindow(p->window);
    launcher_platform_refresh_metrics(p);
}

}  // namespace

extern "C" {

void launcher_platform_set_quit_sdl(int quit_sdl) {
    s_quit_sdl = quit_sdl != 0;
}

int launcher_platform_open(LauncherPlatform* p, const char* title, int width, int height) {
    if (p == nullptr) return 0;
    // Nulls the handles, so every failure below leaves a struct that reads as closed. A platform
    // that is still open must be closed first, or its window and context are lost here.
    std::memset(p, 0, sizeof *p);
    launcher_boot_timing_mark("snt:platform_open:begin");
    // Tells SDL that the program has its own main; it must come before SDL_Init.
    SDL_SetMainReady();

    // The Windows DPI hints are set outright; the controller hints only as
    // defaults, so an environment variable of the same name wins.
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitorv2");
    SDL_SetHint("SDL_WINDOWS_DPI_SCALING", "0");
    SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5", "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0", SDL_HINT_DEFAULT);

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        std::fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return 0;
    }
    SDL_version linked;
    SDL_GetVersion(&linked);
    std::fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", linked.major, linked.minor, linked.patch,
                 SDL_GetRevision());

    // SDL applies these attributes when it creates the window and context, so they must be set
    // before both. No depth buffer is asked for.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    const WindowSize requested{width, height};
    WindowSize size = requested;
    // A width or height that is not positive skips both the fitting here and the placement at the
    // end.
    if (width > 0 && height > 0)
        size = halvex::launcher::creation_size(requested, fit_area(), forced_scale());

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // Both variables must be set; with only one the window is shown as usual.
    const bool hidden = halvex::platform::env_set(Env::kLauncherScript) &&
                        halvex::platform::env_set(Env::kLauncherTestHidden);
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    p->window = SDL_CreateWindow(title != nullptr ? title : "Launcher", SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
    if (p->window == nullptr) {
        std::fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        quit_sdl_if_owned();
        return 0;
    }
    // SDL's title reaches only WM_NAME, cut to the locale: window managers
    // that show _NET_WM_NAME get the UTF-8 title from here.
    SDL_SysWMinfo wm;
    // SDL checks the version in the struct before filling it, so the call fails without this line.
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(p->window, &wm) && wm.subsystem == SDL_SYSWM_X11)
        halvex::platform::x11_set_window_title(wm.info.x11.display, wm.info.x11.window,
                                               SDL_GetWindowTitle(p->window));
    p->gl_context = SDL_GL_CreateContext(p->window);
    if (p->gl_context == nullptr) {
        std::fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        // Undone in reverse order, and the pointer nulled, so that a later close does not destroy
        // the window twice.
        SDL_DestroyWindow(p->window);
        p->window = nullptr;
        quit_sdl_if_owned();
        return 0;
    }
    SDL_GL_MakeCurrent(p->window, p->gl_context);
    // Acts on the current context, hence after SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(1);  // wait for vertical sync
    if (!hidden) SDL_RaiseWindow(p->window);
    // Must run before place, which needs mouse_scale; until here it is still 0 from the memset.
    launcher_platform_refresh_metrics(p);

    if (width > 0 && height > 0) place(p, requested);
    launcher_boot_timing_mark("snt:platform_open:window+gl_ready");
    return 1;
}

void launcher_platform_refresh_metrics(LauncherPlatform* p) {
    if (p == nullptr || p->window == nullptr) return;
    WindowSize window;
    WindowSize drawable;
    SDL_GetWindowSize(p->window, &window.width, &window.height);
    SDL_GL_GetDrawableSize(p->window, &drawable.width, &drawable.height);
    // Stays 0 when the display or its horizontal DPI is unknown, and compute_metrics is given that
    // 0.
    float dpi = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(p->window);
    float horizontal = 0.0f;
    if (display >= 0 && SDL_GetDisplayDPI(display, nullptr, &horizontal, nullptr) == 0 && horizontal > 0.0f)
        dpi = horizontal;
    const halvex::launcher::WindowMetrics m =
        halvex::launcher::compute_metrics(window, drawable, dpi, forced_scale());
    p->width = m.width;
    p->height = m.height;
    p->drawable_width = m.drawable_width;
    p->drawable_height = m.drawable_height;
    p->scale = m.scale;
    p->mouse_scale = m.mouse_scale;
}

void launcher_platform_present(LauncherPlatform* p) {
    if (p != nullptr && p->window != nullptr) SDL_GL_SwapWindow(p->window);
}

void launcher_platform_close(LauncherPlatform* p) {
    if (p == nullptr) return;
    // The context goes before the window it was made for, and both before SDL itself is shut down.
    if (p->gl_context != nullptr) SDL_GL_DeleteContext(p->gl_context);
    p->gl_context = nullptr;
    if (p->window != nullptr) SDL_DestroyWindow(p->window);
    p->window = nullptr;
    // SDL may stay up for the host, and the 3.3 core settings would otherwise apply to the next
    // OpenGL window it creates.
    SDL_GL_ResetAttributes();
    quit_sdl_if_owned();
}

void launcher_platform_set_icon(LauncherPlatform* p, const char* path) {
    if (p == nullptr || p->window == nullptr || path == nullptr || path[0] == '\0') return;
    int w = 0;
    int h = 0;
    uint8_t* pixels = launcher_image_load_rgba(path, &w, &h);
    if (pixels == nullptr) return;
    // Bytes R, G, B, A in memory: on a little-endian host the 32-bit pixel
    // holds R in its low byte.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, w * 4, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u);
    if (icon != nullptr) {
        SDL_SetWindowIcon(p->window, icon);
        SDL_FreeSurface(icon);
    }
    launcher_image_free(pixels);
}

}  // extern "C"
