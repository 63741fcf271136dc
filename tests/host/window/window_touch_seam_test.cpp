// Finger input and presentation geometry through the touch-layer seam, with a
// recording stand-in in place of the hub's layer and the real on-screen pad.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "host/touch/touch_pad.h"
#include "window/window_fixture.h"

using halvex::Gesture;
using halvex::TouchEvent;
using halvex::TouchPhase;
using halvex::TouchPresentation;
using halvex::host_detail::compute_pad_layout;
using halvex::host_detail::PadLayout;
using halvex::testing::WindowTest;

namespace {

// Records the calls the window makes, so a test can read them back afterwards. The lists keep
// arrival order, which lets a test check a down, move and up by index.
struct FakeTouchLayer final : halvex::HostTouchLayer {
    std::vector<TouchEvent> events;
    std::vector<Gesture> gestures;
    std::vector<TouchPresentation> published;
    int advances = 0, cancels = 0;
    std::uint32_t claims = 0, tap_ms = 0, long_press_ms = 0;
    // The fixed time gives the checks on t_ms an exact value to expect.
    std::uint32_t clock_ms() override { return 4242; }
    void set_presentation(const TouchPresentation& p) override { published.push_back(p); }
    void configure(std::uint32_t c, std::uint32_t tap, std::uint32_t hold) override {
        claims = c;
        tap_ms = tap;
        long_press_ms = hold;
    }
    void advance(std::uint32_t) override { ++advances; }
    void submit(const TouchEvent& e) override { events.push_back(e); }
    void submit_gesture(const Gesture& g) override { gestures.push_back(g); }
    void cancel_all(std::uint32_t) override { ++cancels; }
};

// Only queues the event: the window acts on it at the next pump, so several pushes can be handled
// by one pump in the order they were pushed. x and y are fractions of the window, not pixels.
void push_finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}

class TouchSeamTest : public WindowTest {
protected:
    // The two variables are set only around open and are unset before the assertion, so a failed
    // open can't leave them behind for other tests.
    void SetUp() override {
        WindowTest::SetUp();
        setenv("HALVEX_TOUCH_CONTROLS", "1", 1);
        setenv("HALVEX_TOUCH_DPI", "96", 1);
        const bool opened = window.open(2, 0, 0, "touch", nullptr, false, false, false, false);
        unsetenv("HALVEX_TOUCH_CONTROLS");
        unsetenv("HALVEX_TOUCH_DPI");
        ASSERT_TRUE(opened);
        auto fake = std::make_unique<FakeTouchLayer>();
        // The raw pointer is taken before the move, because fake is null afterwards. The backend
        // owns the layer, so the pointer is good only while the backend keeps it.
        layer = fake.get();
        backend().touch_layer = std::move(fake);
        const std::vector<std::uint8_t> frame(240 * 160 * 3, 0);
        // The frame is 240 x 160 pixels of three bytes. Without this call nx and ny would have no
        // drawable size to divide by.
        window.present(frame.data());  // caches the 480 x 320 presentation
        window.pump();
    }
    // A drawable point as the normalised position of a finger event.
    float nx(float x) { return x / static_cast<float>(backend().pres_drawable_w); }
    float ny(float y) { return y / static_cast<float>(backend().pres_drawable_h); }

    FakeTouchLayer* layer = nullptr;
};

}  // namespace

TEST_F(TouchSeamTest, PresentHandsThePresentationOver) {
    // The test neither presents nor pumps, so all it reads was recorded during SetUp, after the
    // fake went in.
    ASSERT_FALSE(layer->published.empty());
    const TouchPresentation& p = layer->published.back();
    EXPECT_EQ(p.drawable_w, 480);
    EXPECT_EQ(p.drawable_h, 320);
    EXPECT_EQ(p.layout_w, 480);
    EXPECT_EQ(p.view_w, 240);
    EXPECT_FLOAT_EQ(p.px_per_mm, window.px_per_mm());
    // The forced 96 dots per inch over 25.4 mm per inch gives about 3.78 pixels per mm, the figure
    // the configure log prints further down.
    EXPECT_NEAR(p.px_per_mm, 96.0f / 25.4f, 1e-4f);
    EXPECT_GT(layer->advances, 0);
}

TEST_F(TouchSeamTest, PadFingersPressAndSlideOthersAreForwarded) {
    const PadLayout pad = compute_pad_layout(backend());
    push_finger(SDL_FINGERDOWN, 1, nx(pad.a_x), ny(pad.a_y));
    // Key bits are active low: 0x3FF means nothing is held. A clears bit 0, giving 0x3FE, and B
    // clears bit 1, giving 0x3FD.
    EXPECT_EQ(window.pump().keyinput, 0x3FE);
    push_finger(SDL_FINGERMOTION, 1, 0.5f, 0.5f);  // slid off the button: still the pad's finger
    EXPECT_EQ(window.pump().keyinput, 0x3FF);
    push_finger(SDL_FINGERMOTION, 1, nx(pad.b_x), ny(pad.b_y));  // onto B
    EXPECT_EQ(window.pump().keyinput, 0x3FD);
    push_finger(SDL_FINGERUP, 1, nx(pad.b_x), ny(pad.b_y));
    EXPECT_EQ(window.pump().keyinput, 0x3FF);
    // A finger that started on the pad stays with the pad until it lifts, so not even its move to
    // the middle of the picture reached the layer.
    EXPECT_TRUE(layer->events.empty());

    push_finger(SDL_FINGERDOWN, 0x80000005, 0.75f, 0.25f);  // drawable (360, 80) -> view (180, 40)
    push_finger(SDL_FINGERMOTION, 0x80000005, 0.5f, 0.5f);
    push_finger(SDL_FINGERUP, 0x80000005, 0.5f, 0.5f);
    // One pump drains all three events, and each one must arrive separately rather than being
    // merged.
    window.pump();
    ASSERT_EQ(layer->events.size(), 3u);
    const TouchEvent& down = layer->events[0];
    EXPECT_EQ(down.phase, TouchPhase::down);
    EXPECT_EQ(down.pointer, 5);  // low 31 bits of the finger id
    EXPECT_EQ(down.t_ms, 4242u);
    EXPECT_EQ(down.source, halvex::kTouchSourceFinger);
    // 0.75 of 480 is 360 in the drawable. The picture is shown at twice its size, so the view
    // position is half of that, 180.
    EXPECT_FLOAT_EQ(down.dx, 360.0f);
    EXPECT_FLOAT_EQ(down.vx, 180.0f);
    EXPECT_FLOAT_EQ(down.vy, 40.0f);
    EXPECT_TRUE(down.in_view);
    EXPECT_EQ(layer->events[1].phase, TouchPhase::move);
    EXPECT_EQ(layer->events[2].phase, TouchPhase::up);
    // A finger that never went down is ignored.
    push_finger(SDL_FINGERUP, 99, 0.5f, 0.5f);
    window.pump();
    EXPECT_EQ(layer->events.size(), 3u);
}

TEST_F(TouchSeamTest, TenFingersAtMostTheEleventhIsIgnored) {
    // Down the middle of the picture, clear of every pad control.
    for (int i = 0; i < 11; ++i) push_finger(SDL_FINGERDOWN, 100 + i, 0.5f, 0.05f + 0.06f * i);
    window.pump();
    // Ids 100 to 109 take the ten slots, and 110 is dropped without an event.
    EXPECT_EQ(layer->events.size(), 10u);
    push_finger(SDL_FINGERMOTION, 110, 0.5f, 0.5f);  // the dropped finger has no slot
    push_finger(SDL_FINGERUP, 110, 0.5f, 0.5f);
    window.pump();
    EXPECT_EQ(layer->events.size(), 10u);
    // The up has to come before the down: it is the eleventh event and frees the slot that finger
    // 110 then takes for the twelfth.
    push_finger(SDL_FINGERUP, 100, 0.5f, 0.05f);
    push_finger(SDL_FINGERDOWN, 110, 0.5f, 0.7f);  // a slot is free again
    window.pump();
    ASSERT_EQ(layer->events.size(), 12u);
    EXPECT_EQ(layer->events.back().pointer, 110);
}

TEST_F(TouchSeamTest, BackKeyAndConfigureTouchReachTheLayer) {
    push_key(SDLK_AC_BACK, 0);
    window.pump();
    // The back key arrives as a gesture, not as a touch, and is stamped with the layer's own
    // clock.
    ASSERT_EQ(layer->gestures.size(), 1u);
    EXPECT_EQ(layer->gestures[0].kind, halvex::GestureKind::back);
    EXPECT_EQ(layer->gestures[0].fingers, 1);
    EXPECT_EQ(layer->gestures[0].t_ms, 4242u);

    ::testing::internal::CaptureStderr();
    // Standard error is captured separately around each call, so each log check sees only the text
    // of its own configuration.
    window.configure_touch(true, 0x22, 0, false);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(layer->claims, 0x22u);
    EXPECT_EQ(layer->tap_ms, 350u);
    EXPECT_EQ(layer->long_press_ms, 450u);     // the game claims long presses
    EXPECT_FALSE(window.touch_pad_visible());  // pad default 0, nothing saved
    EXPECT_NE(
        log.find(
            "host_window: touch policy=game claims=0x22 pad=hidden(default) emulation=off px_per_mm=3.78 "
            "insets=0,0,0,0"),
        std::string::npos)
        << log;
    ::testing::internal::CaptureStderr();
    window.configure_touch(false, 0x22, 1, false);
    log = ::testing::internal::GetCapturedStderr();
    // The layer gets no claims although the log still prints the requested 0x22. With no claim on
    // long presses the hold time goes from 450 up to 650 ms.
    EXPECT_EQ(layer->claims, 0u);  // claims count only under the game's policy
    EXPECT_EQ(layer->long_press_ms, 650u);
    EXPECT_TRUE(window.touch_pad_visible());
    EXPECT_NE(log.find("policy=none claims=0x22 pad=visible(default)"), std::string::npos) << log;
}

TEST_F(TouchSeamTest, BackgroundCancelsTouchesAndForegroundResumes) {
    const PadLayout pad = compute_pad_layout(backend());
    push_finger(SDL_FINGERDOWN, 1, nx(pad.a_x), ny(pad.a_y));
    EXPECT_EQ(window.pump().keyinput, 0x3FE);
    SDL_Event e{};
    e.type = SDL_APP_DIDENTERFOREGROUND;
    // The event is queued before the wait starts, so the wait finds it and returns true.
    SDL_PushEvent(&e);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(window.wait_for_foreground());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("host_window: foreground \xE2\x80\x94 emulation resumed"), std::string::npos) << log;
    EXPECT_EQ(layer->cancels, 1);
    // No finger-up was pushed, so the release can only come from the suspension. Without it, A
    // would stay held after resuming.
    EXPECT_EQ(window.pump().keyinput, 0x3FF);  // the pad finger was released
    EXPECT_TRUE(window.audio_enabled());
    // The same event is reused with a new type. A quit must also end the wait, but with false, so
    // the caller can tell it from a resume.
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(window.wait_for_foreground());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("terminated while suspended"), std::string::npos);
}

TEST_F(TouchSeamTest, HapticsProbeOnceWithoutADevice) {
    window.haptic_pulse(0, 1.0f);  // no duration: not even probed
    // A zero duration returns before the device is looked for, which leaves the first real pulse
    // below to do the probe.
    EXPECT_FALSE(backend().haptic_probed);
    ::testing::internal::CaptureStderr();
    halvex::host_haptic_pulse(20, 3.0f);
    window.haptic_pulse(20, 0.5f);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(backend().haptic_probed);
    // The match is on the whole log: a second probe would add a second line and fail. Either
    // wording passes, since the result depends on the machine running the test.
    EXPECT_TRUE(log == "host_window: haptics unavailable\n" || log == "host_window: haptics available\n")
        << log;
}
