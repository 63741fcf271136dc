#include "launcher/window/window_fit.h"

#include <gtest/gtest.h>

#include <optional>

using namespace halvex::launcher;

namespace {

TEST(WindowFit, ForcedScaleAcceptsOnlyAboveOneUpToFour) {
    const struct {
        const char* text;
        std::optional<float> scale;
    } cases[] = {
        {nullptr, std::nullopt}, {"", std::nullopt},  {"1", std::nullopt},
        {"4.5", std::nullopt},   {"0", std::nullopt}, {"abc", std::nullopt},
        {"-2", std::nullopt},    {"4", 4.0f},         {"2", 2.0f},
        {"1.25", 1.25f},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_forced_scale(c.text), c.scale) << (c.text ? c.text : "null");
}

TEST(WindowFit, ForcedBoundsNeedTwoPositiveNumbers) {
    EXPECT_EQ(parse_forced_bounds("800x600"), (WindowSize{800, 600}));
    EXPECT_EQ(parse_forced_bounds("800"), std::nullopt);
    EXPECT_EQ(parse_forced_bounds("0x600"), std::nullopt);
    EXPECT_EQ(parse_forced_bounds("800x-1"), std::nullopt);
    EXPECT_EQ(parse_forced_bounds(nullptr), std::nullopt);
}

TEST(WindowFit, CreationSize) {
    const WindowSize request{1100, 880};
    const struct {
        std::optional<WindowSize> usable;
        std::optional<float> scale;
        WindowSize expect;
    } cases[] = {
        // Too big for the area less its margin: the comfortable minimum.
        {WindowSize{1000, 700}, std::nullopt, {820, 600}},
        // A forced scale wins over the display, whatever its size.
        {WindowSize{1000, 700}, 2.0f, {2200, 1760}},
        {std::nullopt, 1.5f, {1650, 1320}},
        // Fits once the margin is taken off: unchanged.
        {WindowSize{1164, 944}, std::nullopt, {1100, 880}},
        // One side short by a pixel is enough to fall back.
        {WindowSize{1164, 943}, std::nullopt, {820, 600}},
        // Room for neither minimum: the request, for placement to shrink.
        {WindowSize{800, 600}, std::nullopt, {1100, 880}},
        // Room for the minimum width only.
        {WindowSize{1000, 600}, std::nullopt, {820, 880}},
        // No usable area, or one without room: the request.
        {std::nullopt, std::nullopt, {1100, 880}},
        {WindowSize{64, 900}, std::nullopt, {1100, 880}},
    };
    for (const auto& c : cases) {
        const WindowSize got = creation_size(request, c.usable, c.scale);
        EXPECT_EQ(got, c.expect) << (c.usable ? c.usable->width : -1) << "x"
                                 << (c.usable ? c.usable->height : -1) << " scale " << c.scale.value_or(0)
                                 << " gave " << got.width << "x" << got.height;
    }
    // A request that is not positive is never fitted or scaled.
    EXPECT_EQ(creation_size({0, 880}, WindowSize{1000, 700}, 2.0f), (WindowSize{0, 880}));
}

TEST(WindowFit, Placement) {
    const WindowBorders none{};
    const WindowBorders frame{30, 4, 4, 4};
    const struct {
        WindowSize request;
        float mouse_scale;
        WindowRect usable;
        WindowBorders borders;
        WindowPlacement expect;
    } cases[] = {
        // Fits: centred, not maximised.
        {{1100, 880}, 1.0f, {0, 0, 1920, 1080}, none, {{410, 100, 1100, 880}, false}},
        // Centred inside the borders, on a display that does not start at 0.
        {{1100, 880}, 1.0f, {1920, 0, 1920, 1080}, frame, {{2330, 113, 1100, 880}, false}},
        // A forced 800x600 area: cut to the room left by the 32-pixel margin, then maximised.
        {{1100, 880}, 1.0f, {0, 0, 800, 600}, none, {{16, 16, 768, 568}, true}},
        // Scaled by the window-per-logical-unit factor, margins with it.
        {{1100, 880}, 2.0f, {0, 0, 1280, 1024}, none, {{32, 32, 1216, 960}, true}},
        {{400, 300}, 2.0f, {0, 0, 1280, 1024}, none, {{240, 212, 800, 600}, false}},
        // A factor that is not positive counts as 1.
        {{400, 300}, 0.0f, {0, 0, 1280, 1024}, none, {{440, 362, 400, 300}, false}},
        // No room at all: the size is kept and the window pinned to the area's corner.
        {{1100, 880}, 1.0f, {0, 0, 20, 20}, none, {{0, 0, 1100, 880}, false}},
    };
    for (const auto& c : cases) {
        const WindowPlacement got = place_window(c.request, c.mouse_scale, c.usable, c.borders);
        EXPECT_EQ(got.frame, c.expect.frame)
            << got.frame.x << "," << got.frame.y << " " << got.frame.width << "x" << got.frame.height;
        EXPECT_EQ(got.maximise, c.expect.maximise);
    }
}

TEST(WindowFit, Metrics) {
    const struct {
        const char* what;
        WindowSize window;
        WindowSize drawable;
        float dpi;
        std::optional<float> forced;
        int width, height;
        float scale, mouse_scale;
    } cases[] = {
        {"plain display", {1100, 880}, {1100, 880}, 96.0f, std::nullopt, 1100, 880, 1.0f, 1.0f},
        {"unknown DPI", {1100, 880}, {1100, 880}, 0.0f, std::nullopt, 1100, 880, 1.0f, 1.0f},
        {"platform doubles the drawable",
         {1100, 880},
         {2200, 1760},
         192.0f,
         std::nullopt,
         1100,
         880,
         2.0f,
         1.0f},
        {"144 DPI, equal sizes", {1200, 900}, {1200, 900}, 144.0f, std::nullopt, 800, 600, 1.5f, 1.5f},
        {"DPI below 96 never lowers", {1100, 880}, {1100, 880}, 72.0f, std::nullopt, 1100, 880, 1.0f, 1.0f},
        {"forced on a plain display", {2200, 1760}, {2200, 1760}, 96.0f, 2.0f, 1100, 880, 2.0f, 2.0f},
        {"forced over a doubled drawable", {1100, 880}, {2200, 1760}, 0.0f, 4.0f, 550, 440, 4.0f, 2.0f},
        {"minimised", {0, 0}, {0, 0}, 96.0f, std::nullopt, 0, 0, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const WindowMetrics m = compute_metrics(c.window, c.drawable, c.dpi, c.forced);
        EXPECT_EQ(m.width, c.width) << c.what;
        EXPECT_EQ(m.height, c.height) << c.what;
        EXPECT_EQ(m.drawable_width, c.drawable.width) << c.what;
        EXPECT_EQ(m.drawable_height, c.drawable.height) << c.what;
        EXPECT_FLOAT_EQ(m.scale, c.scale) << c.what;
        EXPECT_NEAR(m.mouse_scale, c.mouse_scale, 1e-3) << c.what;
    }
}

}  // namespace
