/*
 * Scales an image in two passes, first across and then down, which gives the same area average as
 * a full two-dimensional sum with far fewer products. build_taps works out the source indices and
 * weights for one axis, and both passes read those lists. Intermediate rows stay in float so that
 * rounding happens once, at the end.
 */
#include "launcher/emoji/box_resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace halvex::launcher::emoji {
namespace {

// Source taps of every destination index along one axis, weights summing to
// the covered share of the footprint.
struct Taps {
    // The taps of index d lie from begin[d] up to, not including, begin[d + 1].
    std::vector<int> begin;  // dst_n + 1 offsets into index/weight
    std::vector<int> index;
    std::vector<float> weight;
};

// The scale must be above zero, as it divides. A destination index that falls wholly outside the
// source gets an empty range and so ends up transparent.
Taps build_taps(int dst_n, int src_n, double scale) {
    Taps taps;
    taps.begin.reserve(static_cast<std::size_t>(dst_n) + 1);
    for (int d = 0; d < dst_n; ++d) {
        taps.begin.push_back(static_cast<int>(taps.index.size()));
        // With scale 0.4, index 0 covers 0 to 2.5: sources 0, 1 and 2 overlap by 1, 1 and 0.5, and
        // the weights become 0.4, 0.4 and 0.2.
        const double lo = d / scale, hi = (d + 1) / scale;
        const int first = std::max(0, static_cast<int>(std::floor(lo)));
        const int last = std::min(src_n, static_cast<int>(std::ceil(hi)));
        for (int s = first; s < last; ++s) {
            const double overlap = std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s));
            if (overlap <= 0.0) continue;
            taps.index.push_back(s);
            taps.weight.push_back(static_cast<float>(overlap * scale));
        }
    }
    // Closing offset, so that begin[d + 1] also exists for the last index.
    taps.begin.push_back(static_cast<int>(taps.index.size()));
    return taps;
}

}  // namespace

void box_resample_premultiplied(const std::uint8_t* src, int sw, int sh, std::uint8_t* dst, int dw, int dh,
                                double scale) {
    const Taps across = build_taps(dw, sw, scale);
    const Taps down = build_taps(dh, sh, scale);
    // Horizontal pass: sh rows of dw pixels.
    std::vector<float> rows(static_cast<std::size_t>(dw) * sh * 4, 0.0f);
    for (int y = 0; y < sh; ++y) {
        const std::uint8_t* srow = src + static_cast<std::size_t>(y) * sw * 4;
        float* drow = rows.data() + static_cast<std::size_t>(y) * dw * 4;
        for (int x = 0; x < dw; ++x) {
            float* acc = drow + x * 4;
            for (int t = across.begin[x]; t < across.begin[x + 1]; ++t) {
                const std::uint8_t* s = srow + across.index[t] * 4;
                const float w = across.weight[t];
                for (int c = 0; c < 4; ++c) acc[c] += w * s[c];
            }
        }
    }
    // Vertical pass into the destination.
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int t = down.begin[y]; t < down.begin[y + 1]; ++t) {
                const float* s = rows.data() + (static_cast<std::size_t>(down.index[t]) * dw + x) * 4;
                const float w = down.weight[t];
                for (int c = 0; c < 4; ++c) acc[c] += w * s[c];
            }
            std::uint8_t* d = dst + (static_cast<std::size_t>(y) * dw + x) * 4;
            // Adding 0.5 before the cut rounds to nearest, since sums are not negative: 99.6
            // becomes 100. The clamp catches float error that would otherwise wrap in the byte.
            for (int c = 0; c < 4; ++c)
                d[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(acc[c] + 0.5f), 0, 255));
        }
    }
}

}  // namespace halvex::launcher::emoji
