/*
 * Turns lines, rectangles, circles and arcs into filled geometry for the SDL renderer, after
 * mapping them from game or drawable space into drawable pixels. Shapes send their positions
 * through to_drawable and their lengths through length_scale; outlines then break down into thick
 * segments of two triangles apiece. The mapping reads the backend's presentation fields at call
 * time, so those must already describe the current frame. Drawing leaves the renderer's blend mode
 * changed, and for filled rectangles its draw colour too, so a caller that needs other values must
 * set them again.
 */
#include "host/overlay/sdl_overlay.h"

#include <algorithm>
#include <cmath>

#include "host/backend.h"

namespace halvex::host_detail {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

// A count from a float, truncated and clamped; NaN gives the lower bound.
int clamp_count(float v, int lo, int hi) {
    // The negated test is what catches NaN, since any ordered comparison with NaN is false. Both
    // bounds are settled before the cast because converting an out-of-range float to int is
    // undefined.
    if (!(v > static_cast<float>(lo))) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int>(v);
}

SDL_Vertex vertex(float x, float y, OverlayColor c) {
    SDL_Vertex v{};
    v.position = {x, y};
    v.color = {c.r, c.g, c.b, c.a};
    v.tex_coord = {0.0f, 0.0f};
    return v;
}

}  // namespace

int fill_circle_triangles(float radius) {
    // The upper bound of 64 is also the capacity of the vertex array in fill_circle, so the two
    // must change together. A radius of 50 gives 40 triangles; a radius of 10 gives 8, which is
    // raised to 12.
    return clamp_count(radius * 0.8f, 12, 64);
}

int stroke_circle_segments(float radius) {
    return clamp_count(radius, 8, 96);
}

int arc_segments(float radius, float start, float end) {
    // A radius of 100 over a quarter turn gives 25 segments. A reversed span makes the product
    // negative and ends at the minimum of 8.
    return clamp_count(radius * (end - start), 8, 96);
}

bool thick_segment_quad(float x0, float y0, float x1, float y1, float t, SDL_FPoint out[4]) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Guards the divisions by the length below; written negated so that a NaN length is refused as
    // well.
    if (!(len > 0.0f)) return false;
    const float nx = -dy / len, ny = dx / len;
    // From (0, 0) to (10, 0) with thickness 4 the normal is (0, 1) and h is 2, so the corners are
    // (0, 2), (10, 2), (10, -2) and (0, -2).
    const float h = std::max(1.0f, t) / 2.0f;
    out[0] = {x0 + h * nx, y0 + h * ny};
    out[1] = {x1 + h * nx, y1 + h * ny};
    out[2] = {x1 - h * nx, y1 - h * ny};
    out[3] = {x0 - h * nx, y0 - h * ny};
    return true;
}

int OverlayBase::drawable_width() const {
    return backend_->pres_drawable_w;
}
int OverlayBase::drawable_height() const {
    return backend_->pres_drawable_h;
}
OverlayRect OverlayBase::game_rect() const {
    const Backend& b = *backend_;
    return {b.pres_x, b.pres_y, b.pres_w, b.pres_h, b.pres_integer_scale};
}
int OverlayBase::view_width() const {
    return backend_->view_w;
}
int OverlayBase::view_height() const {
    return backend_->view_h;
}
float OverlayBase::drawable_px_per_mm() const {
    return backend_->touch_px_per_mm;
}
OverlayInsets OverlayBase::safe_insets() const {
    // The array is ordered left, top, right, bottom, matching the fields of OverlayInsets.
    const int* i = backend_->safe_insets;
    return {i[0], i[1], i[2], i[3]};
}

void OverlayBase::to_drawable(float x, float y, OverlaySpace space, float* out_x, float* out_y) const {
    float dx = x, dy = y;
    if (space != OverlaySpace::drawable) {
        const Backend& b = *backend_;
        if (b.pres_w > 0 && b.pres_h > 0 && b.view_w > 0 && b.view_h > 0) {
            // With a 720 pixel wide rectangle at x = 40 and a view 240 wide, game x 10 lands on
            // 720 * 10 / 240 + 40 = 70.
            dx = static_cast<float>(b.pres_w) * x / static_cast<float>(b.view_w) +
                 static_cast<float>(b.pres_x);
            dy = static_cast<float>(b.pres_h) * y / static_cast<float>(b.view_h) +
                 static_cast<float>(b.pres_y);
        } else {
            // Without a usable rectangle or view size, game points collapse to the origin instead
            // of dividing by zero.
            dx = dy = 0.0f;
        }
    }
    // Either output pointer may be null when the caller wants one coordinate.
    if (out_x) *out_x = dx;
    if (out_y) *out_y = dy;
}

float OverlayBase::length_scale(OverlaySpace space) const {
    if (space == OverlaySpace::drawable) return 1.0f;
    const Backend& b = *backend_;
    // One horizontal factor serves both axes, which keeps circles round and line thickness
    // independent of direction.
    return b.view_w > 0 ? static_cast<float>(b.pres_w) / static_cast<float>(b.view_w) : 1.0f;
}

void SdlOverlay::segment(float x0, float y0, float x1, float y1, float thickness, OverlayColor color) {
    SDL_FPoint q[4];
    if (!thick_segment_quad(x0, y0, x1, y1, thickness, q)) return;
    const SDL_Vertex v[4] = {vertex(q[0].x, q[0].y, color), vertex(q[1].x, q[1].y, color),
                             vertex(q[2].x, q[2].y, color), vertex(q[3].x, q[3].y, color)};
    // The two triangles share the diagonal from corner 0 to corner 2.
    static constexpr int kIndices[6] = {0, 1, 2, 0, 2, 3};
    // Geometry without a texture is blended with the renderer's draw blend mode, so alpha has no
    // effect unless this is set first.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, v, 4, kIndices, 6);
}

void SdlOverlay::line(float x0, float y0, float x1, float y1, float thickness, OverlayColor color,
                      OverlaySpace space) {
    float ax = 0, ay = 0, bx = 0, by = 0;
    to_drawable(x0, y0, space, &ax, &ay);
    to_drawable(x1, y1, space, &bx, &by);
    segment(ax, ay, bx, by, thickness * length_scale(space), color);
}

void SdlOverlay::polyline(const OverlayPoint* points, std::size_t count, float thickness, OverlayColor color,
                          OverlaySpace space) {
    if (!points || count < 2) return;
    for (std::size_t i = 1; i < count; ++i)
        line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, thickness, color, space);
    // Round joins at the interior points; the two ends get no cap.
    for (std::size_t i = 1; i + 1 < count; ++i)
        fill_circle(points[i].x, points[i].y, thickness / 2.0f, color, space);
}

void SdlOverlay::fill_rect(float x, float y, float w, float h, float, OverlayColor color,
                           OverlaySpace space) {
    float dx = 0, dy = 0;
    to_drawable(x, y, space, &dx, &dy);
    const float s = length_scale(space);
    const SDL_FRect r{dx, dy, w * s, h * s};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    SDL_RenderFillRectF(renderer_, &r);
}

void SdlOverlay::stroke_rect(float x, float y, float w, float h, float, float thickness, OverlayColor color,
                             OverlaySpace space) {
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    float cx[4], cy[4];
    // The corners run clockwise on screen from the top left, so joining each to the next, modulo
    // 4, closes the outline.
    for (int i = 0; i < 4; ++i) to_drawable(xs[i], ys[i], space, &cx[i], &cy[i]);
    const float t = thickness * length_scale(space);
    // Top, right, bottom, left, centred on the edges and not extended.
    for (int i = 0; i < 4; ++i) segment(cx[i], cy[i], cx[(i + 1) % 4], cy[(i + 1) % 4], t, color);
}

void SdlOverlay::fill_circle(float cx, float cy, float radius, OverlayColor color, OverlaySpace space) {
    float x = 0, y = 0;
    to_drawable(cx, cy, space, &x, &y);
    const float r = radius * length_scale(space);
    const int n = fill_circle_triangles(r);
    // Room for the largest count fill_circle_triangles can return, at three vertices per triangle.
    SDL_Vertex v[3 * 64];
    for (int i = 0; i < n; ++i) {
        const float a0 = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
        // Computed from i + 1 by the same formula as a0, so neighbouring triangles meet on a
        // common rim point.
        const float a1 = kTwoPi * static_cast<float>(i + 1) / static_cast<float>(n);
        v[3 * i] = vertex(x, y, color);
        v[3 * i + 1] = vertex(x + r * std::cos(a0), y + r * std::sin(a0), color);
        v[3 * i + 2] = vertex(x + r * std::cos(a1), y + r * std::sin(a1), color);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, v, 3 * n, nullptr, 0);
}

void SdlOverlay::round_path(float cx, float cy, float r, float thickness, float turn0, float span, int n,
                            OverlayColor color) {
    float px = 0, py = 0;
    for (int i = 0; i <= n; ++i) {
        // Angle 0 points right, so a quarter turn is subtracted to start at 12 o'clock. Screen y
        // grows downwards, which makes growing angles run clockwise: turn 0.25 gives angle 0, the
        // 3 o'clock point.
        const float a = kTwoPi * (turn0 + span * static_cast<float>(i) / static_cast<float>(n)) - kHalfPi;
        const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        // The first pass just records the starting point; n segments need n + 1 points.
        if (i > 0) segment(px, py, x, y, thickness, color);
        px = x;
        py = y;
    }
}

void SdlOverlay::stroke_circle(float cx, float cy, float radius, float thickness, OverlayColor color,
                               OverlaySpace space) {
    float x = 0, y = 0;
    to_drawable(cx, cy, space, &x, &y);
    const float s = length_scale(space);
    const float r = radius * s;
    round_path(x, y, r, thickness * s, 0.0f, 1.0f, stroke_circle_segments(r), color);
}

void SdlOverlay::arc(float cx, float cy, float radius, float thickness, float start, float end,
                     OverlayColor color, OverlaySpace space) {
    float x = 0, y = 0;
    to_drawable(cx, cy, space, &x, &y);
    const float s = length_scale(space);
    const float r = radius * s;
    // An end before the start gives a negative span, which round_path walks anticlockwise.
    round_path(x, y, r, thickness * s, start, end - start, arc_segments(r, start, end), color);
}

}  // namespace halvex::host_detail
