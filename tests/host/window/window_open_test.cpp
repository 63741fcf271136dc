// Opening, settings and closing of the host window, under a private X server.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/scoped_env.h"
#include "window/window_fixture.h"

using halvex::HostWindow;
using halvex::testing::WindowTest;

// Checks what the host window reports and changes outside of drawing: its answers while closed,
// what open() makes of its arguments and the environment, and how later setters limit their
// values. The closed-window tests use a bare HostWindow, while the others share the fixture's
// window and look through backend() at the SDL objects and buffers behind it. Variables that
// affect open() must be set before it is called. They belong to the whole process, so the tests
// remove them again to keep them from reaching later tests.
TEST(HostWindowClosed, EveryQueryHasItsDefault) {
    HostWindow w;
    EXPECT_FALSE(w.is_open());
    EXPECT_EQ(w.volume(), 100);
    EXPECT_EQ(w.window_scale(), 1);
    EXPECT_EQ(w.fullscreen(), 0);
    EXPECT_FALSE(w.linear_filter());
    EXPECT_FALSE(w.fps_readout());
    EXPECT_FALSE(w.audio_enabled());
    EXPECT_TRUE(w.assist_tools_enabled());
    EXPECT_EQ(w.fast_forward_multiplier(), 4);
    // 96 dpi expressed in pixels per millimetre: 96 / 25.4 = 3.7795.
    EXPECT_FLOAT_EQ(w.px_per_mm(), 3.7795277f);
    // A closed window asks to quit, so a loop driven by the pump ends instead of spinning.
    EXPECT_EQ(w.pump().quit, 1);
    int dw = 0, dh = 0;
    EXPECT_FALSE(w.drawable_size(&dw, &dh));
    EXPECT_FALSE(w.set_surface_size(300, 160));
    EXPECT_FALSE(w.wait_for_foreground());
    // One pixel instead of the 115200 bytes of a 240 x 160 frame: present() on a closed window
    // must return without reading a picture.
    const std::uint8_t frame[3] = {};
    w.present(frame);
    w.close();
    w.close();
}

// A window needs a display: a desktop's (DISPLAY, WAYLAND_DISPLAY) or a video
// driver named on purpose; an empty value names none.
TEST(HostWindowClosed, AvailableOnlyWithADisplayOrANamedDriver) {
    ScopedEnv x("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", "");
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    EXPECT_FALSE(HostWindow::is_available());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        // The first letter tells the driver variable from the two display variables. The object
        // lives for one pass, so each name is tried with the other two absent or empty.
        ScopedEnv one(name, name[0] == 'S' ? "offscreen" : ":5");
        EXPECT_TRUE(HostWindow::is_available()) << name;
    }
    // The loop's settings are undone at the end of each pass, so the answer is back to false.
    EXPECT_FALSE(HostWindow::is_available());
}

TEST_F(WindowTest, OpensWithDefaults) {
    // Zeros and nulls select the defaults checked below: scale 1, a 240 x 160 view, the title
    // "halvex" and no colour correction.
    ASSERT_TRUE(window.open(0, 0, 0, nullptr, nullptr, false, false, false, false));
    EXPECT_TRUE(window.is_open());
    EXPECT_TRUE(window.open(3, 10, 10, "x", nullptr, false, false, false, false));  // already open: no change
    auto& b = backend();
    EXPECT_EQ(std::string(SDL_GetWindowTitle(b.window)), "halvex");
    int ww = 0, wh = 0;
    SDL_GetWindowSize(b.window, &ww, &wh);
    EXPECT_EQ(ww, 240);
    EXPECT_EQ(wh, 160);
    EXPECT_EQ(SDL_GetWindowFlags(b.window) & SDL_WINDOW_RESIZABLE, 0u);
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(b.renderer, &lw, &lh);
    EXPECT_EQ(lw, 240);
    EXPECT_EQ(lh, 160);
    EXPECT_EQ(window.window_scale(), 1);
    EXPECT_TRUE(b.color_lut->identity());
    // With an identity table no corrected copy of the frame is needed, so no buffer is set aside.
    EXPECT_TRUE(b.mapped_frame.empty());
    EXPECT_EQ(halvex::g_haptic_window, &window);
    window.close();
    // The global must not outlive the open window, or it would point at a closed one.
    EXPECT_EQ(halvex::g_haptic_window, nullptr);
    window.close();
}

TEST_F(WindowTest, SettingsAreClamped) {
    ASSERT_TRUE(window.open(3, 240, 160, "settings", "classic", true, false, false, false));
    EXPECT_FALSE(backend().color_lut->identity());
    // A real colour table needs room for the corrected picture: three bytes per pixel.
    EXPECT_EQ(backend().mapped_frame.size(), 240u * 160u * 3u);
    window.adjust_scale(+20);
    // 3 + 20 = 23 is held to the upper limit of 8, and the SDL window is resized with it to 1920 x
    // 1280.
    EXPECT_EQ(window.window_scale(), 8);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(backend().window, &ww, &wh);
    EXPECT_EQ(ww, 240 * 8);
    EXPECT_EQ(wh, 160 * 8);
    window.adjust_scale(-100);
    // 8 - 100 is held to the lower limit of 1.
    EXPECT_EQ(window.window_scale(), 1);
    window.set_volume(-5);
    EXPECT_EQ(window.volume(), 0);
    window.set_volume(250);
    EXPECT_EQ(window.volume(), 100);
    EXPECT_TRUE(window.linear_filter());
    window.set_linear_filter(false);
    EXPECT_FALSE(window.linear_filter());

    ::testing::internal::CaptureStderr();
    window.set_fullscreen(-3);  // same as 0: nothing happens, nothing logged
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    window.set_fullscreen(1);
    if (window.fullscreen() == 1) {  // the X server may refuse; then nothing changes
        const int before = window.window_scale();
        window.adjust_scale(+1);
        // Scale steps are ignored in fullscreen, so the window's scale is unchanged.
        EXPECT_EQ(window.window_scale(), before);
        window.set_fullscreen(-3);
        EXPECT_EQ(window.fullscreen(), 0);
    }
    window.set_fullscreen(7);
    // 7 is held to the highest mode, 2; 0 is accepted for a server that refuses the change.
    EXPECT_TRUE(window.fullscreen() == 2 || window.fullscreen() == 0);
}

TEST_F(WindowTest, EnvironmentInsetsDensityAndForcedDrawable) {
    setenv("HALVEX_SAFE_INSETS", "-4,30,0,12", 1);
    setenv("HALVEX_TOUCH_DPI", "254", 1);
    setenv("HALVEX_FORCE_DRAWABLE", "1280x720", 1);
    ASSERT_TRUE(window.open(1, 0, 0, "env", nullptr, false, false, false, false));
    const auto& b = backend();
    // The negative inset is raised to 0 while its neighbours keep their values.
    EXPECT_EQ(b.safe_insets[0], 0);
    EXPECT_EQ(b.safe_insets[1], 30);
    EXPECT_EQ(b.safe_insets[2], 0);
    EXPECT_EQ(b.safe_insets[3], 12);
    EXPECT_TRUE(b.safe_insets_fixed);
    // 254 dpi / 25.4 mm per inch = 10 pixels per millimetre.
    EXPECT_FLOAT_EQ(window.px_per_mm(), 10.0f);
    EXPECT_TRUE(b.touch_dpi_forced);
    int w = 0, h = 0;
    EXPECT_TRUE(window.drawable_size(&w, &h));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // Read once per process: a later value is not looked at.
    setenv("HALVEX_FORCE_DRAWABLE", "0x720", 1);
    EXPECT_TRUE(window.drawable_size(&w, &h));
    EXPECT_EQ(w, 1280);
    // Both output pointers are required; a null one makes the call fail.
    EXPECT_FALSE(window.drawable_size(nullptr, &h));
    window.close();

    setenv("HALVEX_SAFE_INSETS", "1,2,3", 1);
    setenv("HALVEX_TOUCH_DPI", "12", 1);  // below 40 dpi: not trusted
    ASSERT_TRUE(window.open(1, 0, 0, "env", nullptr, false, false, false, false));
    // Three numbers instead of four reject the whole list, so the 2 in second place is not used
    // either.
    EXPECT_EQ(backend().safe_insets[1], 0);
    EXPECT_FALSE(backend().safe_insets_fixed);
    EXPECT_FALSE(backend().touch_dpi_forced);
    EXPECT_FLOAT_EQ(window.px_per_mm(), backend().display_px_per_mm);
    unsetenv("HALVEX_SAFE_INSETS");
    unsetenv("HALVEX_TOUCH_DPI");
    unsetenv("HALVEX_FORCE_DRAWABLE");
}

TEST_F(WindowTest, SurfaceSizeAndScreenFromEnvironment) {
    setenv("HALVEX_SCREEN", "backlit", 1);
    ASSERT_TRUE(window.open(2, 0, 0, "surface", "classic", false, false, false, false));
    unsetenv("HALVEX_SCREEN");
    // The environment names a kind and wins over the argument.
    EXPECT_EQ(backend().color_lut->entry(0)[0], 7);
    EXPECT_FALSE(window.set_surface_size(0, 160));
    EXPECT_TRUE(window.set_surface_size(240, 160));
    EXPECT_TRUE(window.set_surface_size(300, 160));
    EXPECT_TRUE(backend().non_native_view);
    // The new width reaches the buffer, 300 x 160 x 3 = 144000 bytes, and the texture checked
    // next; both must match the frames presented afterwards.
    EXPECT_EQ(backend().mapped_frame.size(), 300u * 160u * 3u);
    int tw = 0, th = 0;
    SDL_QueryTexture(backend().frame_texture, nullptr, nullptr, &tw, &th);
    EXPECT_EQ(tw, 300);
    EXPECT_EQ(th, 160);
    EXPECT_TRUE(window.set_surface_size(240, 160));
    EXPECT_FALSE(backend().non_native_view);
}

TEST_F(WindowTest, UnknownScreenNamesLeaveTheKind) {
    setenv("HALVEX_SCREEN", "Unlit", 1);
    ASSERT_TRUE(window.open(1, 0, 0, "screen", "frontlit", false, false, false, false));
    unsetenv("HALVEX_SCREEN");
    EXPECT_EQ(backend().color_lut->entry(0)[0], 48);  // frontlit black
}
