// Finger input and presentation geometry through the touch-layer seam, with a
// stand-in layer whose pad has one button over the left third of the window.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "window/window_fixture.h"

using halvex::TouchGeometry;
using halvex::TouchGestureRequest;
using halvex::TouchPointer;
using halvex::testing::WindowTest;

namespace {

struct StubTouchLayer final : halvex::HostTouchLayer {
    std::vector<TouchPointer> pointers;
    std::vector<TouchGestureRequest> gestures;
    std::vector<TouchGeometry> published;
    int layouts = 0, advances = 0, cancels = 0;
    std::uint32_t clock_ms() override { return 4242; }
    void layout_changed(const TouchGeometry&) override { ++layouts; }
    void publish_geometry(const TouchGeometry& g) override { published.push_back(g); }
    void overlay_pass(SDL_Renderer*, const TouchGeometry&, halvex::HostOverlayFn, bool, bool) override {}
    void advance(std::uint32_t) override { ++advances; }
    void submit_pointer(const TouchPointer& e) override { pointers.push_back(e); }
    void submit_gesture(const TouchGestureRequest& g) override { gestures.push_back(g); }
    void cancel_all(std::uint32_t) override { ++cancels; }
    void compute_pad_layout() override {}
    std::uint16_t pad_buttons_at(float x, float, float) override { return x < 160.0f ? 0x001 : 0; }
    bool toggle_hit(float, float, float) override { return false; }
    void drag_toggle_to(float, float) override {}
    void save_touch_config() override {}
    void set_pad_visible(bool) override {}
};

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
    void SetUp() override {
        WindowTest::SetUp();
        setenv("HALVEX_TOUCH_CONTROLS", "1", 1);
        const bool opened = window.open(2, 0, 0, "touch", nullptr, false, false, false, false);
        unsetenv("HALVEX_TOUCH_CONTROLS");
        ASSERT_TRUE(opened);
        auto stub = std::make_unique<StubTouchLayer>();
        layer = stub.get();
        backend().touch_layer = std::move(stub);
        const std::vector<std::uint8_t> frame(240 * 160 * 3, 0);
        window.present(frame.data());  // caches the 480 x 320 presentation
        window.pump();
    }
    StubTouchLayer* layer = nullptr;
};

}  // namespace

TEST_F(TouchSeamTest, PresentHandsTheGeometryOver) {
    ASSERT_FALSE(layer->published.empty());
    const TouchGeometry& g = layer->published.back();
    EXPECT_EQ(g.drawable_w, 480);
    EXPECT_EQ(g.drawable_h, 320);
    EXPECT_EQ(g.w, 480);
    EXPECT_EQ(g.view_w, 240);
    EXPECT_FLOAT_EQ(g.px_per_mm, window.px_per_mm());
    EXPECT_GT(layer->advances, 0);
}

TEST_F(TouchSeamTest, PadFingersPressAndSlideOthersAreForwarded) {
    push_finger(SDL_FINGERDOWN, 1, 0.1f, 0.5f);  // drawable (48, 160): on the pad button
    EXPECT_EQ(window.pump().keyinput, 0x3FE);
    push_finger(SDL_FINGERMOTION, 1, 0.9f, 0.5f);  // slid off the button
    EXPECT_EQ(window.pump().keyinput, 0x3FF);
    push_finger(SDL_FINGERMOTION, 1, 0.2f, 0.5f);  // and back on
    EXPECT_EQ(window.pump().keyinput, 0x3FE);
    push_finger(SDL_FINGERUP, 1, 0.2f, 0.5f);
    EXPECT_EQ(window.pump().keyinput, 0x3FF);
    EXPECT_TRUE(layer->pointers.empty());

    push_finger(SDL_FINGERDOWN, 0x80000005, 0.75f, 0.25f);  // drawable (360, 80) -> view (180, 40)
    push_finger(SDL_FINGERMOTION, 0x80000005, 0.5f, 0.5f);
    push_finger(SDL_FINGERUP, 0x80000005, 0.5f, 0.5f);
    window.pump();
    ASSERT_EQ(layer->pointers.size(), 3u);
    const TouchPointer& down = layer->pointers[0];
    EXPECT_EQ(down.phase, TouchPointer::down);
    EXPECT_EQ(down.pointer, 5);  // low 31 bits of the finger id
    EXPECT_EQ(down.t_ms, 4242u);
    EXPECT_FLOAT_EQ(down.at.drawable_x, 360.0f);
    EXPECT_FLOAT_EQ(down.at.view_x, 180.0f);
    EXPECT_FLOAT_EQ(down.at.view_y, 40.0f);
    EXPECT_TRUE(down.at.in_view);
    EXPECT_EQ(layer->pointers[1].phase, TouchPointer::move);
    EXPECT_EQ(layer->pointers[2].phase, TouchPointer::up);
    // A finger that never went down is ignored.
    push_finger(SDL_FINGERUP, 99, 0.5f, 0.5f);
    window.pump();
    EXPECT_EQ(layer->pointers.size(), 3u);
}

TEST_F(TouchSeamTest, TenFingersAtMost) {
    for (int i = 0; i < 11; ++i) push_finger(SDL_FINGERDOWN, 100 + i, 0.9f, 0.1f * i);
    window.pump();
    EXPECT_EQ(layer->pointers.size(), 10u);
    push_finger(SDL_FINGERUP, 100, 0.9f, 0.0f);
    push_finger(SDL_FINGERDOWN, 110, 0.9f, 0.9f);  // a slot is free again
    window.pump();
    EXPECT_EQ(layer->pointers.size(), 12u);
    EXPECT_EQ(layer->pointers.back().pointer, 110);
}

TEST_F(TouchSeamTest, BackgroundCancelsTouchesAndForegroundResumes) {
    push_finger(SDL_FINGERDOWN, 1, 0.1f, 0.5f);
    EXPECT_EQ(window.pump().keyinput, 0x3FE);
    SDL_Event e{};
    e.type = SDL_APP_DIDENTERFOREGROUND;
    SDL_PushEvent(&e);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(window.wait_for_foreground());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("host_window: foreground \xE2\x80\x94 emulation resumed"), std::string::npos) << log;
    EXPECT_EQ(layer->cancels, 1);
    EXPECT_EQ(window.pump().keyinput, 0x3FF);  // the pad finger was released
    EXPECT_TRUE(window.audio_enabled());
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(window.wait_for_foreground());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("terminated while suspended"), std::string::npos);
}

TEST_F(TouchSeamTest, HapticsProbeOnceWithoutADevice) {
    window.haptic_pulse(0, 1.0f);  // no duration: not even probed
    EXPECT_FALSE(backend().haptic_probed);
    ::testing::internal::CaptureStderr();
    halvex::host_haptic_pulse(20, 3.0f);
    window.haptic_pulse(20, 0.5f);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(backend().haptic_probed);
    EXPECT_TRUE(log == "host_window: haptics unavailable\n" || log == "host_window: haptics available\n")
        << log;
}
