/*
 * Turns RGB888 frames into the look of a chosen handheld screen through a precomputed table of
 * three output bytes per 15-bit colour. The constructor does the costly maths once, either with a
 * fixed channel mix or by converting a panel's primaries, gamma and black floor to the target
 * display. map_rgb888 then only looks pixels up. Builder and lookup must agree on the index
 * layout: red in bits 0-4, green in 5-9, blue in 10-14.
 */
#include "host/color_lut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace halvex::runtime {

namespace {

// CIE 1931 chromaticities: red, green, blue, white (x, y each).
struct Primaries {
    double rx, ry, gx, gy, bx, by, wx, wy;
};

using Mat3 = std::array<double, 9>;  // row-major

// A channel value in 0..1 is raised to gamma and scaled by luminance; black_level is the linear
// floor added after the colour conversion.
struct ScreenProfile {
    Primaries primaries;
    double gamma;
    double luminance;
    double black_level;
};

constexpr Primaries kSrgb{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
constexpr Primaries kDisplayP3{0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329};
// Reflective panels (unlit and front-lit) share the washed-out primaries of the original screen.
constexpr Primaries kReflectivePanel{0.4925, 0.31, 0.315, 0.4825, 0.1625, 0.1925, 0.3127, 0.329};
constexpr Primaries kBacklitPanel{0.6191, 0.3454, 0.3269, 0.6003, 0.1436, 0.0893, 0.3127, 0.329};

Mat3 mat_mul(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

// Adjugate over determinant. Every matrix here comes from fixed primaries and is invertible.
Mat3 mat_inverse(const Mat3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    // First-row cofactors serve both the determinant and, transposed, the first column of the
    // result.
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    const double inv = 1.0 / det;
    return Mat3{A * inv, -(b * i - c * h) * inv, (b * f - c * e) * inv,
                B * inv, (a * i - c * g) * inv,  -(a * f - c * d) * inv,
                C * inv, -(a * h - b * g) * inv, (a * e - b * d) * inv};
}

// The RGB-to-XYZ matrix of a set of primaries.
Mat3 rgb_to_xyz(const Primaries& p) {
    const double xs[3] = {p.rx, p.gx, p.bx};
    const double ys[3] = {p.ry, p.gy, p.by};
    Mat3 P{};
    for (int col = 0; col < 3; ++col) {
        // Each column is a primary's XYZ scaled to Y = 1, which needs a non-zero y chromaticity.
        P[col] = xs[col] / ys[col];
        P[3 + col] = 1.0;
        P[6 + col] = (1.0 - xs[col] - ys[col]) / ys[col];
    }
    const double W[3] = {p.wx / p.wy, 1.0, (1.0 - p.wx - p.wy) / p.wy};
    const Mat3 Pi = mat_inverse(P);
    double S[3];
    // S solves P * S = W, so that full red, green and blue together give exactly the white point.
    for (int r = 0; r < 3; ++r) S[r] = Pi[r * 3] * W[0] + Pi[r * 3 + 1] * W[1] + Pi[r * 3 + 2] * W[2];
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) P[row * 3 + col] *= S[col];
    return P;
}

std::uint8_t quantise(double v) {
    if (v < 0.0) return 0;
    // Adding 0.5 rounds to nearest before truncation; 1.0 becomes 255.5 and is stored as 255.
    return static_cast<std::uint8_t>(std::min(1.0, v) * 255.0 + 0.5);
}

double srgb_encode(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

// Unlit and front-lit panels get darker midtones as the darkness rises (0..1).
double resolve_darkness(double darkness, double fallback) {
    // A negative darkness selects the panel's own default: unlit then gets gamma 2.2 + 1.6 * 0.7 =
    // 3.32.
    if (darkness < 0.0) return fallback;
    return std::min(darkness, 1.0);
}

ScreenProfile profile_for(ScreenKind kind, double darkness) {
    switch (kind) {
        case ScreenKind::unlit:
            return {kReflectivePanel, 2.2 + 1.6 * resolve_darkness(darkness, 0.7), 0.91, 0.055};
        case ScreenKind::frontlit:
            return {kReflectivePanel, 2.2 + 1.6 * resolve_darkness(darkness, 0.15), 0.91, 0.03};
        // Other kinds, including unknown numbers cast by the constructor, use the backlit panel
        // and ignore darkness.
        default:
            return {kBacklitPanel, 2.2, 0.935, 0.002};
    }
}

void build_classic(std::uint8_t* table) {
    constexpr double kGain = 0.9107142857142857;       // 255 / 280
    constexpr double kExponent = 0.45454545454545453;  // 1 / 2.2
    for (int j = 0; j < ColorLut::kEntries; ++j) {
        const double r = std::pow((j & 31) / 31.0, 4.0);
        const double g = std::pow(((j >> 5) & 31) / 31.0, 4.0);
        const double b = std::pow((j >> 10) / 31.0, 4.0);
        // Rows may sum above 255, so kGain pulls the result back under 1: full white comes out as
        // 252, 238, 242.
        const double out[3] = {std::pow((255 * r + 50 * g + 0 * b) / 255.0, kExponent) * kGain,
                               std::pow((10 * r + 230 * g + 30 * b) / 255.0, kExponent) * kGain,
                               std::pow((50 * r + 10 * g + 220 * b) / 255.0, kExponent) * kGain};
        for (int c = 0; c < 3; ++c) table[j * 3 + c] = quantise(out[c]);
    }
}

void build_lit(std::uint8_t* table, ScreenKind kind, double darkness, std::int32_t target) {
    const ScreenProfile prof = profile_for(kind, darkness);
    const Mat3 S = rgb_to_xyz(prof.primaries);
    const Mat3 T = rgb_to_xyz(target == 1 ? kDisplayP3 : kSrgb);
    // Panel RGB goes to XYZ, then to target RGB. Both sides use the same white point, so greys
    // stay neutral.
    const Mat3 M = mat_mul(mat_inverse(T), S);
    // 32 possible linear values per channel: the power runs 32 times, not 98,304.
    double linear[32];
    for (int c = 0; c < 32; ++c) linear[c] = std::min(1.0, std::pow(c / 31.0, prof.gamma) * prof.luminance);
    for (int j = 0; j < ColorLut::kEntries; ++j) {
        const double in[3] = {linear[j & 31], linear[(j >> 5) & 31], linear[j >> 10]};
        for (int row = 0; row < 3; ++row) {
            double v = M[row * 3] * in[0] + M[row * 3 + 1] * in[1] + M[row * 3 + 2] * in[2];
            // Colours outside the target gamut can leave 0..1; clamping first keeps the lifted
            // value between black_level and 1.
            v = std::clamp(v, 0.0, 1.0);
            // Compresses the range above the floor instead of just adding to it. Unlit black
            // becomes 0.055 linear, which encodes to 66.
            v = v * (1.0 - prof.black_level) + prof.black_level;
            table[j * 3 + row] = quantise(srgb_encode(v));
        }
    }
}

}  // namespace

// Matches the exact, case-sensitive name; on failure kind keeps its previous value.
bool screen_kind_from_name(std::string_view name, ScreenKind& kind) {
    static constexpr std::pair<std::string_view, ScreenKind> kNames[] = {
        {"raw", ScreenKind::raw},           {"unlit", ScreenKind::unlit},
        {"frontlit", ScreenKind::frontlit}, {"backlit", ScreenKind::backlit},
        {"classic", ScreenKind::classic},
    };
    for (const auto& [n, k] : kNames) {
        if (n == name) {
            kind = k;
            return true;
        }
    }
    return false;
}

ColorLut::ColorLut(const ColorSettings& settings) {
    const auto kind = static_cast<ScreenKind>(settings.kind);
    // Raw builds no table, and map_rgb888 takes the missing table as its signal to copy.
    if (kind == ScreenKind::raw) {
        identity_ = true;
        return;
    }
    table_ = std::make_unique<std::uint8_t[]>(kTableBytes);  // value-initialised: zero-filled
    if (kind == ScreenKind::classic)
        build_classic(table_.get());
    else
        build_lit(table_.get(), kind, settings.darkness, settings.target);
}

// Both buffers are tightly packed, three bytes per pixel with no row padding. src and dst may be
// the same buffer.
void ColorLut::map_rgb888(const std::uint8_t* src, std::uint8_t* dst, int width, int height) const {
    if (width <= 0 || height <= 0) return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!table_) {
        if (src != dst) std::memmove(dst, src, pixels * 3);
        return;
    }
    const std::uint8_t* table = table_.get();
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* s = src + i * 3;
        // Drops the low three bits of each channel: (255, 128, 0) gives 31 + (16 << 5) = 543. The
        // index is complete before dst is written, which is what makes in-place mapping work.
        const std::size_t index =
            static_cast<std::size_t>((s[0] >> 3) | ((s[1] >> 3) << 5) | ((s[2] >> 3) << 10));
        const std::uint8_t* e = table + index * 3;
        std::uint8_t* d = dst + i * 3;
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
    }
}

}  // namespace halvex::runtime
