#pragma once
// The host window's overlay for one presentation: geometry answered from the
// window's presentation state (OverlayBase) and shapes drawn through the SDL
// renderer's triangle-geometry call (SdlOverlay). Private to the window.

#include <SDL.h>

#include <cstdint>

#include "host/overlay.h"

namespace halvex::host_detail {

struct Backend;

// Segment counts of the round shapes, bounded so a large radius never costs more than 96.
int fill_circle_triangles(float radius);                 // radius x 0.8, 12..64
int stroke_circle_segments(float radius);                // radius, 8..96
int arc_segments(float radius, float start, float end);  // radius x span, 8..96

// The four corners of a segment from (x0, y0) to (x1, y1), thickness `t` (never under one
// pixel), in the order a + h.n, b + h.n, b - h.n, a - h.n. False (nothing to draw) when the
// segment has no length.
bool thick_segment_quad(float x0, float y0, float x1, float y1, float t, SDL_FPoint out[4]);

class OverlayBase : public HostOverlay {
public:
    OverlayBase(const Backend* backend, std::uint32_t host_ms) : backend_(backend), host_ms_(host_ms) {}

    int drawable_width() const override;
    int drawable_height() const override;
    OverlayRect game_rect() const override;
    int view_width() const override;
    int view_height() const override;
    float drawable_px_per_mm() const override;
    OverlayInsets safe_insets() const override;
    std::uint32_t host_ms() const override { return host_ms_; }
    void to_drawable(float x, float y, OverlaySpace space, float* out_x, float* out_y) const override;

protected:
    // The factor that turns a game-space length into drawable pixels (rect width / view width).
    float length_scale(OverlaySpace space) const;

    const Backend* backend_;
    std::uint32_t host_ms_;
};

class SdlOverlay final : public OverlayBase {
public:
    SdlOverlay(const Backend* backend, SDL_Renderer* renderer, std::uint32_t host_ms)
        : OverlayBase(backend, host_ms), renderer_(renderer) {}

    void line(float x0, float y0, float x1, float y1, float thickness, OverlayColor color,
              OverlaySpace space) override;
    void polyline(const OverlayPoint* points, std::size_t count, float thickness, OverlayColor color,
                  OverlaySpace space) override;
    void fill_rect(float x, float y, float w, float h, float radius, OverlayColor color,
                   OverlaySpace space) override;
    void stroke_rect(float x, float y, float w, float h, float radius, float thickness, OverlayColor color,
                     OverlaySpace space) override;
    void fill_circle(float cx, float cy, float radius, OverlayColor color, OverlaySpace space) override;
    void stroke_circle(float cx, float cy, float radius, float thickness, OverlayColor color,
                       OverlaySpace space) override;
    void arc(float cx, float cy, float radius, float thickness, float start, float end, OverlayColor color,
             OverlaySpace space) override;
    bool text_supported() const override { return false; }
    void text(float, float, float, OverlayColor, const char*, OverlayAlign, OverlaySpace) override {}
    float text_width(const char*, float, OverlaySpace) const override { return 0.0f; }

private:
    // A segment already in drawable pixels.
    void segment(float x0, float y0, float x1, float y1, float thickness, OverlayColor color);
    // Points on a circle from `turn0` (fractions of a turn from 12 o'clock), `n` segments of
    // `span` turns in all, drawn as thick segments; all in drawable pixels.
    void round_path(float cx, float cy, float r, float thickness, float turn0, float span, int n,
                    OverlayColor color);

    SDL_Renderer* renderer_;
};

}  // namespace halvex::host_detail
