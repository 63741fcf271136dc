// The on-screen pad without a window: layout numbers, hit testing, the order
// and colours of its drawing through a recording overlay, its layout line,
// and the [Touch] section of "config.ini".

#include "host/touch/touch_pad.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/backend.h"
#include "support/temp_dir.h"

namespace {

using namespace halvex::host_detail;
using halvex::HostOverlay;
using halvex::OverlayAlign;
using halvex::OverlayColor;
using halvex::OverlayPoint;
using halvex::OverlaySpace;
using halvex::testing::TempDir;

// Sizes in these tests are millimetres times this density: the cross's half width of 11.5 mm is
// 11.5 * 3.7795 = 43.46 px at full scale.
constexpr float kPxPerMm = 3.7795f;

// Sets the drawable size, the picture rectangle and the density, and leaves the safe insets and
// the toggle's fields alone. A second call on the same Backend therefore keeps what the test put
// there, which the toggle test below relies on.
void present(Backend& b, int dw, int dh, int gx, int gy, int gw, int gh) {
    b.pres_drawable_w = dw;
    b.pres_drawable_h = dh;
    b.pres_x = gx;
    b.pres_y = gy;
    b.pres_w = gw;
    b.pres_h = gh;
    b.touch_px_per_mm = kPxPerMm;
}

void expect_rect(const PadRect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 0.01f);
    EXPECT_NEAR(r.y, y, 0.01f);
    EXPECT_NEAR(r.w, w, 0.01f);
    EXPECT_NEAR(r.h, h, 0.01f);
}

// The picture leaves a strip of 160 px on both sides. The cross is centred in the left one, at 80,
// and A and B lie evenly around the middle of the right one: (1228.25 + 1171.75) / 2 = 1200.
TEST(PadLayout, LandscapeSitsBesideThePicture) {
    Backend b;
    present(b, 1280, 720, 160, 40, 960, 640);
    const PadLayout o = compute_pad_layout(b);
    EXPECT_NEAR(o.dpad_x, 80.0f, 0.01f);
    EXPECT_NEAR(o.dpad_y, 638.74f, 0.01f);
    EXPECT_NEAR(o.dpad_half, 43.46f, 0.01f);
    EXPECT_NEAR(o.dpad_arm, 34.02f, 0.01f);
    // A sits up and to the right of the pair's centre, B down and to the left by the same amounts,
    // 28.25 px and 22.11 px. Their mean height is the cross's: (616.63 + 660.85) / 2 = 638.74.
    EXPECT_NEAR(o.a_x, 1228.25f, 0.01f);
    EXPECT_NEAR(o.a_y, 616.63f, 0.01f);
    EXPECT_NEAR(o.b_x, 1171.75f, 0.01f);
    EXPECT_NEAR(o.b_y, 660.85f, 0.01f);
    EXPECT_NEAR(o.a_radius, 24.57f, 0.01f);
    EXPECT_EQ(o.b_radius, o.a_radius);
    // L starts 4 mm (15.12 px) from the left and top edges and R mirrors it: 1280 - 15.12 - 68.03
    // = 1196.85.
    expect_rect(o.l, 15.12f, 15.12f, 68.03f, 28.35f);
    expect_rect(o.r, 1196.85f, 15.12f, 68.03f, 28.35f);
    // SELECT and START are centred as a pair: they span 587.09 to 651.34 + 41.57 = 692.91, whose
    // middle is 640.
    expect_rect(o.select, 587.09f, 687.87f, 41.57f, 17.01f);
    expect_rect(o.start, 651.34f, 687.87f, 41.57f, 17.01f);
    expect_rect(o.toggle, 1238.43f, 686.89f, 30.24f, 21.77f);
}

// The picture ends at 280 + 480 = 760, so the controls get the strip from there to 1280. L and R
// touch its top and the cross is at its middle, (760 + 1280) / 2 = 1020.
TEST(PadLayout, PortraitSitsUnderThePicture) {
    Backend b;
    present(b, 720, 1280, 0, 280, 720, 480);
    const PadLayout o = compute_pad_layout(b);
    EXPECT_NEAR(o.l.y, 760.0f, 0.01f);
    EXPECT_NEAR(o.r.y, 760.0f, 0.01f);
    // The cross now keeps to the edge instead of being centred in a side strip: 4 mm of margin
    // plus its 11.5 mm half width is 15.5 mm, or 58.58 px.
    EXPECT_NEAR(o.dpad_x, 58.58f, 0.01f);
    EXPECT_NEAR(o.dpad_y, 1020.0f, 0.01f);
    EXPECT_NEAR(o.a_x, 680.31f, 0.01f);
    EXPECT_NEAR(o.a_y, 997.89f, 0.01f);
    EXPECT_NEAR(o.b_x, 623.81f, 0.01f);
    EXPECT_NEAR(o.b_y, 1042.11f, 0.01f);
    EXPECT_NEAR(o.select.y, 1251.65f, 0.01f);
    EXPECT_NEAR(o.start.y, 1251.65f, 0.01f);
    EXPECT_NEAR(o.dpad_half, 43.46f, 0.01f);  // s = 1
}

// In portrait two lengths can shrink the pad: the safe width, measured against 63.95 mm, and the
// height under the picture, measured against 50 mm. The result is held between 0.65 and 1.
TEST(PadLayout, PortraitScaleFollowsTheRoom) {
    struct Case {
        const char* what;
        int w, h, gy, gh;
        int insets[4];
        float scale;
    };
    // Case by case: 150 px is 39.7 mm, and 39.7 / 63.95 = 0.62 is raised to 0.65. In the third,
    // 1280 - 1110 = 170 px are left under the picture, giving 0.90. In the fourth just 80 px are
    // left; they would give 0.42, but the height is then disregarded. In the last, insets of 80 px
    // on the left and right leave 240 of 400 px, giving 0.99.
    const Case cases[] = {
        {"a narrow screen still gets 0.65", 150, 600, 250, 100, {0, 0, 0, 0}, 0.65f},
        {"a wide screen is capped at 1", 1000, 2000, 500, 666, {0, 0, 0, 0}, 1.0f},
        {"45 mm under the picture", 720, 1280, 100, 1010, {0, 0, 0, 0}, 170.0f / kPxPerMm / 50.0f},
        {"too little room under the picture keeps the width's scale", 720, 1280, 0, 1200, {0, 0, 0, 0}, 1.0f},
        {"the safe width counts, not the drawable",
         400,
         1200,
         0,
         300,
         {80, 0, 80, 0},
         240.0f / kPxPerMm / 63.95f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Backend b;
        present(b, c.w, c.h, 0, c.gy, c.w, c.gh);
        std::copy(std::begin(c.insets), std::end(c.insets), b.safe_insets);
        const PadLayout o = compute_pad_layout(b);
        // The cross's half width is a plain multiple of the scale, so it serves to read the scale
        // back from the layout.
        EXPECT_NEAR(o.dpad_half, 11.5f * c.scale * kPxPerMm, 0.01f);
        EXPECT_NEAR(o.toggle.w, 8.0f * kPxPerMm, 0.01f);  // never scaled
    }
}

// The saved toggle position is a pair of fractions of the safe area and places the toggle's
// centre. With a left inset of 100 the safe width is 1280 - 100 = 1180, so 0.5 puts the centre at
// 690. Near an edge the centre is moved inwards until the whole toggle fits.
TEST(PadLayout, TheToggleStaysInsideTheSafeArea) {
    Backend b;
    present(b, 1280, 720, 160, 40, 960, 640);
    b.safe_insets[0] = 100;
    b.toggle_saved = true;
    b.toggle_x = 0.5f;
    b.toggle_y = 0.0f;
    PadLayout o = compute_pad_layout(b);
    EXPECT_NEAR(o.toggle.x + o.toggle.w / 2, 100 + 1180 * 0.5f, 0.01f);
    EXPECT_NEAR(o.toggle.y, 0.0f, 0.01f);  // the centre is held half a toggle inside
    b.toggle_x = 1.0f;
    o = compute_pad_layout(b);
    EXPECT_NEAR(o.toggle.x + o.toggle.w, 1280.0f, 0.01f);
    present(b, 20, 10, 0, 0, 20, 10);  // smaller than the toggle: the lower bound wins
    o = compute_pad_layout(b);
    EXPECT_NEAR(o.toggle.x, 100.0f, 0.01f);
    EXPECT_NEAR(o.toggle.y, 0.0f, 0.01f);
}

// Reaches are larger than the drawn shapes: 1.35 half widths for the cross, 1.3 radii for the
// round buttons and 2 mm around the rectangles. The cases probe just inside and just outside these
// limits.
TEST(PadHitTest, ControlsAndTheirReach) {
    Backend b;
    present(b, 1280, 720, 160, 40, 960, 640);
    const PadLayout o = compute_pad_layout(b);
    // The cases are written in these units, so they follow the layout if its sizes change: e is
    // the cross's half width, r the radius of A and B, and g the 2 mm margin in pixels.
    const float cx = o.dpad_x, cy = o.dpad_y, e = o.dpad_half, r = o.a_radius, g = 2 * kPxPerMm;
    struct Case {
        const char* what;
        float x, y;
        std::uint16_t keys;
    };
    // A point on the cross gives a single direction, the axis with the larger offset; on an exact
    // diagonal the vertical one wins. The dead zone holds at least 0.17 * 43.46 = 7.4 px from the
    // centre.
    const Case cases[] = {
        {"cross centre", cx, cy, 0},
        {"inside the dead zone", cx + 0.17f * e, cy, 0},
        {"right", cx + 30, cy + 5, kPadRight},
        {"left", cx - 30, cy - 5, kPadLeft},
        {"up", cx + 5, cy - 30, kPadUp},
        {"45 degrees below is down", cx + 20, cy + 20, kPadDown},
        {"45 degrees above is up", cx - 20, cy - 20, kPadUp},
        {"the cross reaches 1.35 arms", cx + 1.34f * e, cy, kPadRight},
        {"and no further", cx + 1.36f * e, cy, 0},
        {"A at 1.29 radii", o.a_x + 1.29f * r, o.a_y, kPadA},
        {"A at 1.31 radii", o.a_x + 1.31f * r, o.a_y, 0},
        {"B", o.b_x, o.b_y + r, kPadB},
        {"2 mm left of SELECT", o.select.x - g, o.select.y, kPadSelect},
        {"further left of SELECT", o.select.x - g - 0.1f, o.select.y, 0},
        {"below START", o.start.x + o.start.w, o.start.y + o.start.h + g, kPadStart},
        {"L", o.l.x, o.l.y, kPadL},
        {"R", o.r.x + o.r.w / 2, o.r.y + o.r.h / 2, kPadR},
        {"the middle of the picture", 640, 360, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pad_buttons_at(o, c.x, c.y, kPxPerMm), c.keys) << c.what;
    // A point in reach of two controls presses both.
    PadLayout close = o;
    // In the real layout A and B are about 72 px apart, more than two reaches of 1.3 * 24.57 = 32
    // px, so no point hits both. Here B is moved to two radii from A, which puts the tested point
    // one radius from both centres.
    close.b_x = o.a_x + 2 * r;
    close.b_y = o.a_y;
    EXPECT_EQ(pad_buttons_at(close, o.a_x + r, o.a_y, kPxPerMm), kPadA | kPadB);
    // toggle_hit takes its margin in pixels, here 7.56, so 7.5 px outside the edge still hits and
    // 7.6 px does not.
    EXPECT_TRUE(toggle_hit(o, o.toggle.x - 7.5f, o.toggle.y, 2 * kPxPerMm));
    EXPECT_FALSE(toggle_hit(o, o.toggle.x - 7.6f, o.toggle.y, 2 * kPxPerMm));
}

// Records what the pad draws.
class RecordingOverlay final : public HostOverlay {
public:
    // The field order matters, because the overrides fill this struct by position. Circles store
    // their radius in both w and h, and text stores its size there.
    struct Call {
        std::string op;
        float x = 0, y = 0, w = 0, h = 0, thickness = 0;
        OverlayColor color;
        std::string label;
    };
    std::vector<Call> calls;
    bool has_text = false;

    // The size and picture queries return empty values on purpose of the stub: the positions
    // checked below come from the Backend through compute_pad_layout, not from the overlay.
    int drawable_width() const override { return 0; }
    int drawable_height() const override { return 0; }
    halvex::OverlayRect game_rect() const override { return {}; }
    int view_width() const override { return 240; }
    int view_height() const override { return 160; }
    float drawable_px_per_mm() const override { return kPxPerMm; }
    halvex::OverlayInsets safe_insets() const override { return {}; }
    std::uint32_t host_ms() const override { return 0; }
    void to_drawable(float x, float y, OverlaySpace, float* ox, float* oy) const override {
        *ox = x;
        *oy = y;
    }
    // Lines, polylines and arcs are recorded by name alone. The pad is not expected to use them,
    // and a recorded name is enough to make the comparison of operations fail.
    void line(float, float, float, float, float, OverlayColor, OverlaySpace) override { add("line"); }
    void polyline(const OverlayPoint*, std::size_t, float, OverlayColor, OverlaySpace) override {
        add("polyline");
    }
    void fill_rect(float x, float y, float w, float h, float, OverlayColor c, OverlaySpace s) override {
        check(s);
        calls.push_back({"fill_rect", x, y, w, h, 0, c, {}});
    }
    void stroke_rect(float x, float y, float w, float h, float, float t, OverlayColor c,
                     OverlaySpace s) override {
        check(s);
        calls.push_back({"stroke_rect", x, y, w, h, t, c, {}});
    }
    void fill_circle(float x, float y, float r, OverlayColor c, OverlaySpace s) override {
        check(s);
        calls.push_back({"fill_circle", x, y, r, r, 0, c, {}});
    }
    void stroke_circle(float x, float y, float r, float t, OverlayColor c, OverlaySpace s) override {
        check(s);
        calls.push_back({"stroke_circle", x, y, r, r, t, c, {}});
    }
    void arc(float, float, float, float, float, float, OverlayColor, OverlaySpace) override { add("arc"); }
    bool text_supported() const override { return has_text; }
    void text(float x, float y, float size, OverlayColor c, const char* s, OverlayAlign a,
              OverlaySpace) override {
        EXPECT_EQ(a, OverlayAlign::center);
        calls.push_back({"text", x, y, size, size, 0, c, s});
    }
    float text_width(const char*, float, OverlaySpace) const override { return 0; }

private:
    void add(const char* op) { calls.push_back({op, 0, 0, 0, 0, 0, {}, {}}); }
    // The layout is in drawable pixels, so a shape drawn in another space would land in the wrong
    // place even with matching numbers.
    static void check(OverlaySpace s) { EXPECT_EQ(s, OverlaySpace::drawable); }
};

bool same(const OverlayColor& a, const OverlayColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Two pointers hold pad keys and a third is active without belonging to the pad. The pressed keys
// are the union of the first two, and the drawing must highlight exactly those controls.
TEST(PadDrawing, ControlsInOrderWithPressedOnesHighlighted) {
    Backend b;
    present(b, 1280, 720, 160, 40, 960, 640);
    b.pad_pointers[3].active = true;
    b.pad_pointers[3].on_pad = true;
    b.pad_pointers[3].keys = kPadUp;
    b.pad_pointers[5].active = true;
    b.pad_pointers[5].on_pad = true;
    b.pad_pointers[5].keys = kPadA | kPadStart;
    b.pad_pointers[6].active = true;  // not the pad's: its keys do not count
    b.pad_pointers[6].keys = kPadB;
    EXPECT_EQ(pad_pressed_keys(b), kPadUp | kPadA | kPadStart);
    RecordingOverlay ov;
    draw_touch_pad(b, ov);
    // The later checks index into this order: 0 and 1 are the bars of the cross, 2 the highlighted
    // Up arm, 3 and 4 outlines, then a fill and an outline for A, B, L, R, SELECT and START. The
    // ASSERT below stops the test before those indices could run past a shorter list.
    const std::vector<std::string> ops = {
        "fill_rect",     "fill_rect",   "fill_rect",     "stroke_rect", "stroke_rect", "fill_circle",
        "stroke_circle", "fill_circle", "stroke_circle", "fill_rect",   "stroke_rect", "fill_rect",
        "stroke_rect",   "fill_rect",   "stroke_rect",   "fill_rect",   "stroke_rect"};
    std::vector<std::string> got;
    for (const auto& c : ov.calls) got.push_back(c.op);
    ASSERT_EQ(got, ops);
    const PadLayout o = compute_pad_layout(b);
    const OverlayColor rest{12, 16, 28, 150}, pressed{255, 214, 74, 230}, outline{240, 244, 252, 210};
    // The outline grows with the density but is at least 2 px; here 0.45 * 3.7795 = 1.7, so the
    // minimum applies.
    const float t = std::max(2.0f, 0.45f * kPxPerMm);
    EXPECT_TRUE(same(ov.calls[0].color, rest));
    // The up arm: from the top of the cross to the centre square.
    EXPECT_NEAR(ov.calls[2].x, o.dpad_x - o.dpad_arm / 2, 1e-3f);
    EXPECT_NEAR(ov.calls[2].y, o.dpad_y - o.dpad_half, 1e-3f);
    EXPECT_NEAR(ov.calls[2].h, o.dpad_half - o.dpad_arm / 2, 1e-3f);
    EXPECT_TRUE(same(ov.calls[2].color, pressed));
    EXPECT_TRUE(same(ov.calls[3].color, outline));
    EXPECT_FLOAT_EQ(ov.calls[3].thickness, t);
    EXPECT_TRUE(same(ov.calls[5].color, pressed));                          // A
    EXPECT_TRUE(same(ov.calls[7].color, OverlayColor{40, 120, 200, 190}));  // B at rest
    EXPECT_NEAR(ov.calls[9].x, o.l.x, 1e-3f);                               // L, R, SELECT, START
    EXPECT_NEAR(ov.calls[11].x, o.r.x, 1e-3f);
    EXPECT_NEAR(ov.calls[13].x, o.select.x, 1e-3f);
    EXPECT_TRUE(same(ov.calls[13].color, rest));
    EXPECT_TRUE(same(ov.calls[15].color, pressed));  // START

    RecordingOverlay text;
    text.has_text = true;
    draw_touch_pad(b, text);
    std::vector<std::string> labels;
    for (const auto& c : text.calls)
        if (c.op == "text") labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"L", "R", "SELECT", "START"}));
    // With text, a control's label follows its fill and outline. START takes the last three calls,
    // so the fourth from the end is SELECT's label. Its size is the smaller of 12.85 px and 0.62 *
    // 17.01 = 10.54 px, which keeps it inside the button.
    const auto& select = text.calls[text.calls.size() - 4];
    EXPECT_NEAR(select.w, std::min(3.4f * kPxPerMm, 0.62f * o.select.h), 1e-4f);
    EXPECT_NEAR(select.x, o.select.x + o.select.w / 2, 1e-4f);
}

TEST(PadDrawing, ToggleColourFollowsItsState) {
    Backend b;
    present(b, 1280, 720, 160, 40, 960, 640);
    struct Case {
        bool pad_visible, held;
        OverlayColor fill;
    };
    // The last case has the pad shown and the toggle held at once, and the held colour must win.
    const Case cases[] = {{false, false, {20, 26, 38, 110}},
                          {true, false, {255, 214, 74, 120}},
                          {true, true, {80, 210, 255, 170}}};
    for (const Case& c : cases) {
        b.pad_visible = c.pad_visible;
        b.pad_pointers[0].active = c.held;
        b.pad_pointers[0].on_toggle = c.held;
        RecordingOverlay ov;
        draw_touch_toggle(b, ov);
        ASSERT_EQ(ov.calls.size(), 6u);
        EXPECT_TRUE(same(ov.calls[0].color, c.fill));
        EXPECT_FLOAT_EQ(ov.calls[1].thickness, 1.5f);
        EXPECT_EQ(ov.calls[4].op, "fill_circle");
    }
}

TEST(PadDrawing, LayoutLine) {
    Backend b;
    present(b, 1280, 720, 160, 40, 960, 640);
    ::testing::internal::CaptureStderr();
    log_pad_layout(b);
    // The line prints centres rounded to whole pixels, also for the rectangles: SELECT's is 587.09
    // + 41.57 / 2 = 607.87, printed as 608. The first r is the cross's half width, the second the
    // radius of A and B.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "host_window: pad insets=0,0,0,0 dpad=80,639 r=43 a=1228,617 b=1172,661 r=25 select=608,696 "
              "start=672,696\n");
}

// Binary mode keeps carriage returns, so the comparisons see the exact line endings. A file that
// can't be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Saving drops the old [Touch] section, keeps the other sections in order with plain line feeds,
// cuts blank lines at the end and appends a new section after one blank line. Numbers keep six
// significant digits, so 0.1234567 becomes 0.123457.
TEST(TouchConfig, SavingMovesTheTouchSectionToTheEnd) {
    TempDir dir("touch_save");
    dir.write("config.ini",
              "[Launcher]\r\nassist_tools = 1\r\n\r\n  [Touch]\npad_visible = 0\n\ntoggle_x = 0.2\n"
              "[KeyMap]\nPause = Shift+P\n\n\n");
    Backend b;
    b.touch_config_dir = dir.path();
    b.pad_visible = true;
    b.pad_visible_saved = true;
    b.toggle_saved = true;
    b.toggle_x = 0.5f;
    b.toggle_y = 0.1234567f;
    save_touch_config(b);
    EXPECT_EQ(slurp(dir.path() + "/config.ini"),
              "[Launcher]\nassist_tools = 1\n\n[KeyMap]\nPause = Shift+P\n\n[Touch]\npad_visible = 1\n"
              "toggle_x = 0.5\ntoggle_y = 0.123457\n");
    // Case matters when rewriting: a lower-case header stays, and a second section follows.
    dir.write("config.ini", "[touch]\ntoggle_x = 0.25\n");
    // Without pad_visible_saved the pad_visible line is left out, although pad_visible itself is
    // still true.
    b.pad_visible_saved = false;
    b.toggle_x = 1.0f;
    b.toggle_y = 0.0f;
    save_touch_config(b);
    EXPECT_EQ(slurp(dir.path() + "/config.ini"),
              "[touch]\ntoggle_x = 0.25\n\n[Touch]\ntoggle_x = 1\ntoggle_y = 0\n");
    // The reader ignores the case of section names, so it takes both sections in turn: toggle_x is
    // first 0.25, then 1.
    Backend r;
    read_touch_config(r, dir.path() + "/config.ini");
    EXPECT_TRUE(r.toggle_saved);
    EXPECT_EQ(r.toggle_x, 1.0f);  // the last value wins
    // No folder: nothing is written.
    Backend none;
    none.toggle_saved = true;
    save_touch_config(none);
    // An empty file gets the section alone.
    dir.write("config.ini", "");
    b.toggle_saved = false;
    save_touch_config(b);
    EXPECT_EQ(slurp(dir.path() + "/config.ini"), "[Touch]\n");
}

// Names match in any case, spaces around them and a trailing # comment are dropped, and a line
// without an equals sign is skipped. Positions are limited to 0..1, so -3 becomes 0 and 7 becomes
// 1.
TEST(TouchConfig, ReadingClampsAndRespectsTheEnabledPad) {
    TempDir dir("touch_read");
    dir.write("config.ini",
              "; comment\n[Other]\npad_visible = 1\n[ TOUCH]\n[touch]\n  PAD_VISIBLE = 1 # shown\n"
              "toggle_x=-3\ntoggle_y = 7\nno equals sign\n");
    // The saved choice is remembered even when touch controls are off, but the pad is shown just
    // when touch_controls was set before reading.
    Backend off;
    read_touch_config(off, dir.path() + "/config.ini");
    EXPECT_FALSE(off.pad_visible);  // the pad is not enabled
    EXPECT_TRUE(off.pad_visible_saved);
    EXPECT_EQ(off.toggle_x, 0.0f);
    EXPECT_EQ(off.toggle_y, 1.0f);
    Backend on;
    on.touch_controls = true;
    read_touch_config(on, dir.path() + "/config.ini");
    EXPECT_TRUE(on.pad_visible);
    Backend missing;
    read_touch_config(missing, dir.path() + "/nothing.ini");
    EXPECT_FALSE(missing.pad_visible_saved);
    EXPECT_FALSE(missing.toggle_saved);
}

}  // namespace
