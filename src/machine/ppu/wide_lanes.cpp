/*
 * Decides whether the AVX2 kernels may run, from a processor check made on the first call and a
 * switch read on every call.
 */
#include "machine/ppu/wide_lanes.h"

#include <atomic>

#include "machine/ppu/compose_kernel.h"
#include "machine/ppu/scanline.h"

namespace gba {
namespace {

std::atomic<bool> s_narrow{false};

}  // namespace

bool use_wide_lanes() {
    static const bool available = kernels_avx2::available();
    return available && !s_narrow.load(std::memory_order_relaxed);
}

void set_narrow_lanes(bool narrow) {
    s_narrow.store(narrow, std::memory_order_relaxed);
}

}  // namespace gba
