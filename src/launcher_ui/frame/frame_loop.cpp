/*
 * Runs the launcher window from set-up to a final action. launcher_backend_run calls start, then
 * frame until it returns false, then finish, which also runs after a failed start. One frame takes
 * in events, rebuilds the fonts if the scale moved, polls the gamepads, then lays out, draws and
 * presents. The loop ends on a quit request or once the model's action is no longer
 * LAUNCHER_ACTION_NONE, and finish turns that state into the returned action.
 */
#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/boot_timing.h"
#include "launcher/emoji/emoji_render.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/flags/flag_sheet.h"
#include "launcher/model/model_api.h"
#include "launcher/moderation/moderation.h"
#include "launcher/script/script_driver.h"
#include "launcher_ui/backend_run.h"
#include "launcher_ui/compat/imgui_compat.h"
#include "launcher_ui/frame/emoji_atlas.h"
#include "launcher_ui/frame/textures.h"
#include "launcher_ui/frame/ui_state.h"
#include "launcher_ui/input/dispatch_event.h"
#include "launcher_ui/root/root_page.h"
#include "launcher_ui/widgets/item_probe.h"
#include "launcher_ui/widgets/widgets.h"
#include "platform/env_catalogue.h"

namespace halvex::launcher_ui {

namespace {

using halvex::platform::Env;

// SDL video drivers whose global mouse position can be trusted.
constexpr const char* kWhitelist[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};

// An idle launcher waits this long for input, which makes about 60 frames a second.
constexpr Uint32 kEventWaitMs = 16;

// Compares only as many characters as the list entry has, so a driver name that merely begins with
// "x11" matches too. "wayland" matches no entry, and a null driver (video not initialised) counts
// as no.
bool sdl_has_global_mouse() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    for (const char* name : kWhitelist) {
        if (std::strncmp(driver, name, std::strlen(name)) == 0) return true;
    }
    return false;
}

// While one of these is open a gamepad press may be meant as a binding, so frame() keeps gamepad
// navigation off.
bool any_capture(const LauncherModel* m) {
    return m->capture_active || m->hk_capture_active || m->camera_capture_active;
}

// With a scaled window the platform back end's sizes are the window's; the
// interface lays out in logical units.
void correct_scaled_window(const LauncherPlatform* p) {
    if (p->window == nullptr || p->mouse_scale == 1.0f || p->width <= 0 || p->height <= 0) return;
    ImGuiIO& io = ImGui::GetIO();
    // A zero display size makes the OpenGL back end skip drawing for a minimised window.
    if ((SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED) != 0) {
        io.DisplaySize = ImVec2(0.0f, 0.0f);
        return;
    }
    // ImGui multiplies the two to get framebuffer pixels: a logical width of 800 at scale 1.5
    // gives 1200.
    io.DisplaySize = ImVec2(static_cast<float>(p->width), static_cast<float>(p->height));
    io.DisplayFramebufferScale = ImVec2(p->scale, p->scale);
    // Without keyboard focus the position set earlier in the frame stays. With it, a cursor at
    // global x 900 over a window at x 300 with mouse_scale 2 lands at (900 - 300) / 2 = 300.
    if (sdl_has_global_mouse() && SDL_GetKeyboardFocus() == p->window) {
        int gx = 0;
        int gy = 0;
        int wx = 0;
        int wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(p->window, &wx, &wy);
        io.MousePos = ImVec2(static_cast<float>(gx - wx) / p->mouse_scale,
                             static_cast<float>(gy - wy) / p->mouse_scale);
    }
}

}  // namespace

// The arguments are stored before they are checked because finish reads platform_ and model_ after
// a failed start too. A false return comes before the ImGui context is created.
bool FrameLoop::start(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme) {
    platform_ = platform;
    model_ = model;
    theme_ = theme;
    running_ = false;
    first_ = true;
    smoke_count_ = 0;
    // Differs from any positive scale, so the first frame builds the fonts.
    built_scale_ = 0.0f;
    launcher_boot_timing_mark("snt:backend_run:begin");
    if (platform == nullptr || platform->window == nullptr || platform->gl_context == nullptr ||
        model == nullptr || theme == nullptr) {
        std::fprintf(stderr, "[snt] the launcher window is not open; the user interface cannot run\n");
        return false;
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // This flag is a global that finish leaves alone, so a second run in the same process would
    // otherwise start with navigation armed.
    s_pad_nav_armed = false;
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Null names keep ImGui from writing its default imgui.ini and log file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    const char* nav_always = halvex::platform::env_text(Env::kLauncherNavAlways);
    // Only the first character counts: "1" and "10" switch it on, while "true" or an unset
    // variable leaves it off.
    compat::set_nav_cursor_always_visible(nav_always != nullptr && nav_always[0] == '1');
    compat::reset_mouse_state();

    // Points at the caller's theme without copying it, so the theme must outlive the loop.
    g_th = theme;
    ImGui_ImplSDL2_InitForOpenGL(platform->window, platform->gl_context);
    ImGui_ImplOpenGL3_Init("#version 330");
    // Made now, so the font rebuilds below own the only font texture.
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    launcher_boot_timing_mark("snt:imgui_gl_ready");

    load_ui_textures(model);
    launcher_boot_timing_mark("snt:textures_loaded");
    fonts_ = resolve_fonts();

    launcher_debug_init();
    vantry_moderation_load(asset("").c_str());

    // Unset gives 0, which frame() takes as no limit.
    smoke_limit_ = static_cast<long>(halvex::platform::env_signed(Env::kLauncherSmokeFrames).value_or(0));
    // With an action already chosen, the first frame() returns false before drawing and finish
    // passes that action on.
    running_ = model->action == LAUNCHER_ACTION_NONE;
    return true;
}

bool FrameLoop::frame() {
    if (!running_) return false;
    LauncherPlatform* p = platform_;
    LauncherModel* m = model_;
    if (p->quit_requested) return running_ = false;
    // With a limit of 3, calls one to three draw and the fourth stops; finish then sees the same
    // state as after a closed window.
    if (smoke_limit_ > 0 && ++smoke_count_ > smoke_limit_) {
        p->quit_requested = 1;
        return running_ = false;
    }

    // Key releases held back from the previous frame come first.
    for (const SDL_Event& held : compat::take_held_events()) dispatch_event(p, m, held);
    SDL_Event event;
    // Only the first event is waited for; the rest of the queue is drained without waiting, so one
    // frame handles a whole burst of input.
    if (SDL_WaitEventTimeout(&event, static_cast<int>(kEventWaitMs)) != 0) {
        dispatch_event(p, m, event);
        while (SDL_PollEvent(&event) != 0) dispatch_event(p, m, event);
    }
    // Comes before the scale comparison below, so a changed density takes effect in this same
    // frame.
    launcher_platform_refresh_metrics(p);

    // The rebuild has to happen before ImGui::NewFrame, because ImGui locks the font atlas while a
    // frame is open.
    if (p->scale != built_scale_ || g_emoji_atlas_dirty) {
        apply_scale(*theme_, p->scale, fonts_);
        built_scale_ = p->scale;
        if (first_) launcher_boot_timing_mark("snt:fonts_built");
        // Colour emoji and flags appear only in the netplay pages' names and
        // chat: told once per process, and only for a title with netplay.
        static bool s_emoji_backend_told = false;
        if (m->netplay_offered && !s_emoji_backend_told) {
            s_emoji_backend_told = true;
            std::fprintf(stderr, "[snt] color emoji backend: %s; flags: %s\n", vantry_emoji_backend_name(),
                         vantry_emoji_flags_available() ? "bundled sheet" : "provider");
        }
    }

    // Fills g_pads before the calls below read it; finish uses the same list for the launch.
    g_pad_count = launcher_input_poll(g_pads, LAUNCHER_MAX_OPEN_GAMEPADS, m->gyro_offered);
    launcher_binds_sync_psx_pad_sources(m, g_pads, g_pad_count);
    launcher_binds_hydrate_snes_pad_names(m, g_pads, g_pad_count);
    compat::poll_gamepad_buttons(g_pads, g_pad_count);
    poll_psx_dpad(m);

    ImGui_ImplOpenGL3_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Set before ImGui_ImplSDL2_NewFrame, which reads the flag when it collects gamepad input. The
    // mapping step is tested as well as the captures, so navigation stays off even when no capture
    // is open during a mapping.
    if (!any_capture(m) && s_automap_i < 0 && s_pad_nav_armed) {
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    } else {
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    }
    ImGui_ImplSDL2_NewFrame();
    compat::apply_mouse_state();
    // Must follow the SDL back end's NewFrame, which writes these sizes, and precede
    // ImGui::NewFrame, which reads them.
    correct_scaled_window(p);

    ImGui::NewFrame();
    compat::apply_nav_cursor_visibility();
    probe_begin_frame();
    draw_ui(m, *theme_, p->width);
    probe_end_frame();
    ImGui::Render();
    // The viewport is in drawable pixels, while draw_ui above was given the logical width.
    glViewport(0, 0, p->drawable_width, p->drawable_height);
    glClearColor(theme_->bg.r, theme_->bg.g, theme_->bg.b, theme_->bg.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());

    launcher_debug_step(p, m);
    launcher_platform_present(p);
    if (first_) launcher_boot_timing_mark("snt:first_swap");
    first_ = false;
    // Tested after presenting, so the frame in which the action was chosen still reaches the
    // screen.
    if (m->action != LAUNCHER_ACTION_NONE) running_ = false;
    return running_;
}

// An existing context shows that start got past its checks; without one there is nothing to tear
// down.
int FrameLoop::finish() {
    LauncherModel* m = model_;
    LauncherPlatform* p = platform_;
    if (ImGui::GetCurrentContext() != nullptr) {
        launcher_boot_timing_mark("snt:action_requested");
        launcher_input_shutdown();
        launcher_boot_timing_mark("snt:input_closed");
        // Textures go while OpenGL is still usable. Both back ends keep their data in the ImGui
        // context, so the context is destroyed last.
        free_ui_textures();
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        launcher_boot_timing_mark("snt:backend_closed");
    }
    g_th = nullptr;
    running_ = false;
    if (m == nullptr) return LAUNCHER_ACTION_QUIT;
    if (p == nullptr || p->window == nullptr) {
        // The loop never ran: nothing was chosen.
        if (m->action == LAUNCHER_ACTION_NONE) m->action = LAUNCHER_ACTION_QUIT;
        return m->action;
    }

    // An action chosen in the same frame as the close request wins over the request.
    if (p->quit_requested && m->action == LAUNCHER_ACTION_NONE) {
        if (m->resume_mode) {
            // Closing the window over a running game resumes it, with the
            // mods applied as Play would.
            const LauncherModCallbacks* mods = m->mod_callbacks;
            // A result of 0 counts as failure. It only leaves a message in mod_status, cut to the
            // size of that array; the game is resumed either way.
            if (mods != nullptr && mods->apply_mods != nullptr &&
                mods->apply_mods(mods->user, launcher_model_effective_rom_path(m)) == 0) {
                const char* error = mods->last_error != nullptr ? mods->last_error(mods->user) : nullptr;
                std::snprintf(m->mod_status, sizeof m->mod_status, "%s",
                              error != nullptr && error[0] != '\0' ? error : "The mod operation failed.");
            }
            m->action = LAUNCHER_ACTION_LAUNCH;
        } else {
            m->action = LAUNCHER_ACTION_QUIT;
        }
    }
    // Works from the pad list of the last poll, as input has already been shut down above.
    if (m->action == LAUNCHER_ACTION_LAUNCH || m->action == LAUNCHER_ACTION_RELAUNCH)
        launcher_binds_prepare_psx_launch(m, g_pads, g_pad_count);
    return m->action;
}

}  // namespace halvex::launcher_ui

extern "C" int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model,
                                    const LauncherTheme* theme) {
    halvex::launcher_ui::FrameLoop loop;
    if (loop.start(platform, model, theme)) {
        while (loop.frame()) {
        }
    }
    return loop.finish();
}
