// The on-screen pad in a real window under Xvfb: synthetic finger events on
// the drawn pad press keys in the guest's KEYINPUT (the keypad word the window
// hands the game, written into a machine and read back through its bus), the
// pad is read back where its layout says, other fingers and the mouse reach
// the touch hub, the host overlay is drawn with or without touch, and the
// toggle keeps the pad's placement in "config.ini".

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/overlay.h"
#include "host/touch/touch_hub.h"
#include "host/touch/touch_pad.h"
#include "machine/system/gba_machine.h"
#include "runtime/support/json_value.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"
#include "window/window_fixture.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using halvex::TouchHub;
using halvex::host_detail::compute_pad_layout;
using halvex::host_detail::PadLayout;
using halvex::runtime::testing::JsonReader;
using halvex::runtime::testing::JsonValue;
using halvex::testing::pixel;
using halvex::testing::TempDir;
using halvex::testing::WindowTest;

namespace {

constexpr int kW = 960, kH = 640;

std::vector<std::uint8_t> grey_frame() {
    return std::vector<std::uint8_t>(240 * 160 * 3, 100);
}

// The colour `c` with alpha `a` drawn over `under`, as the renderer blends it.
std::vector<int> over(std::vector<int> c, int a, const std::vector<int>& under) {
    for (int i = 0; i < 3; ++i) c[i] = (c[i] * a + under[i] * (255 - a) + 127) / 255;
    return c;
}

bool near(const std::vector<int>& got, const std::vector<int>& want, int tolerance = 4) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

std::string describe(const std::vector<int>& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

const std::vector<int> kGrey = {100, 100, 100};

class PadWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        TouchHub::instance().reset_for_tests();
    }
    void TearDown() override {
        WindowTest::TearDown();
        TouchHub::instance().reset_for_tests();
        TouchHub::instance().set_presentation(halvex::TouchPresentation{});
        TouchHub::instance().set_timing(350, 450);
    }
    // A 960 x 640 window (native view at scale 4) at 96 dpi, optionally with touch controls on.
    void open(bool touch_controls) {
        if (touch_controls) setenv("HALVEX_TOUCH_CONTROLS", "1", 1);
        setenv("HALVEX_TOUCH_DPI", "96", 1);
        const bool opened = window.open(4, 0, 0, "pad", nullptr, false, false, false, false);
        unsetenv("HALVEX_TOUCH_CONTROLS");
        unsetenv("HALVEX_TOUCH_DPI");
        ASSERT_TRUE(opened);
        ASSERT_TRUE(resize(kW, kH));
        present();
        window.pump();
    }
    void present() { present_after_resize(frame.data()); }
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 3;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / kW;
        e.tfinger.y = y / kH;
        SDL_PushEvent(&e);
    }
    std::uint16_t tap_keys(float x, float y) {
        finger(SDL_FINGERDOWN, 1, x, y);
        const std::uint16_t held = window.pump().keyinput;
        finger(SDL_FINGERUP, 1, x, y);
        EXPECT_EQ(window.pump().keyinput, 0x3FF);
        return held;
    }
    // The keypad word as the guest reads it from KEYINPUT once the frame loop has written it.
    std::uint16_t guest_keyinput(std::uint16_t pumped) {
        machine.bus().io.set_keyinput(pumped);
        return machine.bus().read16(0x04000130);
    }
    // The window read back once the pixel at (x, y) shows `want`.
    std::vector<std::uint8_t> read_until(int x, int y, const std::vector<int>& want) {
        return read_back(kW, kH, [&](const auto& p) { return near(pixel(p, kW, x, y), want); });
    }
    JsonValue hub_report(const std::string& text) {
        auto v = JsonReader::parse(text);
        EXPECT_TRUE(v.has_value()) << text;
        return v.value_or(JsonValue{});
    }

    std::vector<std::uint8_t> frame = grey_frame();
    gba::GbaMachine machine;
};

TEST_F(PadWindowTest, FingersOnTheDrawnPadPressTheirKeys) {
    open(true);
    const PadLayout o = compute_pad_layout(backend());
    const float cx = o.dpad_x, cy = o.dpad_y, e = o.dpad_half;
    auto centre = [](const halvex::host_detail::PadRect& r) {
        return std::pair<float, float>{r.x + r.w / 2, r.y + r.h / 2};
    };
    struct Case {
        const char* key;
        std::pair<float, float> at;
        int bit;
    };
    const Case cases[] = {
        {"A", {o.a_x, o.a_y}, 0},       {"B", {o.b_x, o.b_y}, 1},          {"SELECT", centre(o.select), 2},
        {"START", centre(o.start), 3},  {"right", {cx + 0.8f * e, cy}, 4}, {"left", {cx - 0.8f * e, cy}, 5},
        {"up", {cx, cy - 0.8f * e}, 6}, {"down", {cx, cy + 0.8f * e}, 7},  {"R", centre(o.r), 8},
        {"L", centre(o.l), 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guest_keyinput(tap_keys(c.at.first, c.at.second)), 0x3FF & ~(1 << c.bit)) << c.key;
    // The dead centre presses nothing, so that finger is not the pad's: it goes to the hub.
    EXPECT_EQ(tap_keys(cx, cy), 0x3FF);

    // Two fingers at once, and a finger sliding round the cross.
    finger(SDL_FINGERDOWN, 1, o.a_x, o.a_y);
    finger(SDL_FINGERDOWN, 2, cx, cy - 0.8f * e);
    EXPECT_EQ(guest_keyinput(window.pump().keyinput), 0x3FF & ~0x41);
    finger(SDL_FINGERMOTION, 2, cx + 0.8f * e, cy);
    EXPECT_EQ(guest_keyinput(window.pump().keyinput), 0x3FF & ~0x11);
    finger(SDL_FINGERUP, 1, o.a_x, o.a_y);
    finger(SDL_FINGERUP, 2, cx + 0.8f * e, cy);
    EXPECT_EQ(guest_keyinput(window.pump().keyinput), 0x3FF);
    // The pad's fingers never reach the hub: only the two events of the dead-centre finger.
    EXPECT_EQ(hub_report(TouchHub::instance().events_json(0, 0)).find("total")->number, 2);
}

TEST_F(PadWindowTest, ThePadIsDrawnWhereTheLayoutSays) {
    open(true);
    const PadLayout o = compute_pad_layout(backend());
    const std::vector<int> a_colour = over({196, 52, 64}, 190, kGrey);
    auto px = read_until(static_cast<int>(o.a_x), static_cast<int>(o.a_y), a_colour);
    struct Probe {
        const char* what;
        float x, y;
        std::vector<int> colour;
    };
    const std::vector<int> rest = over({12, 16, 28}, 150, kGrey);
    const Probe probes[] = {
        {"A", o.a_x, o.a_y, a_colour},
        {"B", o.b_x, o.b_y, over({40, 120, 200}, 190, kGrey)},
        {"an arm of the cross", o.dpad_x, o.dpad_y - 0.75f * o.dpad_half, rest},
        {"the centre, under both bars", o.dpad_x, o.dpad_y, over({12, 16, 28}, 150, rest)},
        {"SELECT", o.select.x + o.select.w / 2, o.select.y + o.select.h / 2, rest},
        {"L", o.l.x + o.l.w / 2, o.l.y + o.l.h / 2, rest},
        {"just outside A's ring", o.a_x, o.a_y - o.a_radius - 4, kGrey},
        {"the middle of the picture", kW / 2.0f, kH / 2.0f, kGrey},
    };
    for (const Probe& p : probes) {
        const auto got = pixel(px, kW, static_cast<int>(p.x), static_cast<int>(p.y));
        EXPECT_TRUE(near(got, p.colour)) << p.what << ": " << describe(got) << " want " << describe(p.colour);
    }
    // A pressed arm is lit.
    finger(SDL_FINGERDOWN, 1, o.dpad_x, o.dpad_y - 0.8f * o.dpad_half);
    window.pump();
    present();
    const std::vector<int> lit = over({255, 214, 74}, 230, rest);
    const int ax = static_cast<int>(o.dpad_x), ay = static_cast<int>(o.dpad_y - 0.75f * o.dpad_half);
    px = read_until(ax, ay, lit);
    EXPECT_TRUE(near(pixel(px, kW, ax, ay), lit)) << describe(pixel(px, kW, ax, ay));
    // The down arm is not.
    const auto down = pixel(px, kW, ax, static_cast<int>(o.dpad_y + 0.75f * o.dpad_half));
    EXPECT_TRUE(near(down, rest)) << describe(down);
    finger(SDL_FINGERUP, 1, o.dpad_x, o.dpad_y - 0.8f * o.dpad_half);
    window.pump();
}

TEST_F(PadWindowTest, AHiddenPadDrawsNothingAndHandsFingersToTheHub) {
    open(true);
    const PadLayout o = compute_pad_layout(backend());
    ::testing::internal::CaptureStderr();
    window.set_touch_pad_visible(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "host_window: touch pad hidden\n");
    EXPECT_FALSE(window.touch_pad_visible());
    present();
    const auto px = read_until(static_cast<int>(o.a_x), static_cast<int>(o.a_y), kGrey);
    EXPECT_EQ(pixel(px, kW, static_cast<int>(o.a_x), static_cast<int>(o.a_y)), kGrey);
    EXPECT_EQ(tap_keys(o.a_x, o.a_y), 0x3FF);
    const JsonValue gestures = hub_report(TouchHub::instance().gestures_json(0, 0));
    ASSERT_EQ(gestures.find("gestures")->items.size(), 1u);
    const JsonValue& tap = gestures.find("gestures")->items[0];
    EXPECT_EQ(tap.find("kind")->text, "tap");
    EXPECT_EQ(tap.find("source")->text, "finger");
    EXPECT_NEAR(tap.find("x")->number, o.a_x / 4, 0.01);
    // The hub was handed this window's presentation.
    const JsonValue status = hub_report(TouchHub::instance().status_json());
    EXPECT_EQ(status.find("drawable")->items[0].number, kW);
    EXPECT_NEAR(status.find("px_per_mm")->number, 3.780, 0.001);
    // Showing it again is refused without touch controls; here they are on.
    window.set_touch_pad_visible(true);
    EXPECT_TRUE(window.touch_pad_visible());
}

TEST_F(PadWindowTest, AFingerCapturedBeforeThePadHidesKeepsItUntilLifted) {
    open(true);
    const PadLayout o = compute_pad_layout(backend());
    finger(SDL_FINGERDOWN, 1, o.a_x, o.a_y);
    EXPECT_EQ(window.pump().keyinput, 0x3FE);
    window.set_touch_pad_visible(false);
    EXPECT_EQ(window.pump().keyinput, 0x3FF);  // its keys are cleared
    finger(SDL_FINGERMOTION, 1, o.b_x, o.b_y);
    EXPECT_EQ(window.pump().keyinput, 0x3FD);  // evaluated again when it moves
    finger(SDL_FINGERUP, 1, o.b_x, o.b_y);
    EXPECT_EQ(window.pump().keyinput, 0x3FF);
    EXPECT_EQ(hub_report(TouchHub::instance().events_json(0, 0)).find("total")->number, 0);
}

int s_overlay_calls = 0;
std::uint32_t s_overlay_ms = 0;
void green_block(halvex::HostOverlay* ov) {
    ++s_overlay_calls;
    s_overlay_ms = ov->host_ms();
    // Game pixels (10, 10) to (30, 20): drawable (40, 40) to (120, 80) at scale 4.
    ov->fill_rect(10, 10, 20, 10, 0, halvex::OverlayColor{0, 255, 0, 255}, halvex::OverlaySpace::game);
}

halvex::host_detail::PadLayout s_layout;
void under_a(halvex::HostOverlay* ov) {
    ov->fill_circle(s_layout.a_x, s_layout.a_y, 10, halvex::OverlayColor{0, 255, 0, 255},
                    halvex::OverlaySpace::drawable);
}

TEST_F(PadWindowTest, TheHostOverlayIsDrawnWithoutTouchAndUnderThePad) {
    open(false);
    s_overlay_calls = 0;
    window.set_host_overlay(green_block);
    present();
    EXPECT_EQ(s_overlay_calls, 2);
    auto px = read_until(50, 50, {0, 255, 0});
    EXPECT_EQ(pixel(px, kW, 50, 50), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(px, kW, 119, 79), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(px, kW, 121, 50), kGrey);
    EXPECT_EQ(pixel(px, kW, 50, 81), kGrey);
    window.set_host_overlay(nullptr);
    present();
    px = read_until(50, 50, kGrey);
    EXPECT_EQ(pixel(px, kW, 50, 50), kGrey);
    EXPECT_EQ(s_overlay_calls, 2);

    window.close();
    open(true);
    s_layout = compute_pad_layout(backend());
    window.set_host_overlay(under_a);
    present();
    const std::vector<int> a_over_green = over({196, 52, 64}, 190, {0, 255, 0});
    px = read_until(static_cast<int>(s_layout.a_x), static_cast<int>(s_layout.a_y), a_over_green);
    const auto got = pixel(px, kW, static_cast<int>(s_layout.a_x), static_cast<int>(s_layout.a_y));
    EXPECT_TRUE(near(got, a_over_green)) << describe(got);
}

TEST_F(PadWindowTest, GoingToTheBackgroundCancelsHeldTouchesInTheHub) {
    open(true);
    finger(SDL_FINGERDOWN, 7, 480, 300);
    finger(SDL_FINGERMOTION, 7, 540, 300);  // a drag is under way
    window.pump();
    EXPECT_EQ(TouchHub::instance().points().size(), 1u);
    SDL_Event e{};
    e.type = SDL_APP_DIDENTERFOREGROUND;
    SDL_PushEvent(&e);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(window.wait_for_foreground());
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(TouchHub::instance().points().empty());
    const JsonValue g = hub_report(TouchHub::instance().gestures_json(0, 0));
    ASSERT_FALSE(g.find("gestures")->items.empty());
    EXPECT_EQ(g.find("gestures")->items.back().find("kind")->text, "cancel");
    // The finger's lift after the return finds nothing held.
    finger(SDL_FINGERUP, 7, 540, 300);
    window.pump();
    EXPECT_EQ(hub_report(TouchHub::instance().events_json(0, 0)).find("total")->number, 2);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(PadWindowTest, TheToggleShowsHidesAndMovesThePadAndKeepsItsPlace) {
    open(true);
    TempDir dir("pad_toggle");
    dir.write("config.ini", "[Launcher]\nassist_tools = 1\n");
    window.set_touch_config_dir(dir.path().c_str());
    ::testing::internal::CaptureStderr();
    window.configure_touch(true, 0, 1, false);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window.touch_pad_visible());
    present();
    PadLayout o = compute_pad_layout(backend());
    const float tx = o.toggle.x + o.toggle.w / 2, ty = o.toggle.y + o.toggle.h / 2;
    // The toggle is drawn, lit while the pad shows.
    const std::vector<int> shown = over({255, 214, 74}, 120, kGrey);
    const int probe_x = static_cast<int>(o.toggle.x + 3), probe_y = static_cast<int>(o.toggle.y + 3);
    auto px = read_until(probe_x, probe_y, shown);
    EXPECT_TRUE(near(pixel(px, kW, probe_x, probe_y), shown)) << describe(pixel(px, kW, probe_x, probe_y));

    // A tap flips the pad and writes the choice.
    ::testing::internal::CaptureStderr();
    finger(SDL_FINGERDOWN, 1, tx, ty);
    finger(SDL_FINGERUP, 1, tx + 3, ty);
    EXPECT_EQ(window.pump().keyinput, 0x3FF);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "host_window: touch pad hidden\n");
    EXPECT_FALSE(window.touch_pad_visible());
    EXPECT_EQ(slurp(dir.path() + "/config.ini"),
              "[Launcher]\nassist_tools = 1\n\n[Touch]\npad_visible = 0\n");
    present();
    const std::vector<int> hidden = over({20, 26, 38}, 110, kGrey);
    px = read_until(probe_x, probe_y, hidden);
    EXPECT_TRUE(near(pixel(px, kW, probe_x, probe_y), hidden)) << describe(pixel(px, kW, probe_x, probe_y));

    // A drag moves it without flipping the pad; the place is written at the lift.
    finger(SDL_FINGERDOWN, 2, tx, ty);
    finger(SDL_FINGERMOTION, 2, tx - 100, ty - 50);
    finger(SDL_FINGERMOTION, 2, tx - 200, ty - 100);
    window.pump();
    finger(SDL_FINGERUP, 2, tx - 200, ty - 100);
    window.pump();
    EXPECT_FALSE(window.touch_pad_visible());
    o = compute_pad_layout(backend());
    EXPECT_NEAR(o.toggle.x + o.toggle.w / 2, tx - 200, 0.01f);
    EXPECT_NEAR(o.toggle.y + o.toggle.h / 2, ty - 100, 0.01f);
    const std::string saved = slurp(dir.path() + "/config.ini");
    char expect[160];
    std::snprintf(expect, sizeof expect, "pad_visible = 0\ntoggle_x = %g\ntoggle_y = %g\n",
                  static_cast<double>((tx - 200) / kW), static_cast<double>((ty - 100) / kH));
    EXPECT_NE(saved.find(expect), std::string::npos) << saved;
    // A second window given the same folder starts with that placement.
    window.close();
    open(true);
    window.set_touch_config_dir(dir.path().c_str());
    EXPECT_FALSE(window.touch_pad_visible());
    o = compute_pad_layout(backend());
    EXPECT_NEAR(o.toggle.x + o.toggle.w / 2, tx - 200, 0.01f);
}

TEST_F(PadWindowTest, UnderMouseEmulationTheMouseIsOnePointer) {
    open(false);
    ::testing::internal::CaptureStderr();
    window.configure_touch(false, 0, 0, true);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("policy=none claims=0x0 pad=hidden(default) emulation=on"), std::string::npos) << log;
    EXPECT_FALSE(window.touch_pad_visible());
    present();
    window.pump();
    // A real click through the X server: SDL turns it into a touch by the mouse.
    _XDisplay* d = halvex::testing::xvfb_display();
    XTestFakeMotionEvent(d, -1, 480, 320, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    bool seen = false;
    for (int attempt = 0; attempt < 200 && !seen; ++attempt) {
        SDL_Delay(5);
        window.pump();
        seen = hub_report(TouchHub::instance().gestures_json(0, 0)).find("total")->number > 0;
    }
    ASSERT_TRUE(seen);
    const JsonValue events = hub_report(TouchHub::instance().events_json(0, 0));
    ASSERT_EQ(events.find("events")->items.size(), 2u);
    EXPECT_EQ(events.find("events")->items[0].find("source")->text, "mouse");
    EXPECT_NEAR(events.find("events")->items[0].find("dx")->number, 480, 1);
    const JsonValue g = hub_report(TouchHub::instance().gestures_json(0, 0));
    EXPECT_EQ(g.find("gestures")->items[0].find("kind")->text, "tap");
    EXPECT_EQ(g.find("gestures")->items[0].find("source")->text, "mouse");
    // The right button is a two-finger tap at the pointer.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 240;
    e.button.y = 160;
    SDL_PushEvent(&e);
    window.pump();
    const JsonValue g2 = hub_report(TouchHub::instance().gestures_json(1, 0));
    ASSERT_EQ(g2.find("gestures")->items.size(), 1u);
    const JsonValue& two = g2.find("gestures")->items[0];
    EXPECT_EQ(two.find("kind")->text, "two_finger_tap");
    EXPECT_EQ(two.find("fingers")->number, 2);
    EXPECT_EQ(two.find("x")->number, 60);
    EXPECT_TRUE(two.find("start_in_view")->boolean);
    EXPECT_EQ(window.pump().mouse_drag, 0);  // no mouse dragging while touch is in use
}

}  // namespace
