/*
 * Runs one launcher session from start to finish: it refuses early when no window can be shown,
 * opens the platform, loads settings and bindings into a model, lets the installed frame loop run,
 * then closes, saves and translates the action into a result code. The frame loop must be
 * installed beforehand. The caller's settings are loaded before the loop and committed from the
 * model after it, and a relaunch path is kept in a global for vantry_launcher_relaunch_exe to
 * fetch afterwards.
 */
#include "launcher/entry/run_window.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/boot_timing.h"
#include "launcher/entry/snes_settings.h"
#include "launcher/facade/binds_facade.h"
#include "launcher/model/model_init.h"
#include "launcher/model/rom_select.h"
#include "launcher/pickers/file_pickers.h"
#include "platform/env_catalogue.h"

char g_last_relaunch_exe[512];

namespace {

LauncherFrameLoopFn s_frame_loop = nullptr;

void copy_out(char* out, size_t size, const char* text) {
    if (out == nullptr || size == 0) return;
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

}  // namespace

extern "C" {

void vantry_launcher_set_frame_loop(LauncherFrameLoopFn loop) {
    s_frame_loop = loop;
}

int vantry_launcher_run_window(const char* title, LauncherSettings* settings, const LauncherDescriptor* desc,
                               const char* /*base_dir*/, const char* rom_path, char* out, size_t out_size) {
    // Cleared ahead of the early returns, so a path from an earlier run cannot be fetched after
    // this one.
    g_last_relaunch_exe[0] = '\0';
    if (launcher_file_picker_selftest() != 0) return VANTRY_LAUNCHER_NO_WINDOW;
    launcher_boot_timing_mark("snt:run_window:enter");
    if (s_frame_loop == nullptr) return VANTRY_LAUNCHER_NO_WINDOW;
    // Without a desktop SDL falls back to its off-screen driver, where the
    // window would run unseen and wait for a click that never comes.
    using halvex::platform::Env;
    if (!halvex::platform::env_on(Env::kDisplay) && !halvex::platform::env_on(Env::kWaylandDisplay))
        return VANTRY_LAUNCHER_NO_WINDOW;

    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, title != nullptr ? title : "Launcher", 1100, 880))
        return VANTRY_LAUNCHER_NO_WINDOW;

    // The model is a large record; it lives for this call only.
    auto model = std::make_unique<LauncherModel>();
    if (desc != nullptr) {
        launcher_platform_set_icon(&platform, desc->icon_path);
        // In resume mode the caller's settings are used as passed in, not overwritten from the
        // file.
        if (!desc->resume_mode) launcher_settings_load(settings, desc);
        launcher_model_init(model.get(), settings, desc, rom_path);
        model->snes_settings = launcher_settings_supported(desc) ? 1 : 0;
        launcher_binds_load(model.get(), desc->config_path, desc->keybinds_path);
    } else {
        // Without a descriptor this load and the save below do nothing, because
        // launcher_settings_supported refuses null.
        launcher_settings_load(settings, nullptr);
        launcher_model_init(model.get(), settings, nullptr, rom_path);
        model->snes_settings = 0;
        launcher_binds_load(model.get(), nullptr, nullptr);
    }
    // Taken after loading and before the loop, so the save below can write just what changed
    // during the session.
    const LauncherSettings snapshot = model->settings;
    launcher_boot_timing_mark("snt:model+binds_ready");

    LauncherTheme theme{};
    launcher_theme_for_platform(desc != nullptr ? desc->platform_id : nullptr, &theme);
    const int action = s_frame_loop(&platform, model.get(), &theme);

    launcher_platform_close(&platform);
    launcher_boot_timing_mark("snt:platform_closed");
    launcher_model_commit(model.get(), settings);
    launcher_settings_save(&model->settings, &snapshot, desc);

    if (action == LAUNCHER_ACTION_LAUNCH || action == LAUNCHER_ACTION_RELAUNCH) {
        if (out != nullptr && out_size != 0) {
            // Copied out here because the model, which may own this string, is gone once the
            // function returns.
            const char* effective = launcher_model_effective_rom_path(model.get());
            copy_out(out, out_size, effective != nullptr && effective[0] != '\0' ? effective : rom_path);
        }
        if (action == LAUNCHER_ACTION_LAUNCH) return VANTRY_LAUNCHER_LAUNCH;
        if (model->relaunch_exe[0] != '\0')
            std::snprintf(g_last_relaunch_exe, sizeof g_last_relaunch_exe, "%s", model->relaunch_exe);
        return VANTRY_LAUNCHER_RELAUNCH;
    }
    // Reached for any action other than launch and relaunch, so an unexpected code counts as
    // quitting.
    if (settings != nullptr) std::memset(settings->netplay_launch, 0, sizeof settings->netplay_launch);
    return VANTRY_LAUNCHER_QUIT;
}

int vantry_launcher_relaunch_exe(char* buf, size_t size) {
    if (buf == nullptr || size == 0 || g_last_relaunch_exe[0] == '\0') return 0;
    std::snprintf(buf, size, "%s", g_last_relaunch_exe);
    return 1;
}

void vantry_launcher_set_preserve_sdl(int preserve) {
    launcher_platform_set_quit_sdl(!preserve);
}

}  // extern "C"
