/*
 * Checks how a guest picture is fitted into a drawable under three scaling rules, using tables of
 * sizes and expected rectangles. The rectangles then feed two further steps, moving a portrait
 * picture towards the top and choosing a prescale factor for sharp scaling.
 */
#include "host/layout.h"

#include <gtest/gtest.h>

using halvex::host_detail::anchor_to_top;
using halvex::host_detail::GameRect;
using halvex::host_detail::layout_adaptive;
using halvex::host_detail::layout_aspect_step;
using halvex::host_detail::layout_native;
using halvex::host_detail::sharp_prescale_factor;

TEST(Layout, RulesPerMode) {
    enum Mode { native, adaptive, aspect_step };
    struct Case {
        Mode mode;
        int dw, dh, vw, vh;
        // The last field is the whole-number scale, 0 when there is none; native reports 0 even at
        // an exact double size.
        GameRect expect;
    };
    // Adaptive rounds to the nearest pixel: 1001 wide gives 667.3, so 667. Aspect_step grows in
    // whole steps of the reduced ratio: 240x160 is 3:2, so 1000x700 holds 333 steps, 999x666, and
    // a width of 2 holds none. 300x160 is 15:8, giving 66 steps, 990x528.
    const Case cases[] = {
        {native, 1000, 500, 240, 160, {125, 0, 750, 500, 0}},
        {native, 480, 1000, 240, 160, {0, 340, 480, 320, 0}},
        {native, 480, 320, 240, 160, {0, 0, 480, 320, 0}},
        {native, 0, 320, 240, 160, {0, 0, 0, 0, 0}},
        {adaptive, 1001, 1000, 240, 160, {0, 166, 1001, 667, 0}},
        {adaptive, 1000, 500, 240, 160, {125, 0, 750, 500, 0}},
        {adaptive, 720, 480, 240, 160, {0, 0, 720, 480, 3}},
        {adaptive, 2000, 1, 240, 160, {999, 0, 2, 1, 0}},
        {adaptive, 100, 0, 240, 160, {0, 0, 0, 0, 0}},
        {aspect_step, 1000, 700, 240, 160, {0, 17, 999, 666, 0}},
        {aspect_step, 1920, 1280, 240, 160, {0, 0, 1920, 1280, 8}},
        {aspect_step, 2, 100, 240, 160, {0, 0, 0, 0, 0}},
        {aspect_step, 600, 320, 300, 160, {0, 0, 600, 320, 2}},
        {aspect_step, 1000, 700, 300, 160, {5, 86, 990, 528, 0}},
    };
    for (const Case& c : cases) {
        const GameRect r = c.mode == native     ? layout_native(c.dw, c.dh, c.vw, c.vh)
                           : c.mode == adaptive ? layout_adaptive(c.dw, c.dh, c.vw, c.vh)
                                                : layout_aspect_step(c.dw, c.dh, c.vw, c.vh);
        EXPECT_EQ(r, c.expect) << "mode " << c.mode << " drawable " << c.dw << "x" << c.dh << " -> " << r.x
                               << "," << r.y << " " << r.w << "x" << r.h << " s" << r.integer_scale;
    }
}

TEST(Layout, PortraitTopAnchorAndSharpFactor) {
    const GameRect centred = layout_adaptive(1080, 1920, 240, 160);
    EXPECT_EQ(centred.y, (1920 - 720) / 2);
    EXPECT_EQ(anchor_to_top(centred, 1080, 1920, 80).y, 80);
    // Too large an offset stops where the picture's bottom edge meets the drawable's.
    EXPECT_EQ(anchor_to_top(centred, 1080, 1920, 5000).y, 1920 - 720);
    // Landscape, or a picture filling the height, stays where it is.
    const GameRect wide = layout_adaptive(1920, 1080, 240, 160);
    EXPECT_EQ(anchor_to_top(wide, 1920, 1080, 80), wide);

    EXPECT_EQ(sharp_prescale_factor(layout_aspect_step(720, 480, 240, 160), 240, 160), 0);   // exact x3
    // 999 / 240 is 4.16, cut to 4; 399 / 240 below gives 1, which would enlarge nothing, so 0 is
    // returned.
    EXPECT_EQ(sharp_prescale_factor(layout_aspect_step(1000, 700, 240, 160), 240, 160), 4);  // 999 x 666
    EXPECT_EQ(sharp_prescale_factor(layout_aspect_step(400, 300, 240, 160), 240, 160), 0);   // factor 1
}
