// The launcher's window on a private X server: a real OpenGL 3.3 core context
// (Mesa), hidden windows, textures and the scripted driver's screenshots.

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "launcher/model/model_api.h"
#include "launcher/script/script_driver.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/launcher_texture.h"
#include "platform/image_writer.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/window_manager.h"
#include "support/xvfb.h"

// SDL_syswm.h brings Xlib, whose macros clash with GoogleTest: include it last.
#include <SDL_syswm.h>

using namespace halvex::launcher;
using halvex::test::ScratchDir;

namespace {

// Opens real launcher windows on a private X server and checks what SDL, OpenGL and the window
// manager report about them. Each test sets the LNG_ variables it needs, opens the platform record
// p, and leaves closing to TearDown. The size tests compare the window with the room on the
// screen, and the texture test reads pixels back from OpenGL. The script tests play the launcher's
// frame loop by hand: draw, step the script, then present. The environment must be set before the
// window opens, because the hidden state, the scale and the usable bounds are settled there.
class LauncherWindow : public ::testing::Test {
protected:
    EnvGuard env{{"LNG_SCRIPT", "LNG_TEST_HIDDEN", "LNG_FORCE_SCALE", "LNG_FORCE_USABLE_BOUNDS"}};
    LauncherPlatform p{};
    ScratchDir dir;

    void SetUp() override {
        if (!halvex::testing::xvfb_installed())
            GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(halvex::testing::ensure_xvfb());
        env.unset_all();
        // SDL stays up between the tests: shutting it down unloads the X
        // libraries the leak checker needs to name.
        launcher_platform_set_quit_sdl(0);
        script_driver_reset();
    }
    // GoogleTest calls this even when SetUp skipped or a test stopped early, so p may never have
    // been opened; it starts zeroed, and closing such a record does nothing. The close comes
    // before the quit switch goes back to 1, so SDL is still up for the next test.
    void TearDown() override {
        launcher_platform_close(&p);
        launcher_platform_set_quit_sdl(1);
        script_driver_reset();
    }

    // Hiding takes both variables; an empty LNG_TEST_HIDDEN is enough, as it only has to be set.
    // The tests that use this helper never step the script, so the long wait is not played. A
    // failed ASSERT here leaves only the helper, and the calling test goes on.
    void open_hidden(int w, int h) {
        env.set("LNG_SCRIPT", "wait:1000");
        env.set("LNG_TEST_HIDDEN", "");
        ASSERT_EQ(launcher_platform_open(&p, "Launcher test", w, h), 1);
    }

    // Red everywhere, green in the lower-left quarter of the drawable (the
    // corner OpenGL counts from).
    void draw_two_tone() {
        glViewport(0, 0, p.drawable_width, p.drawable_height);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        // The scissor box limits glClear, which the viewport does not. In a 640x400 drawable the
        // second clear paints 320x200 pixels from the lower-left corner and leaves the rest red.
        glScissor(0, 0, p.drawable_width / 2, p.drawable_height / 2);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    // Expects three bytes per pixel, rows from the top down with no padding between them. A failed
    // write is reported, but the path is still returned.
    std::string write_rgb(const std::string& name, const std::vector<std::uint8_t>& rgb, int w, int h) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(halvex::platform::write_png(path, rgb.data(), static_cast<std::uint32_t>(w),
                                                static_cast<std::uint32_t>(h)));
        return path;
    }
};

// The hand-off names the window "Tidewake — Launcher"; a window manager
// shows it whole (it reads _NET_WM_NAME), and one that reads only WM_NAME
// gets a plain dash instead of the em dash's bytes taken as Latin-1.
TEST_F(LauncherWindow, UnicodeTitleReachesTheWindowManager) {
    if (!halvex::testing::WindowManager::installed())
        GTEST_SKIP() << "openbox or xprop is not installed (scripts/setup.sh installs them)";
    halvex::testing::WindowManager wm;
    ASSERT_TRUE(wm.start());
    ASSERT_EQ(launcher_platform_open(&p, "Tidewake \xE2\x80\x94 Launcher", 1100, 880), 1);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version in the record before the call and fails
    // without it.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(p.window, &info));
    const unsigned long id = info.info.x11.window;
    const std::string name = "_NET_WM_NAME(UTF8_STRING) = \"Tidewake \xE2\x80\x94 Launcher\"";
    EXPECT_EQ(halvex::testing::xprop(id, "_NET_WM_NAME"), name);
    const std::string shown = "_NET_WM_VISIBLE_NAME(UTF8_STRING) = \"Tidewake \xE2\x80\x94 Launcher\"";
    // The window manager sets _NET_WM_VISIBLE_NAME itself, some time after the window appears, so
    // this property is waited for. The other two are read straight away.
    EXPECT_EQ(halvex::testing::wait_for_xprop(id, "_NET_WM_VISIBLE_NAME", shown), shown);
    EXPECT_EQ(halvex::testing::xprop(id, "WM_NAME"), "WM_NAME(STRING) = \"Tidewake - Launcher\"");
}

TEST_F(LauncherWindow, OpensWithACoreContextAndMetrics) {
    ::testing::internal::CaptureStderr();
    // With no title given, the window is called "Launcher".
    ASSERT_EQ(launcher_platform_open(&p, nullptr, 640, 400), 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[launcher] SDL runtime "), std::string::npos) << log;
    ASSERT_NE(p.window, nullptr);
    ASSERT_NE(p.gl_context, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(p.window), "Launcher");
    EXPECT_EQ(SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN, 0u) << "hidden only while a script runs";

    int major = 0;
    int mask = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &mask);
    // A driver may hand out a newer context than the one asked for, so only the lower limit is
    // fixed.
    EXPECT_GE(major, 3);
    EXPECT_EQ(mask, SDL_GL_CONTEXT_PROFILE_CORE);

    int w = 0;
    int h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(p.drawable_width, 640);
    EXPECT_EQ(p.drawable_height, 400);
    EXPECT_GE(p.scale, 1.0f);
    // The layout width is the drawable width divided by the scale and cut to a whole number: 640
    // at scale 1.5 would give 426.
    EXPECT_EQ(p.width, static_cast<int>(640 / p.scale));

    launcher_platform_close(&p);
    EXPECT_EQ(p.window, nullptr);
    EXPECT_EQ(p.gl_context, nullptr);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "SDL stays up for a host that keeps it";
    launcher_platform_close(nullptr);
    // A closed record has no window and no context, so the calls below must return without
    // touching either. TearDown then closes the same record a second time.
    launcher_platform_refresh_metrics(&p);  // closed: nothing
    launcher_platform_present(&p);
    EXPECT_EQ(launcher_platform_open(nullptr, "x", 1, 1), 0);
}

TEST_F(LauncherWindow, HiddenOnlyWithBothSwitches) {
    env.set("LNG_TEST_HIDDEN", "1");
    ASSERT_EQ(launcher_platform_open(&p, "t", 320, 200), 1);
    EXPECT_EQ(SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN, 0u)
        << "LNG_TEST_HIDDEN alone shows the window";
    launcher_platform_close(&p);
    open_hidden(320, 200);
    EXPECT_NE(SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN, 0u);
}

TEST_F(LauncherWindow, ForcedScaleAndUsableBounds) {
    // The X server's screen is 1280x1024. Twice the request does not fit it:
    // the window is cut to the room left by the margin, and the user
    // interface lays out at half the drawable.
    env.set("LNG_FORCE_SCALE", "2");
    // The margin is 32 units and grows with the scale to 64 pixels, so the 2200x1760 asked for
    // becomes 1280 - 64 = 1216 by 1024 - 64 = 960. The layout then gets 608x480.
    open_hidden(1100, 880);
    EXPECT_FLOAT_EQ(p.scale, 2.0f);
    EXPECT_EQ(p.width, p.drawable_width / 2);
    EXPECT_EQ(p.height, p.drawable_height / 2);
    EXPECT_NEAR(p.mouse_scale, 2.0f, 0.01f);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    EXPECT_EQ(w, 1216);
    EXPECT_EQ(h, 960);
    launcher_platform_close(&p);

    // The forced scale has to go first, or it would double the margin here too. At scale 1 the
    // room is 800 - 32 = 768 by 600 - 32 = 568.
    env.unset("LNG_FORCE_SCALE");
    env.set("LNG_FORCE_USABLE_BOUNDS", "800x600");
    open_hidden(1100, 880);
    SDL_GetWindowSize(p.window, &w, &h);
    EXPECT_EQ(w, 768);
    EXPECT_EQ(h, 568);
}

TEST_F(LauncherWindow, TexturesWithAndWithoutColourKey) {
    open_hidden(64, 64);
    // Top row: the key, the key again, red one above the key; bottom row: blue
    // one above the key, something else, the key.
    const std::vector<std::uint8_t> rgb = {10, 20, 30, 10,  20, 30, 11, 20, 30,
                                           10, 20, 31, 200, 0,  0,  10, 20, 30};
    const std::string path = write_rgb("keyed.png", rgb, 3, 2);

    // Reads the texture back from OpenGL as RGBA and keeps every fourth byte, starting at the
    // first alpha. The values come in upload order, so the first three belong to the top row of
    // the image. It needs the window's context to be current, hence the open window in this test.
    auto alphas = [](const LauncherTexture& t) {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(t.width) * t.height * 4);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        std::vector<int> a;
        for (std::size_t i = 3; i < px.size(); i += 4) a.push_back(px[i]);
        return a;
    };

    LauncherTexture plain{};
    EXPECT_EQ(launcher_texture_load(&plain, path.c_str()), &plain);
    ASSERT_NE(plain.id, 0u);
    EXPECT_EQ(plain.width, 3);
    EXPECT_EQ(plain.height, 2);
    EXPECT_EQ(alphas(plain), (std::vector<int>{255, 255, 255, 255, 255, 255}));

    LauncherTexture exact{};
    launcher_texture_load_colorkey(&exact, path.c_str(), 0);
    // The key colour is not passed in; the loader finds it in the image. With tolerance 0 only the
    // three pixels equal to 10, 20, 30 turn transparent: the first, the second and the last.
    EXPECT_EQ(alphas(exact), (std::vector<int>{0, 0, 255, 255, 255, 0}));
    LauncherTexture loose{};
    launcher_texture_load_colorkey(&loose, path.c_str(), 1);
    // The third and fourth pixels differ from the key by one step in a single channel, so
    // tolerance 1 clears them as well. Only 200, 0, 0 stays opaque.
    EXPECT_EQ(alphas(loose), (std::vector<int>{0, 0, 0, 0, 255, 0}));
    LauncherTexture negative{};
    launcher_texture_load_colorkey(&negative, path.c_str(), -5);
    EXPECT_EQ(alphas(negative), alphas(exact)) << "a negative tolerance counts as 0";

    for (LauncherTexture* t : {&plain, &exact, &loose, &negative}) {
        // The name is kept because freeing sets t->id to 0, and glIsTexture needs the old name to
        // show that the OpenGL object itself is gone.
        const GLuint name = t->id;
        launcher_texture_free(t);
        EXPECT_EQ(t->id, 0u);
        EXPECT_EQ(t->width, 3) << "the size stays";
        EXPECT_EQ(glIsTexture(name), GL_FALSE);
    }
    LauncherTexture zero{};
    launcher_texture_free(&zero);
    launcher_texture_free(nullptr);
    EXPECT_EQ(zero.id, 0u);

    // Starts from sevens so that a failed load has to write the zeros itself; a record that was
    // left alone would show.
    LauncherTexture missing{7, 7, 7};
    launcher_texture_load(&missing, dir.file("missing.png").c_str());
    EXPECT_EQ(missing.id, 0u);
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(missing.height, 0);

    launcher_platform_set_icon(&p, path.c_str());
    launcher_platform_set_icon(&p, dir.file("missing.png").c_str());
    launcher_platform_set_icon(&p, "");
    // OpenGL holds an error until it is asked for, so this one question covers the loads,
    // read-backs and frees above as well as the icons.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LauncherWindow, ScriptedScreenshotOfAHiddenWindow) {
    const std::string shot = dir.file("a.png");
    // Commands are parted by semicolons and run in order. The script is set before the window
    // opens, since LNG_TEST_HIDDEN has no effect without it.
    env.set("LNG_SCRIPT", ("view:settings;wait:3;shot:" + shot + ";quit").c_str());
    env.set("LNG_TEST_HIDDEN", "1");
    ASSERT_EQ(launcher_platform_open(&p, "Launcher test", 640, 400), 1);
    ASSERT_NE(SDL_GetWindowFlags(p.window) & SDL_WINDOW_HIDDEN, 0u);

    auto model = std::make_unique<LauncherModel>();
    std::memset(model.get(), 0, sizeof *model);
    launcher_debug_init();
    ASSERT_TRUE(launcher_debug_active());

    int frames = 0;
    int shot_frame = -1;
    ::testing::internal::CaptureStderr();
    // The picture is drawn before the step because a shot reads the frame just drawn, and
    // presented after it because a swap may leave the back buffer undefined. The limit of 50 ends
    // the loop if the script never quits.
    while (model->action == LAUNCHER_ACTION_NONE && frames < 50) {
        draw_two_tone();
        launcher_debug_step(&p, model.get());
        // Looks for the file between the step and the next frame, so shot_frame is the number of
        // the frame whose step wrote it.
        if (shot_frame < 0 && std::filesystem::exists(shot)) shot_frame = frames;
        launcher_platform_present(&p);
        ++frames;
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(model->action, LAUNCHER_ACTION_QUIT);
    EXPECT_EQ(model->view, LAUNCHER_VIEW_SETTINGS);
    // view (frame 0), wait (1), three idle frames (2-4), shot (5), quit (6).
    EXPECT_EQ(shot_frame, 5);
    EXPECT_EQ(frames, 7);
    EXPECT_NE(log.find("[dbg] shot -> " + shot + " (640x400)"), std::string::npos) << log;

    int w = 0;
    int h = 0;
    int channels = 0;
    // The 3 asks for RGB pixels whatever the file holds, while channels still reports the file's
    // own count. The check for 3 therefore shows that the PNG was written without alpha.
    stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(w, p.drawable_width);
    EXPECT_EQ(h, p.drawable_height);
    // Every pixel is packed as 0xRRGGBB. Finding exactly two colours means that nothing was
    // blended, smoothed or left undrawn.
    std::set<std::uint32_t> colours;
    for (int i = 0; i < w * h; ++i)
        colours.insert(std::uint32_t{px[i * 3]} << 16 | std::uint32_t{px[i * 3 + 1]} << 8 | px[i * 3 + 2]);
    EXPECT_EQ(colours, (std::set<std::uint32_t>{0xFF0000, 0x00FF00}));
    // The green quarter sits at the bottom left of the file: rows were turned.
    const auto at = [&](int x, int y) {
        const stbi_uc* q = px + (static_cast<std::size_t>(y) * w + x) * 3;
        return std::uint32_t{q[0]} << 16 | std::uint32_t{q[1]} << 8 | q[2];
    };
    // OpenGL counts rows from the bottom and a PNG from the top. Had the rows not been turned, the
    // green would be at (0, 0) and this corner would be red.
    EXPECT_EQ(at(0, h - 1), 0x00FF00u);
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(w - 1, h - 1), 0xFF0000u);
    stbi_image_free(px);
}

TEST_F(LauncherWindow, ScriptResizesAndFailedShotsGoOn) {
    const std::string bad = dir.file("no/such/folder/b.png");
    // Each step runs one command: the first resizes, the second fails to write because the folder
    // does not exist, the third is refused for its negative width, and the fourth changes the
    // view. There is no quit command, so the fifth step finds the script at its end and quits by
    // itself.
    env.set("LNG_SCRIPT", ("size:400x300;shot:" + bad + ";size:-1x5;view:credits").c_str());
    env.set("LNG_TEST_HIDDEN", "1");
    ASSERT_EQ(launcher_platform_open(&p, "Launcher test", 640, 400), 1);
    auto model = std::make_unique<LauncherModel>();
    std::memset(model.get(), 0, sizeof *model);
    launcher_debug_init();

    draw_two_tone();
    launcher_debug_step(&p, model.get());
    // The drawable size is already up to date when the step returns, so the next draw_two_tone
    // fills the new 400x300 area.
    EXPECT_EQ(p.drawable_width, 400);
    EXPECT_EQ(p.drawable_height, 300);
    ::testing::internal::CaptureStderr();
    draw_two_tone();
    launcher_debug_step(&p, model.get());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] shot FAILED -> " + bad + "\n");
    launcher_debug_step(&p, model.get());
    EXPECT_EQ(p.drawable_width, 400) << "a size that does not parse changes nothing";
    launcher_debug_step(&p, model.get());
    EXPECT_EQ(model->view, LAUNCHER_VIEW_CREDITS);
    EXPECT_EQ(model->action, LAUNCHER_ACTION_NONE);
    launcher_debug_step(&p, model.get());
    EXPECT_EQ(model->action, LAUNCHER_ACTION_QUIT) << "one frame after the last command";
}

}  // namespace
