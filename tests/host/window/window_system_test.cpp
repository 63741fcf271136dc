// The game window as the windowing system shows it: a UTF-8 title (with the
// frames-per-second readout) that a window manager displays whole, and
// fullscreen and back on a bare X server, where no window manager does it.

#include <SDL.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/x11_window.h"
#include "support/window_manager.h"
#include "support/xvfb.h"
#include "window/window_fixture.h"

// Xlib's macros clash with GoogleTest: include it last.
#include <X11/Xlib.h>

using halvex::testing::pixel;
using halvex::testing::WindowManager;
using halvex::testing::WindowTest;

namespace {

constexpr const char* kEmDash = "\xE2\x80\x94";

std::vector<std::uint8_t> flat(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> f(240 * 160 * 3);
    for (std::size_t i = 0; i < f.size(); i += 3) {
        f[i] = r;
        f[i + 1] = g;
        f[i + 2] = b;
    }
    return f;
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Geometry&) const = default;
};

void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.w << "x" << g.h << " at " << g.x << "," << g.y;
}

// Where the X server has the window (not where SDL believes it is).
Geometry server_geometry(unsigned long window) {
    Display* d = halvex::testing::xvfb_display();
    XSync(d, False);
    XWindowAttributes a{};
    XGetWindowAttributes(d, window, &a);
    Window child = 0;
    Geometry g;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
    g.w = a.width;
    g.h = a.height;
    return g;
}

TEST(Latin1Title, KeepsLatin1AndSpellsTheRestOut) {
    EXPECT_EQ(halvex::platform::latin1_title("halvex \xE2\x80\x94 59.7 fps"), "halvex - 59.7 fps");
    EXPECT_EQ(halvex::platform::latin1_title("Caf\xC3\xA9 \xE2\x80\xA6"), "Caf\xE9 ...");
    EXPECT_EQ(halvex::platform::latin1_title("\xE6\xBD\xAE!"), "?!");
    EXPECT_EQ(halvex::platform::latin1_title("a\xE2\x80"), "a??");  // cut sequence
    EXPECT_EQ(halvex::platform::latin1_title("\xC0\xAF"), "??");    // overlong
    EXPECT_EQ(halvex::platform::latin1_title(nullptr), "");
}

TEST_F(WindowTest, TitleAndFpsReadoutReachTheWindowManagerInUtf8) {
    if (!WindowManager::installed()) GTEST_SKIP() << "openbox or xprop is not installed (scripts/setup.sh)";
    WindowManager wm;
    ASSERT_TRUE(wm.start());
    ASSERT_TRUE(window.open(2, 0, 0, "halvex", nullptr, false, false, false, false));
    const unsigned long id = x11_window();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(halvex::testing::wait_for_xprop(id, "_NET_WM_VISIBLE_NAME",
                                              "_NET_WM_VISIBLE_NAME(UTF8_STRING) = \"halvex\""),
              "_NET_WM_VISIBLE_NAME(UTF8_STRING) = \"halvex\"");

    // F turns the readout on: the title becomes "halvex — N fps".
    window.set_fps_readout(true);
    const auto frame = flat(0, 0, 0);
    const Uint32 start = SDL_GetTicks();
    std::string title = SDL_GetWindowTitle(backend().window);
    while (title == "halvex" && SDL_GetTicks() - start < 10000) {
        window.present(frame.data());
        SDL_Delay(10);
        title = SDL_GetWindowTitle(backend().window);
    }
    ASSERT_EQ(title.rfind(std::string("halvex ") + kEmDash + " ", 0), 0u) << title;
    EXPECT_EQ(halvex::testing::xprop(id, "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"" + title + "\"");
    const std::string shown = "_NET_WM_VISIBLE_NAME(UTF8_STRING) = \"" + title + "\"";
    EXPECT_EQ(halvex::testing::wait_for_xprop(id, "_NET_WM_VISIBLE_NAME", shown), shown);
    // The Latin-1 name for managers that read only WM_NAME has a plain dash.
    EXPECT_EQ(halvex::testing::xprop(id, "WM_NAME").rfind("WM_NAME(STRING) = \"halvex - ", 0), 0u);

    window.set_fps_readout(false);
    EXPECT_EQ(halvex::testing::xprop(id, "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"halvex\"");
}

// Without a window manager SDL's fullscreen changes nothing on the server
// while SDL lays the picture out for the whole display; the window covers the
// display itself instead, and goes back to where it was.
TEST_F(WindowTest, FullscreenWithoutAWindowManagerCoversTheDisplayAndComesBack) {
    ASSERT_FALSE(halvex::platform::x11_window_manager_does_fullscreen(halvex::testing::xvfb_display()));
    ASSERT_TRUE(window.open(3, 0, 0, "halvex", nullptr, false, false, false, false));
    const unsigned long id = x11_window();
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    for (int i = 0; i < 20; ++i) SDL_PumpEvents();
    const Geometry before = server_geometry(id);
    ASSERT_EQ(before.w, 720);
    ASSERT_EQ(before.h, 480);
    const auto frame = flat(200, 40, 90);

    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        window.set_fullscreen(mode);
        EXPECT_EQ(window.fullscreen(), mode);
        for (int i = 0; i < 20; ++i) SDL_PumpEvents();
        EXPECT_EQ(server_geometry(id), (Geometry{screen.x, screen.y, screen.w, screen.h}));
        window.present(frame.data());
        window.present(frame.data());
        // The picture is laid out for the window the server has: whole and
        // centred, the page colour around it.
        EXPECT_LE(backend().pres_w, screen.w);
        EXPECT_LE(backend().pres_h, screen.h);
        EXPECT_EQ(backend().pres_x, (screen.w - backend().pres_w) / 2);
        const auto px = read_back(screen.w, screen.h, [&](const auto& p) {
            return pixel(p, screen.w, screen.w / 2, screen.h / 2) == std::vector<int>{200, 40, 90};
        });
        EXPECT_EQ(pixel(px, screen.w, screen.w / 2, screen.h / 2), (std::vector<int>{200, 40, 90}));
        EXPECT_EQ(pixel(px, screen.w, backend().pres_x + 1, backend().pres_y + 1),
                  (std::vector<int>{200, 40, 90}));
        EXPECT_EQ(pixel(px, screen.w, backend().pres_x + backend().pres_w - 2,
                        backend().pres_y + backend().pres_h - 2),
                  (std::vector<int>{200, 40, 90}));
    }

    window.set_fullscreen(0);
    for (int i = 0; i < 20; ++i) SDL_PumpEvents();
    EXPECT_EQ(server_geometry(id), before);
    int w = 0, h = 0;
    SDL_GetWindowSize(backend().window, &w, &h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 480);
    window.present(frame.data());
    window.present(frame.data());
    EXPECT_EQ(backend().pres_w, 720);
    EXPECT_EQ(backend().pres_h, 480);
}

TEST_F(WindowTest, FullscreenUnderAWindowManagerIsTheManagers) {
    if (!WindowManager::installed()) GTEST_SKIP() << "openbox or xprop is not installed (scripts/setup.sh)";
    WindowManager wm;
    ASSERT_TRUE(wm.start());
    ASSERT_TRUE(window.open(3, 0, 0, "halvex", nullptr, false, false, false, false));
    window.set_fullscreen(1);
    EXPECT_FALSE(backend().covering_display);
    EXPECT_NE(SDL_GetWindowFlags(backend().window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    Geometry g;
    for (int attempt = 0; attempt < 300 && g.w != screen.w; ++attempt) {
        SDL_PumpEvents();
        g = server_geometry(x11_window());
        SDL_Delay(10);
    }
    EXPECT_EQ(g.w, screen.w);
    EXPECT_EQ(g.h, screen.h);
    window.set_fullscreen(0);
    EXPECT_EQ(window.fullscreen(), 0);
}

}  // namespace
