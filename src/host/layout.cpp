/*
 * Computes where the game picture goes in the drawable under several scaling policies. The layout
 * functions return a centred rectangle, or an unfilled one for empty sizes; anchor_to_top may then
 * move it, and sharp_prescale_factor reads its size and integer_scale.
 */
#include "host/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace halvex::host_detail {

namespace {
// Returns the common whole-number scale of both axes, or 0 when there is none.
int exact_scale(int w, int h, int view_w, int view_h) {
    if (view_w <= 0 || view_h <= 0 || w % view_w != 0 || h % view_h != 0) return 0;
    return w / view_w == h / view_h ? w / view_w : 0;
}
}  // namespace

GameRect layout_native(int dw, int dh, int vw, int vh) {
    GameRect r;
    if (dw < 1 || dh < 1 || vw < 1 || vh < 1) return r;
    const float view_aspect = static_cast<float>(vw) / static_cast<float>(vh);
    const float drawable_aspect = static_cast<float>(dw) / static_cast<float>(dh);
    // Nearly equal aspects fill the drawable, so float rounding cannot leave a thin bar.
    if (std::fabs(view_aspect - drawable_aspect) < 0.0001f) {
        r.w = dw;
        r.h = dh;
    } else if (drawable_aspect < view_aspect) {
        r.w = dw;
        r.h = static_cast<int>(
            std::floor(static_cast<float>(dw) / static_cast<float>(vw) * static_cast<float>(vh)));
        r.y = (dh - r.h) / 2;
    } else {
        r.h = dh;
        r.w = static_cast<int>(
            std::floor(static_cast<float>(dh) / static_cast<float>(vh) * static_cast<float>(vw)));
        r.x = (dw - r.w) / 2;
    }
    return r;
}

GameRect layout_adaptive(int dw, int dh, int vw, int vh) {
    GameRect r;
    if (dw <= 0 || dh <= 0 || vw <= 0 || vh <= 0) return r;
    const std::int64_t DW = dw, DH = dh, VW = vw, VH = vh;
    // Cross-multiplied in 64 bits to compare aspects exactly. For 1280x720 and a 240x160 view, the
    // width is (172800 + 80) / 160 = 1080 and x is 100.
    if (DW * VH > DH * VW) {
        r.h = dh;
        r.w = static_cast<int>(std::max<std::int64_t>(1, (DH * VW + VH / 2) / VH));
        r.x = (dw - r.w) / 2;
    } else {
        r.w = dw;
        r.h = static_cast<int>(std::max<std::int64_t>(1, (DW * VH + VW / 2) / VW));
        r.y = (dh - r.h) / 2;
    }
    r.integer_scale = exact_scale(r.w, r.h, vw, vh);
    return r;
}

GameRect layout_aspect_step(int dw, int dh, int vw, int vh) {
    GameRect r;
    if (dw <= 0 || dh <= 0 || vw <= 0 || vh <= 0) return r;
    const int g = std::gcd(vw, vh);
    const int unit_w = vw / g, unit_h = vh / g;
    const int k = std::min(dw / unit_w, dh / unit_h);
    if (k < 1) return r;
    r.w = k * unit_w;
    r.h = k * unit_h;
    r.x = (dw - r.w) / 2;
    r.y = (dh - r.h) / 2;
    // The size grows in steps of the reduced aspect, 3x2 for 240x160, where g is 80. At 800x480 k
    // is 240, giving 720x480 and scale 3.
    r.integer_scale = k % g == 0 ? k / g : 0;
    return r;
}

GameRect anchor_to_top(GameRect rect, int dw, int dh, int top_inset) {
    // Portrait only; the minimum keeps the bottom edge on screen.
    if (dw < dh && rect.h > 0 && rect.h < dh) rect.y = std::min(top_inset, dh - rect.h);
    return rect;
}

int sharp_prescale_factor(const GameRect& rect, int vw, int vh) {
    if (rect.integer_scale != 0 || vw <= 0 || vh <= 0) return 0;
    // The smaller axis decides: 1080x720 from 240x160 gives 4.
    const int f = std::min(rect.w / vw, rect.h / vh);
    return f >= 2 ? f : 0;
}

}  // namespace halvex::host_detail
