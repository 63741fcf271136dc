#pragma once
// The launcher's user interface on a private X server: a hidden launcher
// window with the real frame loop, driven frame by frame. Tests find the
// items the last frame drew by their label (item_probe.h), read their
// enabled state and tooltip, and move and click the mouse with SDL events,
// the road real input takes. A Game Boy Advance title is set up in a
// scratch working folder: optionally a ROM the title accepts and a BIOS the
// title's check accepts.

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "launcher/model/model_api.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_theme.h"
#include "launcher_ui/backend_run.h"
#include "launcher_ui/widgets/item_probe.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace halvex::launcher_ui::test {

// The title's expected ROM digest and a BIOS loader that accepts exactly
// 16 KiB files, as the game's loader accepts the retail BIOS.
struct GbaTitle {
    std::string rom_path;
    std::string bios_path;
    std::string rom_sha1;  // 40 hex digits
    const char* sha1_list[1] = {nullptr};
    LauncherDescriptor desc{};

    // Writes the files into `dir` and fills the descriptor.
    void prepare(const halvex::test::ScratchDir& dir);
};

class UiHarness {
public:
    UiHarness();
    ~UiHarness();
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    // Starts Xvfb and opens a hidden window of w x h; false when Xvfb is
    // missing (the caller skips).
    bool open(int w = 1100, int h = 880);
    // The model of the title: with the ROM loaded, with the BIOS chosen.
    void init_gba(bool with_rom, bool with_bios);
    // The frame loop's stages.
    void start();
    bool frame();
    void frames(int n);
    int finish();

    // The first item of the last frame with that label, or null.
    const ProbeItem* find(const std::string& label) const;
    // Mouse events at an item's centre (window coordinates).
    void move_to(const ProbeItem& item);
    // Press and release over an item, with a frame in between and after.
    void click(const std::string& label);
    // A key press and release.
    void key(SDL_Scancode code);
    // A child window of the last frame by its id, or null.
    static ImGuiWindow* window_named(const char* id);

    halvex::test::ScratchDir dir;
    halvex::test::CwdGuard cwd;
    EnvGuard env{{"LNG_SCRIPT", "LNG_TEST_HIDDEN", "LNG_SMOKE_FRAMES", "LNG_BOOT_TIMING",
                  "PSX_LAUNCHER_BOOT_TIMING", "LNG_NAV_ALWAYS", "FONTCONFIG_FILE"}};
    LauncherPlatform platform{};
    LauncherTheme theme{};
    std::unique_ptr<LauncherModel> model;
    GbaTitle title;
    FrameLoop loop;

private:
    void push_mouse(Uint32 type, float x, float y);
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace halvex::launcher_ui::test
