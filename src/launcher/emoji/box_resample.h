#pragma once
// Area-average scaling of premultiplied 4-channel pixels.

#include <cstdint>

namespace halvex::launcher::emoji {

// Scales src (sw x sh) by `scale` into dst (dw x dh). Destination pixel
// (x, y) is the mean of the source area [x, x + 1) / scale by
// [y, y + 1) / scale, each source pixel weighted by its covered fraction;
// area outside the source counts as transparent. Channels must be
// premultiplied by alpha so colour and coverage average together.
void box_resample_premultiplied(const std::uint8_t* src, int sw, int sh, std::uint8_t* dst, int dw, int dh,
                                double scale);

}  // namespace halvex::launcher::emoji
