/*
 * Copies working-frame rows into the latched picture, singly before a redraw or all remaining ones
 * in runs, while pending_ counts those left.
 */
#include "machine/ppu/latched_frame.h"

#include <cstring>

namespace gba {

void LatchedFrame::take_row(u32 row) const {
    std::memcpy(bytes_.data() + row * row_bytes_, source_ + row * row_bytes_, row_bytes_);
    taken_.set(row);
    --pending_;
}

void LatchedFrame::take_rest() const {
    // Runs of rows not taken yet, each in one copy.
    u32 row = 0;
    while (pending_ != 0 && row < rows_) {
        if (taken_[row]) {
            ++row;
            continue;
        }
        u32 end = row;
        while (end < rows_ && !taken_[end]) ++end;
        std::memcpy(bytes_.data() + row * row_bytes_, source_ + row * row_bytes_, (end - row) * row_bytes_);
        pending_ -= end - row;
        row = end;
    }
    // The taken_ bits stay unset here; callers test pending_ first, so zero ends the latch.
    pending_ = 0;
}

}  // namespace gba
