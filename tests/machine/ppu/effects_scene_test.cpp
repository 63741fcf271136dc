// The effects cartridge (tests/fixtures/effects) on the interpreter with the
// test BIOS: a scene in which every line changes every frame, in its text
// build (four scrolled text layers) and its affine build (two turned and
// zoomed layers), with 80 moving objects, two windows, the object window,
// alpha blending and a fade rewritten at every line. Its frames as the
// machine drew them must match stored CRC-32s (the picture is written to
// the picture folder when one does not), match the same lines replayed into
// a fresh picture processor as drawn and with every line drawn, and match a
// straightforward reference renderer row by row; and no row may show what
// it showed the frame before, or the scene would not be what it is for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/crc32.h"
#include "machine/ppu/scanline.h"
#include "ppu_frames.h"
#include "reference_renderer.h"
#include "support/recorded_lines.h"

namespace {

using gba::u16;
using gba::u32;
using gba::u8;

#if HALVEX_EFFECTS_AVAILABLE

// Frames 8 to 103 of a run: the cartridge has set its picture up and shows
// it from its second frame on.
constexpr gba::u64 kFirstFrame = 8;
constexpr gba::u64 kFrames = 96;

struct Golden {
    std::size_t frame;  // index into the recording
    u32 crc;            // of the 240 x 160 RGB888 picture
};

struct EffectsCase {
    const char* name;
    const char* rom;
    Golden golden[4];
};

void PrintTo(const EffectsCase& c, std::ostream* os) {
    *os << c.name;
}

const machine_test::RecordedLines& recording(const EffectsCase& c) {
    static machine_test::RecordedLines text, affine;
    static bool text_made = false, affine_made = false;
    const bool is_text = std::string(c.name) == "text";
    machine_test::RecordedLines& rec = is_text ? text : affine;
    bool& made = is_text ? text_made : affine_made;
    if (!made) {
        rec = machine_test::record_lines(c.rom, HALVEX_EFFECTS_BIOS, kFirstFrame, kFrames,
                                         [](gba::u64) { return u16{0x03FF}; });
        made = true;
    }
    return rec;
}

std::vector<u8> native_picture(const gba::GbaPpu& ppu) {
    return {ppu.working_frame.begin(), ppu.working_frame.begin() + gba::kNativeFrameBytes};
}

class EffectsScene : public ::testing::TestWithParam<EffectsCase> {};

TEST_P(EffectsScene, FramesMatchTheStoredPicturesAndEveryWayOfDrawingThem) {
    const EffectsCase& c = GetParam();
    const machine_test::RecordedLines& rec = recording(c);
    ASSERT_EQ(rec.error, "");
    ASSERT_EQ(rec.frames(), kFrames);
    gba::GbaPpu as_drawn, every_line;
    std::vector<u8> before;
    for (std::size_t f = 0; f < rec.frames(); ++f) {
        rec.replay_frame(as_drawn, f);
        rec.replay_frame(every_line, f, true);
        const std::vector<u8> picture = native_picture(every_line);
        const u32 crc = halvex::common::crc32(picture.data(), picture.size());
        EXPECT_EQ(crc, rec.frame_crcs[f]) << "frame " << f << " drawn again differs from the machine's";
        EXPECT_EQ(halvex::common::crc32(as_drawn.working_frame.data(), gba::kNativeFrameBytes), crc)
            << "frame " << f << " as drawn differs from every line drawn";
        for (const Golden& g : c.golden) {
            if (g.frame != f) continue;
            if (crc != g.crc) {
                const std::string png =
                    ppu_test::write_png("effects_" + std::string(c.name) + "_" + std::to_string(f), picture,
                                        gba::kScreenWidth, gba::kScreenHeight);
                ADD_FAILURE() << "frame " << f << ": crc 0x" << std::hex << crc << ", stored 0x" << g.crc
                              << "; the picture is in " << png;
            }
        }
        if (f > 0) {
            u32 repeated = 0;
            for (u32 y = 0; y < gba::kScreenHeight; ++y)
                if (std::equal(picture.begin() + y * gba::kNativeRowBytes,
                               picture.begin() + (y + 1) * gba::kNativeRowBytes,
                               before.begin() + y * gba::kNativeRowBytes))
                    ++repeated;
            EXPECT_EQ(repeated, 0u) << "frame " << f << " repeats rows of the frame before";
        }
        before = picture;
    }
}

// The baseline vector lanes draw the same frames as the widest the processor
// has.
TEST_P(EffectsScene, BaselineLanesDrawTheSameFrames) {
    const machine_test::RecordedLines& rec = recording(GetParam());
    ASSERT_EQ(rec.error, "");
    struct BaselineLanes {
        BaselineLanes() { gba::set_narrow_lanes(true); }
        ~BaselineLanes() { gba::set_narrow_lanes(false); }
    } baseline;
    gba::GbaPpu ppu;
    for (std::size_t f = 0; f < rec.frames(); f += 4) {
        rec.replay_frame(ppu, f, true);
        EXPECT_EQ(halvex::common::crc32(ppu.working_frame.data(), gba::kNativeFrameBytes), rec.frame_crcs[f])
            << "frame " << f;
    }
}

// Every eighth frame against the reference, row by row.
TEST_P(EffectsScene, RowsMatchTheReferenceRenderer) {
    const machine_test::RecordedLines& rec = recording(GetParam());
    ASSERT_EQ(rec.error, "");
    gba::GbaPpu ppu;
    for (std::size_t f = 0; f < rec.frames(); f += 8) {
        rec.replay_frame(ppu, f, true);
        ppu_test::ReferencePoints points;
        for (u32 y = 0; y < gba::kScreenHeight; ++y) {
            const machine_test::RecordedLine& l = rec.lines[f * gba::kScreenHeight + y];
            for (u32 k = 0; k < 4; ++k)
                if ((l.rewrites >> k) & 1) points.rewritten(2 + k / 2, (k & 1) != 0);
            std::vector<u8> io(gba::kIoSize);  // the whole block, of which the line keeps the display part
            std::copy(l.io.begin(), l.io.end(), io.begin());
            const std::vector<u8> regs = points.prepare(y, io.data());
            const std::vector<u8> want = ppu_test::reference_row(
                static_cast<gba::i32>(y), l.dispcnt, regs.data(), rec.vrams[l.vram].data(),
                rec.oams[l.oam].data(), rec.pals[l.pal].data());
            const auto row = ppu.working_frame.begin() + y * gba::kNativeRowBytes;
            std::size_t x = 0;
            while (x < gba::kScreenWidth && std::equal(row + 3 * x, row + 3 * x + 3, want.begin() + 3 * x))
                ++x;
            ASSERT_EQ(x, gba::kScreenWidth)
                << "frame " << f << " line " << y << ": first difference at column " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Builds, EffectsScene,
    ::testing::Values(EffectsCase{"text",
                                  HALVEX_EFFECTS_TEXT_ROM,
                                  {{0, 0x460d065c}, {31, 0xc9f2ed03}, {62, 0x84a633af}, {95, 0xc56e503a}}},
                      EffectsCase{"affine",
                                  HALVEX_EFFECTS_AFFINE_ROM,
                                  {{0, 0xc0b89672}, {31, 0x519b34b6}, {62, 0x93e930c9}, {95, 0x3235dca1}}}),
    [](const ::testing::TestParamInfo<EffectsCase>& info) { return std::string(info.param.name); });

#else

TEST(EffectsScene, FramesMatchTheStoredPicturesAndEveryWayOfDrawingThem) {
    GTEST_SKIP() << HALVEX_EFFECTS_MISSING;
}

#endif

}  // namespace
