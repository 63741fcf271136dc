#pragma once
// Every picture test starts and ends with the process-wide hooks off.

#include <gtest/gtest.h>

#include "machine/ppu/foreign_presentation.h"
#include "machine/ppu/wide_hooks.h"
#include "ppu_frames.h"
#include "ppu_scene.h"

namespace ppu_test {

class PpuTest : public ::testing::Test {
protected:
    void SetUp() override { reset_globals(); }
    void TearDown() override { reset_globals(); }
    static void reset_globals() {
        gba::foreign_presentation_internal::clear();
        gba::reset_wide_hooks();
    }
};

// Colour of pixel (x, y) of an RGB888 picture `w` wide, as 0xRRGGBB.
inline u32 rgb_at(const std::vector<u8>& f, u32 w, u32 x, u32 y) {
    const std::size_t i = (std::size_t{y} * w + x) * 3;
    return static_cast<u32>(f[i]) << 16 | static_cast<u32>(f[i + 1]) << 8 | f[i + 2];
}
inline u32 rgb_of(u16 c) {
    u8 p[3];
    widen(c, p);
    return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | p[2];
}

}  // namespace ppu_test
