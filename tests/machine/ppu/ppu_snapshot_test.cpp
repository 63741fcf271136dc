// The "PPU0" save-state payload.

#include "common/snapshot.h"
#include "machine/ppu/gba_ppu.h"
#include "ppu_fixture.h"

namespace ppu_test {
namespace {

using gba::GbaPpu;
using halvex::debug::SnapshotReader;
using halvex::debug::SnapshotWriter;

// A machine with recognisable counters and a latched picture whose bytes
// encode their own position.
void prime(GbaPpu& p) {
    // line and vcount must agree, or the payload would be refused on loading. 301 needs two bytes,
    // and the eight bytes of frame_count all differ, so a wrong width or byte order shows up in
    // the payload.
    p.line = 123;
    p.vcount = 123;
    p.dot = 301;
    p.cycle_remainder = 2;
    p.frame_count = 0x0102030405060708ull;
    p.latched = true;
    // i * 7 alone would repeat every 256 bytes; the i / 997 term shifts the pattern as it goes on,
    // so a picture copied from the wrong offset is noticed.
    for (std::size_t i = 0; i < p.latched_frame.size(); ++i)
        p.latched_frame[i] = static_cast<u8>(i * 7 + i / 997);
}

std::vector<u8> payload_of(const GbaPpu& p) {
    SnapshotWriter w;
    p.serialize(w);
    return w.take();
}

TEST_F(PpuTest, SnapshotLayoutAndRoundTrip) {
    GbaPpu a;
    prime(a);
    const std::vector<u8> bytes = payload_of(a);
    // 23 bytes of header and 240 * 160 * 3 = 115200 bytes of picture.
    ASSERT_EQ(bytes.size(), std::size_t{115223});
    // Little-endian fields in order: line, dot (301 = 45 + 1 * 256) and cycle remainder at four
    // bytes each, vcount at two, frame_count at eight, and the latched flag as the last byte.
    const u8 head[23] = {123, 0, 0, 0, 45, 1, 0, 0, 2, 0, 0, 0, 123, 0, 8, 7, 6, 5, 4, 3, 2, 1, 1};
    EXPECT_TRUE(std::equal(head, head + 23, bytes.begin()));
    EXPECT_TRUE(std::equal(bytes.begin() + 23, bytes.end(), a.latched_frame.begin()));

    GbaPpu b;
    // This flag and the background pointer are not in the payload. Both are set beforehand so that
    // the checks below can tell that loading resets them; the address of b merely serves as a
    // non-null value.
    b.affine_ref[0].x_loaded = true;
    gba::foreign_presentation_internal::set_background(reinterpret_cast<const u16*>(&b));
    SnapshotReader r(bytes);
    ASSERT_TRUE(b.deserialize(r));
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(b.line, 123u);
    EXPECT_EQ(b.dot, 301u);
    EXPECT_EQ(b.cycle_remainder, 2u);
    EXPECT_EQ(b.vcount, 123);
    EXPECT_EQ(b.frame_count, 0x0102030405060708ull);
    EXPECT_TRUE(b.latched);
    EXPECT_FALSE(b.affine_ref[0].x_loaded);
    EXPECT_EQ(gba::foreign_presentation_internal::background(), nullptr);
    EXPECT_TRUE(std::equal(bytes.begin() + 23, bytes.end(), b.latched_frame.begin()));
    EXPECT_TRUE(std::equal(bytes.begin() + 23, bytes.end(), b.working_frame.begin()));
}

TEST_F(PpuTest, SnapshotCutsTheNativePictureOutOfAWideFrame) {
    GbaPpu a;
    a.set_view_margins(48, 48, 3, 0);
    prime(a);
    a.latched = false;  // saved all the same
    const std::vector<u8> bytes = payload_of(a);
    ASSERT_EQ(bytes.size(), std::size_t{115223});
    // Byte 22 is the latched flag, the last one of the header.
    EXPECT_EQ(bytes[22], 0);
    const u32 w = a.frame_width();
    for (u32 row : {0u, 77u, 159u}) {
        // The native picture starts three rows down and 48 pixels in, so native row 77 is row 80
        // of the wide frame. In the payload the rows are packed at 240 * 3 = 720 bytes.
        const std::size_t src = ((row + 3) * std::size_t{w} + 48) * 3;
        EXPECT_TRUE(std::equal(bytes.begin() + 23 + row * 720, bytes.begin() + 23 + row * 720 + 720,
                               a.latched_frame.begin() + static_cast<std::ptrdiff_t>(src)))
            << row;
    }

    // Into a machine without margins: both frames take the picture.
    a.latched = true;
    const std::vector<u8> latched_bytes = payload_of(a);
    GbaPpu plain;
    SnapshotReader r1(latched_bytes);
    ASSERT_TRUE(plain.deserialize(r1));
    EXPECT_TRUE(plain.latched);
    EXPECT_TRUE(std::equal(latched_bytes.begin() + 23, latched_bytes.end(), plain.working_frame.begin()));

    // Into a machine with margins: the picture goes to the working frame's
    // native rectangle, the latch is dropped and the pillarbox switched on
    // (off when margin layers are authored).
    for (u32 authored : {0u, 1u}) {
        g_ws_authored_margin_layers = authored;
        // Set to 1 so that the zeros expected after loading prove a reset.
        g_ws_pillarbox_left = g_ws_pillarbox_right = 1;
        GbaPpu wide;
        wide.set_view_margins(10, 20, 5, 6);
        wide.latched = true;
        std::vector<u8> before = wide.latched_frame;
        SnapshotReader r2(latched_bytes);
        ASSERT_TRUE(wide.deserialize(r2));
        EXPECT_FALSE(wide.latched);
        EXPECT_EQ(wide.latched_frame, before);
        const std::size_t stride = std::size_t{wide.frame_width()} * 3;
        // Payload row 100 must land in row 105 of the wide frame, 10 pixels or 30 bytes from its
        // left edge.
        EXPECT_TRUE(
            std::equal(latched_bytes.begin() + 23 + 100 * 720, latched_bytes.begin() + 23 + 101 * 720,
                       wide.working_frame.begin() + static_cast<std::ptrdiff_t>((100 + 5) * stride + 30)));
        // Byte 27 starts column 9, the last margin pixel before the native rectangle.
        EXPECT_EQ(wide.working_frame[(100 + 5) * stride + 27], 0);  // margin untouched
        EXPECT_EQ(g_ws_pillarbox, authored ? 0u : 1u);
        EXPECT_EQ(g_ws_pillarbox_left, 0u);
        EXPECT_EQ(g_ws_pillarbox_right, 0u);
    }
}

// Payloads that would leave the machine unable to reach VBlank, or that are
// cut short, are refused whole: the reader is marked failed and nothing of the
// running state changes.
TEST_F(PpuTest, SnapshotRefusesImpossibleOrShortPayloads) {
    GbaPpu source;
    prime(source);
    const std::vector<u8> good = payload_of(source);
    // Returns a copy of the good payload with `width` bytes at `off` replaced by `value` in
    // little-endian order, so each case built with it breaks one field.
    auto patched = [&](std::size_t off, u32 value, u32 width) {
        std::vector<u8> b = good;
        for (u32 k = 0; k < width; ++k) b[off + k] = static_cast<u8>(value >> (8 * k));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<u8> bytes;
    };
    std::vector<Case> cases = {
        {"line 228", patched(0, 228, 4)},
        {"dot 308", patched(4, 308, 4)},
        {"remainder 4", patched(8, 4, 4)},
        {"vcount differs from line", patched(12, 122, 2)},
        {"ten bytes", std::vector<u8>(good.begin(), good.begin() + 10)},
        {"picture one byte short", std::vector<u8>(good.begin(), good.end() - 1)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GbaPpu p;
        // These values differ from the 123 and 301 in the payload, and the 0x42 fill differs from
        // its picture at byte 500, so a partial load can't go unnoticed.
        p.line = p.vcount = 7;
        p.dot = 9;
        p.latched = true;
        std::fill(p.latched_frame.begin(), p.latched_frame.end(), 0x42);
        const u16 sentinel = 0;
        gba::foreign_presentation_internal::set_background(&sentinel);
        SnapshotReader r(c.bytes);
        EXPECT_FALSE(p.deserialize(r));
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(p.line, 7u);
        EXPECT_EQ(p.dot, 9u);
        EXPECT_TRUE(p.latched);
        EXPECT_EQ(p.latched_frame[500], 0x42);
        EXPECT_EQ(gba::foreign_presentation_internal::background(), &sentinel);
        // The pointer refers to a local of this loop pass and has to be dropped before that local
        // goes out of scope.
        gba::foreign_presentation_internal::clear();
    }
}

}  // namespace
}  // namespace ppu_test
