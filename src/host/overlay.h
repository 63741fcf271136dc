#pragma once
// What overlay code draws with: an abstract interface that answers questions
// about this frame's presentation and draws simple shapes, in the game's own
// pixels or in the window's drawable pixels. An overlay lives for one
// presentation only; a client must not keep the pointer beyond its callback.

#include <cstddef>
#include <cstdint>

namespace halvex {

// 1 = drawable pixels (origin top left); any other value means game (view) pixels.
enum class OverlaySpace : std::uint8_t { game = 0, drawable = 1 };

struct OverlayColor {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;  // straight alpha
};

struct OverlayPoint {
    float x = 0, y = 0;
};

enum class OverlayAlign : std::uint8_t { left = 0, center = 1, right = 2 };

// The game rectangle in drawable pixels and the integer scale (0 when not an exact multiple).
struct OverlayRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::int32_t integer_scale = 0;
};

struct OverlayInsets {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class HostOverlay {
public:
    virtual ~HostOverlay() = default;

    virtual int drawable_width() const = 0;
    virtual int drawable_height() const = 0;
    virtual OverlayRect game_rect() const = 0;
    virtual int view_width() const = 0;
    virtual int view_height() const = 0;
    virtual float drawable_px_per_mm() const = 0;
    virtual OverlayInsets safe_insets() const = 0;
    // The touch clock, sampled once when the overlay was built.
    virtual std::uint32_t host_ms() const = 0;
    virtual void to_drawable(float x, float y, OverlaySpace space, float* out_x, float* out_y) const = 0;

    virtual void line(float x0, float y0, float x1, float y1, float thickness, OverlayColor color,
                      OverlaySpace space) = 0;
    virtual void polyline(const OverlayPoint* points, std::size_t count, float thickness, OverlayColor color,
                          OverlaySpace space) = 0;
    // `radius` is a corner radius; a back end may draw square corners.
    virtual void fill_rect(float x, float y, float w, float h, float radius, OverlayColor color,
                           OverlaySpace space) = 0;
    virtual void stroke_rect(float x, float y, float w, float h, float radius, float thickness,
                             OverlayColor color, OverlaySpace space) = 0;
    virtual void fill_circle(float cx, float cy, float radius, OverlayColor color, OverlaySpace space) = 0;
    virtual void stroke_circle(float cx, float cy, float radius, float thickness, OverlayColor color,
                               OverlaySpace space) = 0;
    // `start` and `end` are fractions of a turn from 12 o'clock, clockwise on screen.
    virtual void arc(float cx, float cy, float radius, float thickness, float start, float end,
                     OverlayColor color, OverlaySpace space) = 0;
    // Test before laying out text: a back end without text draws none.
    virtual bool text_supported() const = 0;
    virtual void text(float x, float y, float size, OverlayColor color, const char* utf8, OverlayAlign align,
                      OverlaySpace space) = 0;
    virtual float text_width(const char* utf8, float size, OverlaySpace space) const = 0;
};

}  // namespace halvex
