/*
 * Draws a fixed set of small pictures in code and writes them as TGA files. Each drawing function
 * makes a Canvas and paints shapes on it from back to front; a shape gives the signed distance of
 * a point, which fill turns into coverage for each pixel and blends over what is there. The list
 * from pictures() pairs file names with drawing functions and serves both public functions, so the
 * reported names and the written files agree. Pictures are drawn and written one after another,
 * and the first failure ends the work with the earlier files left in place.
 */
#include "launcher_art/launcher_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/replacing_file.h"

namespace halvex::tools {

namespace {

// Colour channels are straight, not multiplied by alpha, and run from 0 to 1.
struct Rgba {
    float r, g, b, a;
};

constexpr Rgba rgb(float r, float g, float b, float a = 1.0f) {
    return Rgba{r, g, b, a};
}

// The launcher's Game Boy Advance palette and the shared state colours.
constexpr Rgba kIndigo = rgb(0.118f, 0.11f, 0.2f);
constexpr Rgba kIndigoLight = rgb(0.204f, 0.188f, 0.325f);
constexpr Rgba kNight = rgb(0.047f, 0.043f, 0.09f);
constexpr Rgba kViolet = rgb(0.463f, 0.427f, 0.945f);
constexpr Rgba kVioletDim = rgb(0.325f, 0.29f, 0.741f);
constexpr Rgba kCyan = rgb(0.22f, 0.882f, 0.902f);
constexpr Rgba kGreen = rgb(0.275f, 0.89f, 0.608f);
constexpr Rgba kAmber = rgb(0.961f, 0.698f, 0.235f);
constexpr Rgba kRed = rgb(0.91f, 0.3f, 0.33f);
constexpr Rgba kGrey = rgb(0.525f, 0.51f, 0.647f);
constexpr Rgba kWhite = rgb(1.0f, 1.0f, 1.0f);

// A signed distance in pixels: negative inside the shape.
using Shape = std::function<float(float x, float y)>;

// For a radius of 13, a point 10 pixels from the centre gives -3 and one 15 pixels away gives 2.
// The lambda holds copies of the parameters, so the shape stays valid after this call returns.
Shape circle(float cx, float cy, float r) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Shape rounded_box(float x0, float y0, float x1, float y1, float radius) {
    const float cx = (x0 + x1) * 0.5f;
    const float cy = (y0 + y1) * 0.5f;
    // The half sizes are those of an inner box, shrunk by the radius; subtracting the radius at
    // the end grows it back with round corners. The radius must not exceed half the shorter side.
    const float hw = (x1 - x0) * 0.5f - radius;
    const float hh = (y1 - y0) * 0.5f - radius;
    return [=](float x, float y) {
        const float qx = std::fabs(x - cx) - hw;
        const float qy = std::fabs(y - cy) - hh;
        const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        // The first term measures outside the inner box and the second inside it; at least one of
        // them is zero. For the box (104, 40, 256, 150) with radius 10 the inner half sizes are 66
        // and 45: the edge point (256, 95) gives 10 + 0 - 10 = 0, and the centre gives 0 - 45 - 10
        // = -55.
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

// A stroke of width 2r from (ax, ay) to (bx, by) with round ends.
Shape capsule(float ax, float ay, float bx, float by, float r) {
    return [=](float x, float y) {
        const float px = x - ax;
        const float py = y - ay;
        const float dx = bx - ax;
        const float dy = by - ay;
        const float len2 = dx * dx + dy * dy;
        // The point is projected onto the stroke and t is clamped to its ends, which makes them
        // round. From (14, 24) to (34, 24) with r 3.2, the point (44, 24) gives 600 / 400 = 1.5,
        // clamped to 1, and so a distance of 10 - 3.2 = 6.8. A stroke of no length takes t = 0 and
        // becomes a circle instead of dividing by zero.
        const float t = len2 > 0.0f ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
        return std::hypot(px - t * dx, py - t * dy) - r;
    };
}

// Pixels are kept row by row and start as transparent black, so what no shape covers stays
// transparent in the file.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}

    // Paints `shape` with a colour that may vary by pixel, anti-aliased over
    // one pixel, "over" what is there.
    void fill(const Shape& shape, const std::function<Rgba(float x, float y)>& colour) {
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                // Shapes are sampled at pixel centres: pixel 0 is tested at 0.5.
                const float fx = static_cast<float>(x) + 0.5f;
                const float fy = static_cast<float>(y) + 0.5f;
                // A distance of -0.5 or less covers the pixel fully, 0 covers half of it, and 0.5
                // or more leaves it untouched.
                const float cover = std::clamp(0.5f - shape(fx, fy), 0.0f, 1.0f);
                if (cover <= 0.0f) continue;
                Rgba c = colour(fx, fy);
                // Only alpha is scaled by the coverage, because the colour channels are straight.
                c.a *= cover;
                over(px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) +
                         static_cast<std::size_t>(x)],
                     c);
            }
        }
    }
    void fill(const Shape& shape, Rgba colour) {
        fill(shape, [colour](float, float) { return colour; });
    }

    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<Rgba>& pixels() const { return px_; }

private:
    // Channels are weighted by alpha, summed, then divided by the new alpha to make them straight
    // again. White at alpha 0.5 over opaque black gives grey 0.5 at alpha 1; over a transparent
    // pixel it stays white at alpha 0.5, so soft edges do not darken.
    static void over(Rgba& d, const Rgba& s) {
        const float a = s.a + d.a * (1.0f - s.a);
        // With both sides transparent there is no colour to recover, and the division below would
        // be by zero.
        if (a <= 0.0f) {
            d = Rgba{0, 0, 0, 0};
            return;
        }
        d.r = (s.r * s.a + d.r * d.a * (1.0f - s.a)) / a;
        d.g = (s.g * s.a + d.g * d.a * (1.0f - s.a)) / a;
        d.b = (s.b * s.a + d.b * d.a * (1.0f - s.a)) / a;
        d.a = a;
    }

    int w_;
    int h_;
    std::vector<Rgba> px_;
};

// The factor t is not clamped here; callers keep it between 0 and 1.
Rgba mix(const Rgba& a, const Rgba& b, float t) {
    return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A vertical gradient between y0 and y1.
std::function<Rgba(float, float)> vertical(const Rgba& top, const Rgba& bottom, float y0, float y1) {
    // Rows above y0 take the top colour and rows below y1 the bottom one; y0 and y1 must differ.
    // The capture copies both colours, although they come in by reference.
    return [=](float, float y) { return mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}

// Three rolling waves: the title's mark.
Canvas brand_mark() {
    Canvas c(88, 66);
    for (int i = 0; i < 3; ++i) {
        // The waves lie around y = 18, 33 and 48, the middle one cyan. Neighbouring strokes share
        // an end point, so their round ends join without a gap.
        const float y = 18.0f + 15.0f * static_cast<float>(i);
        const Rgba col = i == 1 ? kCyan : kViolet;
        c.fill(capsule(8.0f, y + 6.0f, 30.0f, y - 4.0f, 4.5f), col);
        c.fill(capsule(30.0f, y - 4.0f, 52.0f, y + 6.0f, 4.5f), col);
        c.fill(capsule(52.0f, y + 6.0f, 78.0f, y - 6.0f, 4.5f), col);
    }
    return c;
}

// A wide handheld: body, screen, D-pad, two face buttons, Start and Select.
Canvas handheld() {
    Canvas c(360, 220);
    // The two upper pieces are painted first so that the body, painted next, covers part of them.
    c.fill(rounded_box(20, 10, 90, 40, 14), kIndigoLight);
    c.fill(rounded_box(270, 10, 340, 40, 14), kIndigoLight);
    c.fill(rounded_box(6, 16, 354, 214, 70), vertical(kIndigoLight, kIndigo, 16, 214));
    c.fill(rounded_box(104, 40, 256, 150, 10), kNight);
    c.fill(rounded_box(116, 52, 244, 138, 3), vertical(kVioletDim, kNight, 52, 138));
    // Two bars crossing at (70, 100) form the D-pad.
    c.fill(rounded_box(46, 92, 94, 108, 3), kNight);
    c.fill(rounded_box(62, 76, 78, 124, 3), kNight);
    c.fill(circle(300, 92, 13), kViolet);
    c.fill(circle(274, 112, 13), kViolet);
    c.fill(capsule(150, 176, 166, 172, 4), kNight);
    c.fill(capsule(194, 176, 210, 172, 4), kNight);
    return c;
}

// The mark selects the sign on the disc: 0, 1 and 2 have their own, and other values, such as the
// 3 used by pictures(), draw the dash.
Canvas verdict(Rgba disc, int mark) {
    Canvas c(48, 48);
    c.fill(circle(24, 24, 22), disc);
    switch (mark) {
        case 0:  // tick
            c.fill(capsule(13, 25, 21, 33, 3.2f), kWhite);
            c.fill(capsule(21, 33, 35, 15, 3.2f), kWhite);
            break;
        case 1:  // exclamation mark
            c.fill(capsule(24, 11, 24, 27, 3.4f), kNight);
            c.fill(circle(24, 36, 3.6f), kNight);
            break;
        case 2:  // cross
            c.fill(capsule(15, 15, 33, 33, 3.2f), kWhite);
            c.fill(capsule(15, 33, 33, 15, 3.2f), kWhite);
            break;
        default:  // dash
            c.fill(capsule(14, 24, 34, 24, 3.2f), kWhite);
            break;
    }
    return c;
}

Canvas memcard() {
    Canvas c(48, 60);
    c.fill(rounded_box(4, 2, 44, 58, 5), vertical(kGrey, kIndigoLight, 2, 58));
    c.fill(rounded_box(10, 10, 38, 30, 3), kNight);
    for (int i = 0; i < 5; ++i) {
        // The contacts start at x = 10, 16, 22, 28 and 34, each 4 wide with a gap of 2; the last
        // ends at 38, level with the dark window above.
        const float x = 10.0f + 6.0f * static_cast<float>(i);
        c.fill(rounded_box(x, 46, x + 4, 56, 1), kAmber);
    }
    return c;
}

Canvas cartridge(Rgba shell) {
    Canvas c(48, 56);
    c.fill(rounded_box(4, 2, 44, 54, 5), shell);
    // The top band and the label are mixed from the shell colour, so one function serves every
    // cartridge colour.
    c.fill(rounded_box(4, 2, 44, 10, 2), mix(shell, kNight, 0.35f));
    c.fill(rounded_box(10, 16, 38, 42, 3), mix(shell, kWhite, 0.55f));
    return c;
}

Canvas tpak() {
    Canvas c(96, 64);
    c.fill(rounded_box(4, 8, 92, 60, 10), vertical(kIndigoLight, kIndigo, 8, 60));
    c.fill(rounded_box(24, 2, 72, 26, 4), kNight);
    c.fill(rounded_box(30, 36, 66, 52, 3), kGrey);
    return c;
}

// The default cover: night sea under a low sun.
Canvas boxart() {
    Canvas c(256, 256);
    // With radius 0 even the outermost pixel centres lie 0.5 inside the edge, which gives full
    // coverage: the whole cover is opaque.
    c.fill(rounded_box(0, 0, 256, 256, 0), vertical(kNight, kVioletDim, 0, 256));
    c.fill(circle(180, 118, 34), rgb(1.0f, 0.78f, 0.45f));
    for (int i = 0; i < 4; ++i) {
        const float y = 150.0f + 26.0f * static_cast<float>(i);
        // Each row moves a quarter further from cyan towards indigo: 0, 0.25, 0.5, 0.75.
        const Rgba col = mix(kCyan, kIndigo, 0.25f * static_cast<float>(i));
        for (int k = 0; k < 4; ++k) {
            // Odd rows are shifted by 18 so that the crests do not line up. Waves may run past the
            // borders, since fill visits only pixels of the canvas.
            const float x = -20.0f + 80.0f * static_cast<float>(k) + 18.0f * static_cast<float>(i % 2);
            c.fill(capsule(x, y + 6, x + 40, y - 6, 5), col);
            c.fill(capsule(x + 40, y - 6, x + 80, y + 6, 5), col);
        }
    }
    return c;
}

std::uint8_t byte(float v) {
    // Clamping comes before scaling so that the result fits a byte; 0.5 becomes 127.5 and rounds
    // to 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// An uncompressed 32-bit TGA, rows top to bottom (descriptor bit 5), eight
// bits of alpha.
bool write_tga(const std::string& path, const Canvas& c, std::string* error) {
    halvex::platform::ReplacingFile out;
    if (!out.open(path, false)) {
        *error = "cannot write " + path;
        return false;
    }
    std::uint8_t header[18] = {};
    header[2] = 2;  // uncompressed true colour
    // Sizes are stored low byte first: a width of 360 becomes 0x68, 0x01.
    header[12] = static_cast<std::uint8_t>(c.width() & 0xFF);
    header[13] = static_cast<std::uint8_t>(c.width() >> 8);
    header[14] = static_cast<std::uint8_t>(c.height() & 0xFF);
    header[15] = static_cast<std::uint8_t>(c.height() >> 8);
    header[16] = 32;
    header[17] = 0x28;  // top-left origin, 8 alpha bits
    std::fwrite(header, 1, sizeof header, out.file());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width()) * 4);
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const Rgba& p = c.pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width()) +
                                       static_cast<std::size_t>(x)];
            std::uint8_t* d = &row[static_cast<std::size_t>(x) * 4];
            // TGA stores the channels as blue, green, red, alpha.
            d[0] = byte(p.b);
            d[1] = byte(p.g);
            d[2] = byte(p.r);
            d[3] = byte(p.a);
        }
        std::fwrite(row.data(), 1, row.size(), out.file());
    }
    if (!out.commit()) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

struct Picture {
    const char* name;
    // Kept as a function, so that listing the names paints nothing.
    std::function<Canvas()> draw;
};

std::vector<Picture> pictures() {
    return {
        {"brand_mark.tga", brand_mark},
        {"pad.tga", handheld},
        {"pad_gba.tga", handheld},
        {"verdict_ok.tga", [] { return verdict(kGreen, 0); }},
        {"verdict_warn.tga", [] { return verdict(kAmber, 1); }},
        {"verdict_bad.tga", [] { return verdict(kRed, 2); }},
        {"verdict_none.tga", [] { return verdict(kGrey, 3); }},
        {"memcard.tga", memcard},
        {"cart_empty.tga", [] { return cartridge(kGrey); }},
        {"cart_red.tga", [] { return cartridge(kRed); }},
        {"cart_blue.tga", [] { return cartridge(rgb(0.3f, 0.5f, 0.95f)); }},
        {"cart_yellow.tga", [] { return cartridge(kAmber); }},
        {"cart_green.tga", [] { return cartridge(kGreen); }},
        {"tpak_empty.tga", tpak},
        {"boxart.tga", boxart},
    };
}

}  // namespace

std::vector<std::string> launcher_art_files() {
    std::vector<std::string> names;
    for (const Picture& p : pictures()) names.emplace_back(p.name);
    return names;
}

bool write_launcher_art(const std::string& folder, std::string* error) {
    // A null error pointer is accepted here: messages then go to a local string, because write_tga
    // writes through its pointer without a test.
    std::string ignored;
    std::string& err = error != nullptr ? *error : ignored;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code is tested, not the return value, which is also false when the folder already
    // exists.
    if (ec) {
        err = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    for (const Picture& p : pictures()) {
        if (!write_tga((std::filesystem::path(folder) / p.name).string(), p.draw(), &err)) return false;
    }
    return true;
}

}  // namespace halvex::tools
