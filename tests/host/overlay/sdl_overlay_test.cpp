// The window's overlay: geometry mapping, segment counts, and shapes drawn
// through SDL's software renderer into a surface that is then read back.

#include "host/overlay/sdl_overlay.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "host/backend.h"

namespace {

using halvex::OverlayColor;
using halvex::OverlayPoint;
using halvex::OverlaySpace;
using namespace halvex::host_detail;

constexpr OverlaySpace kGame = OverlaySpace::game;
constexpr OverlaySpace kDrawable = OverlaySpace::drawable;
constexpr OverlayColor kRed{255, 0, 0, 255};

TEST(OverlayShapes, SegmentCountsAreBounded) {
    // Small radii are raised to a minimum so they still look round, and large ones are capped to
    // limit the number of triangles.
    EXPECT_EQ(fill_circle_triangles(5), 12);
    EXPECT_EQ(fill_circle_triangles(40), 32);
    EXPECT_EQ(fill_circle_triangles(200), 64);
    EXPECT_EQ(stroke_circle_segments(3), 8);
    // The fraction is cut off, not rounded: 50.9 gives 50.
    EXPECT_EQ(stroke_circle_segments(50.9f), 50);
    EXPECT_EQ(stroke_circle_segments(500), 96);
    EXPECT_EQ(arc_segments(10, 0, 0.25f), 8);
    EXPECT_EQ(arc_segments(400, 0, 0.1f), 40);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting NaN or infinity to int is undefined in C++, so the bounds must apply before the
    // conversion. NaN ends at the minimum and infinity at the maximum.
    EXPECT_EQ(fill_circle_triangles(nan), 12);
    EXPECT_EQ(stroke_circle_segments(inf), 96);
    EXPECT_EQ(arc_segments(10, 0.5f, 0), 8);  // a backwards arc still has its minimum
}

TEST(OverlayShapes, ThickSegmentsAreAtLeastOnePixelWide) {
    SDL_FPoint q[4];
    // The width 0.2 is widened to 1, so the long sides lie half a pixel either side of y = 20. The
    // corners run along one side from start to end, then back along the other.
    ASSERT_TRUE(thick_segment_quad(10, 20, 30, 20, 0.2f, q));
    EXPECT_FLOAT_EQ(q[0].x, 10);
    EXPECT_FLOAT_EQ(q[0].y, 20.5f);
    EXPECT_FLOAT_EQ(q[1].x, 30);
    EXPECT_FLOAT_EQ(q[2].y, 19.5f);
    EXPECT_FLOAT_EQ(q[3].x, 10);
    // Going down the screen, the first side lies to the left: half of width 6 puts it at x = -3
    // and the other at 3.
    ASSERT_TRUE(thick_segment_quad(0, 0, 0, 10, 6, q));
    EXPECT_FLOAT_EQ(q[0].x, -3);
    EXPECT_FLOAT_EQ(q[3].x, 3);
    // A segment of no length has no direction to be widened across, so there is no quad to draw.
    EXPECT_FALSE(thick_segment_quad(5, 5, 5, 5, 3, q));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(thick_segment_quad(nan, 0, 1, 1, 3, q));
}

// Gives each test a black surface with a software renderer on it, and a backend that describes a
// 240x160 view shown at four times its size.
class OverlayCanvas : public ::testing::Test {
protected:
    static constexpr int kW = 1200, kH = 700;
    void SetUp() override {
        // RGBA32 fixes the byte order as red, green, blue, alpha on any endianness, which lets the
        // helpers below read the pixels byte by byte.
        surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface, nullptr);
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        b.pres_drawable_w = kW;
        b.pres_drawable_h = kH;
        // The picture starts 80 pixels in from the left, so a mapping that scales but forgets the
        // offset gives wrong positions.
        b.pres_x = 80;
        b.pres_y = 0;
        b.pres_w = 960;
        b.pres_h = 640;
        b.pres_integer_scale = 4;
        b.view_w = 240;
        b.view_h = 160;
        b.touch_px_per_mm = 5.5f;
        // Index 1 is the top inset, as the geometry test reads it back.
        b.safe_insets[1] = 12;
    }
    void TearDown() override {
        // The renderer draws into the surface, so it goes first. The null checks matter because
        // TearDown also runs when an assertion stops SetUp halfway.
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    std::vector<int> at(int x, int y) {
        // SDL may queue draw calls, so presenting comes before reading; without it the surface
        // could still show the old pixels. Rows are found through pitch, which may be larger than
        // the width times 4.
        SDL_RenderPresent(renderer);
        const auto* p = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }
    // Lit means anything but the black background, so a shape drawn in black would go unnoticed.
    bool lit(int x, int y) { return at(x, y) != std::vector<int>{0, 0, 0}; }
    int lit_count() {
        // One present is enough for the whole scan, since nothing is drawn while counting.
        SDL_RenderPresent(renderer);
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto* p =
                    static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
                n += (p[0] | p[1] | p[2]) != 0;
            }
        return n;
    }

    Backend b;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

TEST_F(OverlayCanvas, GeometryComesFromThePresentation) {
    SdlOverlay ov(&b, renderer, 777);
    EXPECT_EQ(ov.drawable_width(), kW);
    EXPECT_EQ(ov.game_rect().integer_scale, 4);
    EXPECT_EQ(ov.view_height(), 160);
    EXPECT_EQ(ov.drawable_px_per_mm(), 5.5f);
    EXPECT_EQ(ov.safe_insets().top, 12);
    EXPECT_EQ(ov.host_ms(), 777u);
    EXPECT_FALSE(ov.text_supported());
    EXPECT_EQ(ov.text_width("abc", 10, kDrawable), 0.0f);
    float x = 0, y = 0;
    ov.to_drawable(120, 80, kGame, &x, &y);
    // 80 + 120 * 4 = 560 across and 0 + 80 * 4 = 320 down.
    EXPECT_EQ(x, 560.0f);
    EXPECT_EQ(y, 320.0f);
    // Drawable coordinates pass through unscaled, and an output the caller does not want may be
    // null.
    ov.to_drawable(120, 80, kDrawable, &x, nullptr);
    EXPECT_EQ(x, 120.0f);
    // The overlay was built before this change, so the result shows that it reads the presentation
    // at call time. With no picture width it writes zeros instead of leaving the old values.
    b.pres_w = 0;
    ov.to_drawable(120, 80, kGame, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(OverlayCanvas, GameSpaceScalesPositionsAndLengths) {
    SdlOverlay ov(&b, renderer, 0);
    ov.fill_rect(10, 10, 10, 5, 3, kRed, kGame);  // drawable (120, 40) 40 x 20
    EXPECT_EQ(at(121, 41), (std::vector<int>{255, 0, 0}));
    EXPECT_TRUE(lit(159, 59));
    EXPECT_FALSE(lit(161, 41));
    EXPECT_FALSE(lit(121, 61));
    EXPECT_FALSE(lit(119, 41));
    ov.line(50, 100, 100, 100, 2, kRed, kGame);  // drawable (280, 400) to (480, 400), 8 wide
    // The thickness is scaled like the positions: 2 view pixels become 8, covering y from 396 to
    // 404. The probes sit just inside and outside that band.
    EXPECT_TRUE(lit(380, 397));
    EXPECT_TRUE(lit(380, 403));
    EXPECT_FALSE(lit(380, 406));
    EXPECT_FALSE(lit(380, 393));
    EXPECT_FALSE(lit(500, 400));
}

TEST_F(OverlayCanvas, ThinAndEmptyShapes) {
    SdlOverlay ov(&b, renderer, 0);
    // A line of no length, a single point and a null array must all return without drawing.
    ov.line(5, 5, 5, 5, 10, kRed, kDrawable);
    const OverlayPoint one{10, 10};
    ov.polyline(&one, 1, 5, kRed, kDrawable);
    ov.polyline(nullptr, 3, 5, kRed, kDrawable);
    EXPECT_EQ(lit_count(), 0);
    ov.line(100.5f, 50, 200.5f, 50, 0.2f, kRed, kDrawable);  // one pixel wide at most
    const int n = lit_count();
    // The line is 100 pixels long. The range allows for a missing end pixel, or for two rows of
    // 101 where the line straddles a pixel boundary.
    EXPECT_GE(n, 99);
    EXPECT_LE(n, 202);
}

TEST_F(OverlayCanvas, StrokedRectanglesLeaveTheirOuterCornersOpen) {
    SdlOverlay ov(&b, renderer, 0);
    ov.stroke_rect(100, 100, 200, 100, 0, 10, kRed, kDrawable);
    EXPECT_TRUE(lit(200, 97));  // top edge, centred on it
    EXPECT_TRUE(lit(200, 103));
    EXPECT_TRUE(lit(297, 150));  // right edge
    EXPECT_TRUE(lit(103, 150));  // left edge
    EXPECT_TRUE(lit(200, 198));  // bottom edge
    // Each band is 10 wide, 5 on either side of its edge, and stops at the rectangle's corners, so
    // this square at the top left belongs to neither.
    EXPECT_FALSE(lit(97, 97));   // the corner square outside both bands
    EXPECT_FALSE(lit(302, 202));
    EXPECT_FALSE(lit(200, 150));  // hollow
}

TEST_F(OverlayCanvas, CirclesAndArcs) {
    SdlOverlay ov(&b, renderer, 0);
    ov.fill_circle(300, 300, 40, kRed, kDrawable);
    EXPECT_TRUE(lit(300, 300));
    EXPECT_TRUE(lit(335, 300));
    EXPECT_TRUE(lit(300, 265));
    EXPECT_FALSE(lit(342, 300));
    // 30 across and 30 down is 42.4 from the centre, beyond the radius of 40.
    EXPECT_FALSE(lit(330, 330));  // outside the disc, inside its bounding box
    ov.stroke_circle(600, 300, 50, 4, kRed, kDrawable);
    EXPECT_TRUE(lit(600, 250));
    EXPECT_TRUE(lit(650, 300));
    EXPECT_TRUE(lit(600, 350));
    EXPECT_FALSE(lit(600, 300));
    // A quarter arc from 12 o'clock to 3 o'clock (clockwise on screen).
    ov.arc(900, 300, 50, 4, 0, 0.25f, kRed, kDrawable);
    EXPECT_TRUE(lit(901, 250));
    EXPECT_TRUE(lit(949, 298));
    // 35 across and 35 up is 49.5 from the centre, inside the ring from 48 to 52 and halfway along
    // the arc. The mirrored point (865, 265) would light up if the arc ran the other way.
    EXPECT_TRUE(lit(935, 265));
    EXPECT_FALSE(lit(900, 350));
    EXPECT_FALSE(lit(850, 300));
    EXPECT_FALSE(lit(865, 265));
}

TEST_F(OverlayCanvas, PolylinesJoinTheirInteriorPoints) {
    SdlOverlay ov(&b, renderer, 0);
    const OverlayPoint pts[3] = {{100, 500}, {200, 500}, {200, 600}};
    ov.polyline(pts, 3, 20, kRed, kDrawable);
    EXPECT_TRUE(lit(150, 495));
    EXPECT_TRUE(lit(205, 550));
    // The first segment ends at x = 200 and the second begins at y = 500, so neither reaches this
    // point. It is 7.8 from the joint, within the disc's radius of 10.
    EXPECT_TRUE(lit(205, 494));       // the outer corner is filled by the join disc
    EXPECT_FALSE(lit(100 - 3, 500));  // no cap at the ends
    EXPECT_FALSE(lit(200, 603));
}

TEST_F(OverlayCanvas, ColoursAreBlendedByAlpha) {
    SdlOverlay ov(&b, renderer, 0);
    ov.fill_rect(10, 10, 20, 20, 0, OverlayColor{200, 100, 50, 255}, kDrawable);
    // Black at about half opacity halves the colour below it, whereas overwriting would leave 0.
    // The tolerance of 2 absorbs rounding in the blend.
    ov.fill_rect(10, 10, 20, 20, 0, OverlayColor{0, 0, 0, 128}, kDrawable);
    const std::vector<int> px = at(15, 15);
    EXPECT_NEAR(px[0], 100, 2);
    EXPECT_NEAR(px[1], 50, 2);
    EXPECT_NEAR(px[2], 25, 2);
}

}  // namespace
