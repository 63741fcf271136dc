/*
 * Works out where an on-screen keypad goes for the current drawable, insets and pixel density,
 * turns touch positions into key bits, and draws the pad and its toggle. Everything rests on
 * compute_pad_layout: the hit tests take its result and the drawing code computes it afresh from
 * the same Backend fields, so picture and touch areas agree while those fields stay the same. No
 * state is kept here; pressed keys are read from the pointers in Backend. Positions are drawable
 * pixels with y growing downwards.
 */
#include "host/touch/touch_pad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/backend.h"

namespace halvex::host_detail {

namespace {

// Sizes in millimetres at scale 1.
constexpr float kDpadHalfMm = 11.5f;
constexpr float kDpadArmMm = 9.0f;
constexpr float kFaceRadiusMm = 6.5f;
constexpr float kMarginMm = 4.0f;
constexpr float kShoulderWMm = 18.0f, kShoulderHMm = 7.5f;
constexpr float kSmallWMm = 11.0f, kSmallHMm = 4.5f;
// From the cluster's centre to a button's centre is 1.15 * 6.5 mm; adding the 6.5 mm radius gives
// 13.975. Changing the radius or that factor means changing this too.
constexpr float kFaceHalfSpanMm = 13.975f;  // half the A/B cluster, never scaled
constexpr float kDpadLiftMm = 6.0f;
constexpr float kSmallGapMm = 3.0f;  // SELECT and START either side of the centre line
constexpr float kPortraitPadMm = 50.0f;
constexpr float kPortraitMinRoomMm = 32.5f;
// At scale 1 the side margins (8), the cross (23) and the A/B cluster (27.95) take 58.95 mm, which
// leaves 5 mm between the cross and B.
constexpr float kPortraitPadWidthMm = 63.95f;
constexpr float kMinPortraitScale = 0.65f;
constexpr float kToggleWMm = 8.0f;
constexpr float kToggleHMm = 0.72f * 8.0f;
constexpr float kToggleInsetMm = 3.0f;

// Touch areas are larger than the drawn shapes: at scale 1 the cross answers up to 15.5 mm from
// its centre though it is drawn to 11.5.
constexpr float kCrossReach = 1.35f;     // of dpad_half
constexpr float kCrossDeadZone = 0.18f;  // of dpad_half
constexpr float kFaceReach = 1.3f;       // of the radius
constexpr float kRectSlopMm = 2.0f;

constexpr OverlayColor kRest{12, 16, 28, 150};
constexpr OverlayColor kPressed{255, 214, 74, 230};
constexpr OverlayColor kOutline{240, 244, 252, 210};
constexpr OverlayColor kLabel{255, 255, 255, 235};
constexpr OverlayColor kAColor{196, 52, 64, 190};
constexpr OverlayColor kBColor{40, 120, 200, 190};
constexpr OverlayColor kToggleHeld{80, 210, 255, 170};
constexpr OverlayColor kToggleShown{255, 214, 74, 120};
constexpr OverlayColor kToggleHidden{20, 26, 38, 110};
constexpr OverlayColor kToggleOutline{230, 238, 248, 150};
constexpr OverlayColor kToggleIcon{230, 238, 248, 190};

constexpr OverlaySpace kDrawable = OverlaySpace::drawable;

// The edges count as inside, and g widens the rectangle on all four sides.
bool in_rect(const PadRect& r, float x, float y, float g) {
    return x >= r.x - g && x <= r.x + r.w + g && y >= r.y - g && y <= r.y + r.h + g;
}

}  // namespace

PadLayout compute_pad_layout(const Backend& b) {
    const float W = static_cast<float>(b.pres_drawable_w), H = static_cast<float>(b.pres_drawable_h);
    const float l = static_cast<float>(b.safe_insets[0]), t = static_cast<float>(b.safe_insets[1]);
    const float right = W - static_cast<float>(b.safe_insets[2]);
    const float bottom = H - static_cast<float>(b.safe_insets[3]);
    const float gx = static_cast<float>(b.pres_x), gy = static_cast<float>(b.pres_y);
    const float gw = static_cast<float>(b.pres_w), gh = static_cast<float>(b.pres_h);
    // Millimetres are divided by this below, so it must not be zero.
    const float P = std::max(1.0f, b.touch_px_per_mm);
    const float safe_w = right - l;
    const float below = bottom - (gy + gh);

    float s = 1.0f;
    // Only a portrait drawable shrinks the pad. At 10 px per mm, a safe width of 500 px gives 50 /
    // 63.95 = 0.78; 400 px under the picture would allow 40 / 50 = 0.8, so 0.78 stands. Height
    // counts only from 32.5 mm up, and 32.5 / 50 is 0.65, so it cannot push the scale below the
    // minimum either.
    if (H > W) {
        s = std::clamp(safe_w / P / kPortraitPadWidthMm, kMinPortraitScale, 1.0f);
        if (below / P >= kPortraitMinRoomMm) s = std::min(s, below / P / kPortraitPadMm);
    }
    PadLayout o;
    const float e = kDpadHalfMm * s * P;
    const float rA = kFaceRadiusMm * s * P;
    const float m = kMarginMm * s * P;
    o.dpad_half = e;
    o.dpad_arm = kDpadArmMm * s * P;
    o.a_radius = o.b_radius = rA;
    o.l.w = o.r.w = kShoulderWMm * s * P;
    o.l.h = o.r.h = kShoulderHMm * s * P;
    o.select.w = o.start.w = kSmallWMm * s * P;
    o.select.h = o.start.h = kSmallHMm * s * P;

    if (W >= H) {
        const float left_room = std::max(0.0f, gx - l);
        const float right_room = std::max(0.0f, right - (gx + gw));
        // A bar beside the picture that fits the cross and a margin on both sides, 31 mm, gets the
        // cross in its middle. Otherwise the cross keeps to the safe edge and may cover part of
        // the picture. The face buttons follow the same rule with 35.95 mm.
        o.dpad_x = left_room >= 2.0f * (m + e) ? l + left_room / 2.0f : l + m + e;
        // Left unscaled because s is 1 whenever W >= H, which keeps it in step with rA.
        const float face_half = kFaceHalfSpanMm * P;
        const float fx =
            right_room >= 2.0f * (face_half + m) ? right - right_room / 2.0f : right - m - face_half;
        o.dpad_y = bottom - m - e - kDpadLiftMm * P;
        o.a_x = fx + 1.15f * rA;
        o.a_y = o.dpad_y - 0.9f * rA;
        o.b_x = fx - 1.15f * rA;
        o.b_y = o.dpad_y + 0.9f * rA;
        o.l.x = l + m;
        o.l.y = t + m;
        o.r.x = right - m - o.l.w;
        o.r.y = t + m;
        o.select.y = o.start.y = bottom - m - o.select.h;
    } else {
        // With too little room under the picture the pad is anchored to the bottom and overlaps
        // the picture; otherwise it starts right below it.
        const float pad_top = below < kPortraitPadMm * s * P ? bottom - kPortraitPadMm * s * P : gy + gh;
        o.l.x = l + m;
        o.l.y = pad_top;
        o.r.x = right - m - o.l.w;
        o.r.y = pad_top;
        o.select.y = o.start.y = bottom - 0.75f * m - o.select.h;
        o.dpad_x = l + m + e;
        // Centres the cross between the lower edge of the shoulder buttons and the top of SELECT
        // and START.
        o.dpad_y = (pad_top + o.l.h + o.select.y) / 2.0f;
        o.a_x = right - m - rA;
        o.a_y = o.dpad_y - 0.9f * rA;
        o.b_x = o.a_x - 2.3f * rA;
        o.b_y = o.dpad_y + 0.9f * rA;
    }
    // The middle of the safe area, which differs from the middle of the drawable when the side
    // insets are unequal.
    const float c = (l + right) / 2.0f;
    o.select.x = c - o.select.w - kSmallGapMm * P;
    o.start.x = c + kSmallGapMm * P;

    // The toggle is never scaled; its centre stays inside the safe area.
    o.toggle.w = kToggleWMm * P;
    o.toggle.h = kToggleHMm * P;
    const float half_w = o.toggle.w / 2.0f, half_h = o.toggle.h / 2.0f;
    float tx = right - kToggleInsetMm * P - half_w;
    float ty = bottom - kToggleInsetMm * P - half_h;
    // The saved position is the toggle's centre as fractions of the safe area, so it carries over
    // to another drawable size; 0.5 and 0.5 mean the middle. The limits below then hold the whole
    // toggle inside, if it fits.
    if (b.toggle_saved) {
        tx = l + safe_w * b.toggle_x;
        ty = t + (bottom - t) * b.toggle_y;
    }
    // The lower bound wins when the range is empty.
    tx = std::max(l + half_w, std::min(tx, right - half_w));
    ty = std::max(t + half_h, std::min(ty, bottom - half_h));
    o.toggle.x = tx - half_w;
    o.toggle.y = ty - half_h;
    return o;
}

// The controls are tested independently, so one point can set several bits where grown areas meet.
// px_per_mm only sets the 2 mm slop around the rectangular buttons.
std::uint16_t pad_buttons_at(const PadLayout& o, float x, float y, float px_per_mm) {
    std::uint16_t keys = 0;
    const float e = o.dpad_half;
    const float dx = x - o.dpad_x, dy = y - o.dpad_y;
    // The longer axis decides, and a tie goes to the vertical one. With e = 115 the dead zone is
    // 20.7, so dx = 40, dy = -30 gives right alone, while dx = 15, dy = -10 gives nothing.
    if (std::fabs(dx) <= kCrossReach * e && std::fabs(dy) <= kCrossReach * e) {
        // One direction at most: the cross has no diagonals.
        const float z = kCrossDeadZone * e;
        if (std::fabs(dx) > std::fabs(dy)) {
            if (dx > z) keys |= kPadRight;
            if (dx < -z) keys |= kPadLeft;
        } else {
            if (dy < -z) keys |= kPadUp;
            if (dy > z) keys |= kPadDown;
        }
    }
    const float ax = x - o.a_x, ay = y - o.a_y;
    // The centres lie 2.3 radii apart across and 1.8 down, about 2.92 in all. That is more than
    // twice the 1.3 reach, so one point cannot press both A and B.
    const float ra = kFaceReach * o.a_radius;
    if (ax * ax + ay * ay <= ra * ra) keys |= kPadA;
    const float bx = x - o.b_x, by = y - o.b_y;
    const float rb = kFaceReach * o.b_radius;
    if (bx * bx + by * by <= rb * rb) keys |= kPadB;
    const float g = kRectSlopMm * px_per_mm;
    if (in_rect(o.select, x, y, g)) keys |= kPadSelect;
    if (in_rect(o.start, x, y, g)) keys |= kPadStart;
    if (in_rect(o.r, x, y, g)) keys |= kPadR;
    if (in_rect(o.l, x, y, g)) keys |= kPadL;
    return keys;
}

bool toggle_hit(const PadLayout& o, float x, float y, float grow) {
    return in_rect(o.toggle, x, y, grow);
}

// Combines the keys stored with each pointer, so several fingers can hold several buttons at once.
// A pointer that is inactive or not on the pad adds nothing.
std::uint16_t pad_pressed_keys(const Backend& b) {
    std::uint16_t keys = 0;
    for (const PadPointer& p : b.pad_pointers)
        if (p.active && p.on_pad) keys |= p.keys;
    return keys;
}

namespace {

void draw_button(HostOverlay& ov, const PadRect& r, std::uint16_t bit, std::uint16_t pressed,
                 const char* label, float corner, float thickness, float p) {
    ov.fill_rect(r.x, r.y, r.w, r.h, corner, (pressed & bit) ? kPressed : kRest, kDrawable);
    ov.stroke_rect(r.x, r.y, r.w, r.h, corner, thickness, kOutline, kDrawable);
    if (!ov.text_supported()) return;
    // The label is limited by the button's height as well: a shoulder button 7.5 mm high gets the
    // full 3.4 mm, SELECT at 4.5 mm gets 2.79.
    const float size = std::min(3.4f * p, 0.62f * r.h);
    ov.text(r.x + r.w / 2.0f, r.y + (r.h - size) / 2.0f, size, kLabel, label, OverlayAlign::center,
            kDrawable);
}

}  // namespace

// Paints the resting shapes first, the pressed arms over them and the outlines last, so a
// highlight does not hide an outline.
void draw_touch_pad(const Backend& b, HostOverlay& ov) {
    const PadLayout o = compute_pad_layout(b);
    const std::uint16_t pressed = pad_pressed_keys(b);
    const float p = b.touch_px_per_mm;
    const float t = std::max(2.0f, 0.45f * p);
    const float cx = o.dpad_x, cy = o.dpad_y, e = o.dpad_half, a = o.dpad_arm;

    ov.fill_rect(cx - a / 2, cy - e, a, 2 * e, 0, kRest, kDrawable);
    ov.fill_rect(cx - e, cy - a / 2, 2 * e, a, 0, kRest, kDrawable);
    // dpad_arm is a full width and dpad_half a half length, so a lit arm runs from the centre
    // square to the tip, 7 mm at scale 1. The square itself is not lit.
    if (pressed & kPadUp) ov.fill_rect(cx - a / 2, cy - e, a, e - a / 2, 0, kPressed, kDrawable);
    if (pressed & kPadDown) ov.fill_rect(cx - a / 2, cy + a / 2, a, e - a / 2, 0, kPressed, kDrawable);
    if (pressed & kPadLeft) ov.fill_rect(cx - e, cy - a / 2, e - a / 2, a, 0, kPressed, kDrawable);
    if (pressed & kPadRight) ov.fill_rect(cx + a / 2, cy - a / 2, e - a / 2, a, 0, kPressed, kDrawable);
    ov.stroke_rect(cx - a / 2, cy - e, a, 2 * e, 0, t, kOutline, kDrawable);
    ov.stroke_rect(cx - e, cy - a / 2, 2 * e, a, 0, t, kOutline, kDrawable);

    ov.fill_circle(o.a_x, o.a_y, o.a_radius, (pressed & kPadA) ? kPressed : kAColor, kDrawable);
    ov.stroke_circle(o.a_x, o.a_y, o.a_radius, t, kOutline, kDrawable);
    ov.fill_circle(o.b_x, o.b_y, o.b_radius, (pressed & kPadB) ? kPressed : kBColor, kDrawable);
    ov.stroke_circle(o.b_x, o.b_y, o.b_radius, t, kOutline, kDrawable);

    draw_button(ov, o.l, kPadL, pressed, "L", 2 * p, t, p);
    draw_button(ov, o.r, kPadR, pressed, "R", 2 * p, t, p);
    draw_button(ov, o.select, kPadSelect, pressed, "SELECT", o.select.h / 2, t, p);
    draw_button(ov, o.start, kPadStart, pressed, "START", o.start.h / 2, t, p);
}

// A finger on the toggle decides the colour first; only without one does the fill show whether the
// pad is visible.
void draw_touch_toggle(const Backend& b, HostOverlay& ov) {
    const PadRect r = compute_pad_layout(b).toggle;
    bool held = false;
    for (const PadPointer& p : b.pad_pointers) held = held || (p.active && p.on_toggle);
    const OverlayColor fill = held ? kToggleHeld : (b.pad_visible ? kToggleShown : kToggleHidden);
    const float corner = r.h / 4;
    ov.fill_rect(r.x, r.y, r.w, r.h, corner, fill, kDrawable);
    ov.stroke_rect(r.x, r.y, r.w, r.h, corner, 1.5f, kToggleOutline, kDrawable);
    // A small pad: a plus sign and two buttons.
    const float u = 0.18f * r.h, cy = r.y + r.h / 2;
    // The icon is sized from the toggle's height: at 100 px high u is 18, so the plus sign spans
    // about 43 px.
    const float px = r.x + 0.32f * r.w;
    ov.fill_rect(px - 0.4f * u, cy - 1.2f * u, 0.8f * u, 2.4f * u, 0, kToggleIcon, kDrawable);
    ov.fill_rect(px - 1.2f * u, cy - 0.4f * u, 2.4f * u, 0.8f * u, 0, kToggleIcon, kDrawable);
    ov.fill_circle(r.x + 0.68f * r.w, cy - 0.5f * u, 0.55f * u, kToggleIcon, kDrawable);
    ov.fill_circle(r.x + 0.8f * r.w, cy + 0.5f * u, 0.55f * u, kToggleIcon, kDrawable);
}

// Rectangles are stored by their corner, so half the size is added to print centres, as for the
// cross and the round buttons.
void log_pad_layout(const Backend& b) {
    const PadLayout o = compute_pad_layout(b);
    std::fprintf(stderr,
                 "host_window: pad insets=%d,%d,%d,%d dpad=%.0f,%.0f r=%.0f a=%.0f,%.0f b=%.0f,%.0f r=%.0f "
                 "select=%.0f,%.0f start=%.0f,%.0f\n",
                 b.safe_insets[0], b.safe_insets[1], b.safe_insets[2], b.safe_insets[3], o.dpad_x, o.dpad_y,
                 o.dpad_half, o.a_x, o.a_y, o.b_x, o.b_y, o.a_radius, o.select.x + o.select.w / 2,
                 o.select.y + o.select.h / 2, o.start.x + o.start.w / 2, o.start.y + o.start.h / 2);
    std::fflush(stderr);
}

}  // namespace halvex::host_detail
