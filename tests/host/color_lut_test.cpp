/*
 * Checks the colour table that turns 15-bit guest colours into RGB bytes for a chosen kind of
 * screen. The helpers build a table from a screen kind, a darkness and a target gamut, then read
 * single entries or compare whole tables. The tests go from name lookup through fixed entries and
 * the effect of the settings to mapping pixel rows, where each pixel's bytes are reduced to a
 * table index. The raw kind has no table and is tested as a plain copy.
 */
#include "host/color_lut.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

using halvex::runtime::ColorLut;
using halvex::runtime::ColorSettings;
using halvex::runtime::screen_kind_from_name;
using halvex::runtime::ScreenKind;

namespace {

// The default darkness is negative, which selects the panel's own value instead of being clamped
// to 0; target 0 is sRGB and 1 is Display P3.
ColorLut make(ScreenKind kind, double darkness = -1.0, int target = 0) {
    ColorSettings s;
    s.kind = static_cast<int>(kind);
    s.darkness = darkness;
    s.target = target;
    return ColorLut(s);
}

// Not for the raw kind, whose entry pointer is null.
std::array<int, 3> at(const ColorLut& lut, std::uint16_t index) {
    const std::uint8_t* e = lut.entry(index);
    return {e[0], e[1], e[2]};
}

// Compares every entry at once by reading kTableBytes from entry 0, so both tables must exist and
// be contiguous.
bool same_table(const ColorLut& a, const ColorLut& b) {
    return std::memcmp(a.entry(0), b.entry(0), ColorLut::kTableBytes) == 0;
}

}  // namespace

TEST(ColorLut, NamesMatchExactly) {
    const std::pair<const char*, ScreenKind> good[] = {{"raw", ScreenKind::raw},
                                                       {"unlit", ScreenKind::unlit},
                                                       {"frontlit", ScreenKind::frontlit},
                                                       {"backlit", ScreenKind::backlit},
                                                       {"classic", ScreenKind::classic}};
    for (const auto& [name, kind] : good) {
        ScreenKind k = ScreenKind::backlit;
        EXPECT_TRUE(screen_kind_from_name(name, k)) << name;
        EXPECT_EQ(k, kind) << name;
    }
    // Matching ignores neither case nor surrounding whitespace. The output starts at a known value
    // to show that a failed lookup leaves it alone.
    for (const char* bad : {"Raw", "RAW", "unlit ", "", "back lit", "classic\n"}) {
        ScreenKind k = ScreenKind::frontlit;
        EXPECT_FALSE(screen_kind_from_name(bad, k)) << '"' << bad << '"';
        EXPECT_EQ(k, ScreenKind::frontlit);
    }
}

TEST(ColorLut, GoldenEntries) {
    struct Case {
        ScreenKind kind;
        std::uint16_t index;
        std::array<int, 3> rgb;
    };
    // Red sits in the low five bits, so 0x001F is full red and 0x7FFF is white. Black is lifted
    // furthest on the unlit panel, to 66.
    const Case cases[] = {
        {ScreenKind::classic, 0x0000, {0, 0, 0}},      {ScreenKind::classic, 0x7FFF, {252, 238, 242}},
        {ScreenKind::classic, 0x001F, {232, 53, 111}}, {ScreenKind::unlit, 0x0000, {66, 66, 66}},
        {ScreenKind::unlit, 0x7FFF, {245, 245, 245}},  {ScreenKind::frontlit, 0x0000, {48, 48, 48}},
        {ScreenKind::backlit, 0x0000, {7, 7, 7}},      {ScreenKind::backlit, 0x7FFF, {248, 248, 248}},
    };
    for (const Case& c : cases) {
        const ColorLut lut = make(c.kind);
        EXPECT_FALSE(lut.identity());
        EXPECT_EQ(at(lut, c.index), c.rgb) << "kind " << static_cast<int>(c.kind) << " index " << c.index;
    }
    EXPECT_TRUE(make(ScreenKind::raw).identity());
    EXPECT_EQ(make(ScreenKind::raw).entry(5), nullptr);
}

TEST(ColorLut, DarknessIsClampedAndOnlyReflectivePanelsUseIt) {
    EXPECT_TRUE(same_table(make(ScreenKind::unlit, 5.0), make(ScreenKind::unlit, 1.0)));
    // Any negative darkness gives the default, 0.7 for unlit and 0.15 for frontlit below, while
    // values above 1 are cut to 1.
    EXPECT_TRUE(same_table(make(ScreenKind::unlit, -3.0), make(ScreenKind::unlit, 0.7)));
    EXPECT_TRUE(same_table(make(ScreenKind::frontlit, -1.0), make(ScreenKind::frontlit, 0.15)));
    EXPECT_FALSE(same_table(make(ScreenKind::unlit, 0.0), make(ScreenKind::unlit, 1.0)));
    EXPECT_TRUE(same_table(make(ScreenKind::backlit, 0.0), make(ScreenKind::backlit, 1.0)));
    EXPECT_TRUE(same_table(make(ScreenKind::classic, 0.0), make(ScreenKind::classic, 1.0)));
    // Display P3 is a wider gamut: saturated red needs less of the red primary than on sRGB.
    EXPECT_FALSE(same_table(make(ScreenKind::backlit, -1, 1), make(ScreenKind::backlit, -1, 0)));
    EXPECT_LT(at(make(ScreenKind::backlit, -1, 1), 0x001F)[0],
              at(make(ScreenKind::backlit, -1, 0), 0x001F)[0]);
}

TEST(ColorLut, MappingUsesTopFiveBitsAndWorksInPlace) {
    const ColorLut lut = make(ScreenKind::classic);
    std::vector<std::uint8_t> src = {7, 7, 7, 0, 0, 0, 255, 0, 0, 0x48, 0x90, 0xD8, 248, 255, 252};
    std::vector<std::uint8_t> out(src.size(), 0xEE);
    lut.map_rgb888(src.data(), out.data(), 5, 1);
    // 7 >> 3 is 0, so the first pixel shares black's entry.
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 3),
              std::vector<std::uint8_t>(out.begin() + 3, out.begin() + 6));
    EXPECT_EQ(out[6], 232);
    // The shifts give 9, 18 and 27, so the index is 9 + 576 + 27648 = 0x6E49.
    const std::uint8_t* mid = lut.entry((0x48 >> 3) | (0x90 >> 3) << 5 | (0xD8 >> 3) << 10);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 9, out.begin() + 12),
              std::vector<std::uint8_t>(mid, mid + 3));
    EXPECT_EQ(out[12], 252);  // (248, 255, 252) -> white
    std::vector<std::uint8_t> in_place = src;
    lut.map_rgb888(in_place.data(), in_place.data(), 5, 1);
    EXPECT_EQ(in_place, out);
    // Empty sizes touch nothing.
    std::vector<std::uint8_t> untouched(6, 0xEE);
    // A zero width or negative height must write nothing; the 0xEE filler would expose a stray
    // write.
    lut.map_rgb888(src.data(), untouched.data(), 0, 2);
    lut.map_rgb888(src.data(), untouched.data(), 2, -1);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(6, 0xEE));
}

TEST(ColorLut, RawCopiesUnchanged) {
    const ColorLut raw = make(ScreenKind::raw);
    std::vector<std::uint8_t> src = {1, 2, 3, 4, 5, 6};
    std::vector<std::uint8_t> dst(6, 0);
    raw.map_rgb888(src.data(), dst.data(), 2, 1);
    EXPECT_EQ(dst, src);
    raw.map_rgb888(src.data(), src.data(), 2, 1);
    EXPECT_EQ(src, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    // Overlapping buffers copy as if through a temporary.
    std::vector<std::uint8_t> buf = {1, 2, 3, 4, 5, 6, 0, 0, 0};
    // The destination starts one pixel into the source. A forward byte-by-byte copy would
    // overwrite 4, 5, 6 before reading them and end in 1, 2, 3 again.
    raw.map_rgb888(buf.data(), buf.data() + 3, 2, 1);
    EXPECT_EQ(buf, (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6}));
}
