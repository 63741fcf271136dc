// The benchmark's scenes, rendered so that a person can look at them, with
// hashes of frames that were checked by eye (typical: four scrolled layers
// under WIN0 with BG1 blended inside it and 64 sprites; worst: two affine
// layers under a crowd of rotated round sprites).

#include "ppu_fixture.h"

namespace ppu_test {
namespace {

std::vector<u8> render_lines(const Scene& s) {
    gba::GbaPpu ppu;
    for (u32 y = 0; y < 160; ++y)
        ppu.render_scanline(y, s.dispcnt, s.io.data(), s.vram.data(), s.oam.data(), s.pal.data());
    return std::vector<u8>(ppu.working_frame.begin(), ppu.working_frame.begin() + gba::kNativeFrameBytes);
}

TEST_F(PpuTest, BenchmarkScenesLookAsChecked) {
    Scene typical, worst;
    build_typical_mode0_scene(typical);
    build_worst_mode2_scene(worst);
    const std::vector<u8> a = render_lines(typical), b = render_lines(worst);
    write_png("bench_typical_mode0", a, 240, 160);
    write_png("bench_worst_mode2", b, 240, 160);
    // The line-by-line path and the whole-frame path agree when no register
    // changes during the frame.
    EXPECT_EQ(a, typical.render());
    EXPECT_EQ(b, worst.render());
    EXPECT_EQ(fnv1a(a), 0x194974FEu) << std::hex << fnv1a(a);
    EXPECT_EQ(fnv1a(b), 0x94CEE689u) << std::hex << fnv1a(b);
}

}  // namespace
}  // namespace ppu_test
