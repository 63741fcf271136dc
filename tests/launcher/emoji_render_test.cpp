/*
 * Exercises emoji drawing from UTF-8 text to RGBA pixels, along with the font back end and flag
 * sheet behind it and two pixel helpers. The back end and the sheet are shared state, so the
 * fixture resets both around each of its tests. Tests that need real glyphs are skipped when no
 * colour emoji font is found, while the failure, argument and pixel tests run without one.
 */
#include "launcher/emoji/emoji_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "launcher/emoji/box_resample.h"
#include "launcher/emoji/font_lookup.h"
#include "launcher/emoji/freetype_backend.h"
#include "launcher/flags/flag_sheet.h"
#include "support/scratch_dir.h"
#include "support/test_sheet.h"
#include "support/utf8.h"

namespace {

using halvex::launcher::emoji::reset_emoji_backend;
using halvex::testing::utf8;

const std::string kGrinning = utf8({0x1F600});

// A bitmap that frees itself, for the tests' convenience.
struct Picture {
    // Starts zeroed, so the destructor has a null pixel pointer to pass on if a test stops before
    // anything was drawn.
    EmojiBitmap bmp{};
    ~Picture() { vantry_emoji_free(&bmp); }
};

// Pixels that are clearly coloured: visible and far from any grey.
int coloured_pixels(const EmojiBitmap& b) {
    int n = 0;
    for (int i = 0; i < b.width * b.height; ++i) {
        const unsigned char* p = b.pixels + i * 4;
        const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
        // A grey has equal channels and a spread of 0. An opaque (250, 200, 60) has a spread of
        // 190 and counts.
        if (p[3] > 128 && hi - lo > 64) ++n;
    }
    return n;
}

int visible_pixels(const EmojiBitmap& b) {
    int n = 0;
    for (int i = 0; i < b.width * b.height; ++i) n += b.pixels[i * 4 + 3] > 128;
    return n;
}

class EmojiRender : public ::testing::Test {
protected:
    void SetUp() override {
        // Null means the font is looked up in the usual way, unlike an empty path, which leaves
        // the back end without a font.
        reset_emoji_backend(nullptr);
        halvex::launcher::flags::unload_sheet();
    }
    void TearDown() override {
        reset_emoji_backend(nullptr);
        halvex::launcher::flags::unload_sheet();
    }
};

// The tests that draw need the colour emoji font that scripts/setup.sh installs.
class EmojiRenderWithFont : public EmojiRender {
protected:
    void SetUp() override {
        EmojiRender::SetUp();
        // The base SetUp has to run first so that the back end is reset even for a skipped test.
        // Skipping here keeps the test body from running.
        if (halvex::launcher::emoji::find_colour_emoji_font().empty())
            GTEST_SKIP() << "no colour emoji font known to fontconfig (fonts-noto-color-emoji)";
    }
};

TEST_F(EmojiRenderWithFont, DrawsAColourFaceAtTheRequestedHeight) {
    EXPECT_STREQ(vantry_emoji_backend_name(), "freetype");
    EXPECT_EQ(vantry_emoji_backend_available(), 1);
    EXPECT_STREQ(vantry_emoji_freetype_name(), "freetype");

    Picture face;
    ASSERT_EQ(vantry_emoji_render(kGrinning.data(), kGrinning.size(), 16, &face.bmp), 1);
    EXPECT_EQ(face.bmp.height, 16);
    EXPECT_GE(face.bmp.width, 12);
    EXPECT_LE(face.bmp.width, 24);
    EXPECT_GT(coloured_pixels(face.bmp), 40) << "a grey or empty picture is no colour emoji";
}

TEST_F(EmojiRenderWithFont, SequencesBecomeOneGlyph) {
    Picture single;
    // The width of one plain face is the yardstick: a sequence that fell apart into its pieces
    // would come out about two or more times as wide.
    ASSERT_EQ(vantry_emoji_render(kGrinning.data(), kGrinning.size(), 32, &single.bmp), 1);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"family", utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466})},
        {"keycap", utf8({'#', 0xFE0F, 0x20E3})},
        {"skin tone", utf8({0x1F44D, 0x1F3FD})},
        {"England", utf8({0x1F3F4, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067, 0xE007F})},
        {"flag pair without a sheet", utf8({0x1F1FA, 0x1F1F8})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture pic;
        ASSERT_EQ(vantry_emoji_render(c.text.data(), c.text.size(), 32, &pic.bmp), 1);
        EXPECT_EQ(pic.bmp.height, 32);
        EXPECT_LT(pic.bmp.width, 2 * single.bmp.width);
        // The extra pixel allows for rounding when the glyph is scaled.
        EXPECT_LE(pic.bmp.width, single.bmp.width + 1);
        // The family is drawn in greys by some fonts; it must still be drawn.
        EXPECT_GT(visible_pixels(pic.bmp), 32 * 32 / 4);
    }
    // Two emoji without a joiner stay two glyphs.
    const std::string two = kGrinning + kGrinning;
    Picture pair;
    ASSERT_EQ(vantry_emoji_render(two.data(), two.size(), 32, &pair.bmp), 1);
    EXPECT_GE(pair.bmp.width, 2 * single.bmp.width - 1);
}

TEST_F(EmojiRenderWithFont, FailuresZeroTheRecord) {
    // Non-zero fields make the clearing visible. The pointer is not a real allocation, so the
    // tests hold it in a plain EmojiBitmap, not in a Picture that would free it.
    const EmojiBitmap sentinel{5, 5, reinterpret_cast<unsigned char*>(0x1)};
    std::string run;
    // At 16 pixels high a face is at least 12 wide, so a hundred of them come to roughly 1200
    // pixels or more, past the 1024 limit.
    for (int i = 0; i < 100; ++i) run += kGrinning;
    const struct {
        const char* what;
        std::string text;
        int px;
    } cases[] = {
        {"a letter the font lacks", "x", 16},
        {"taller than 1024 pixels", kGrinning, 1025},
        {"wider than 1024 pixels", run, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmojiBitmap out = sentinel;
        EXPECT_EQ(vantry_emoji_render(c.text.data(), c.text.size(), c.px, &out), 0);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 0);
        EXPECT_EQ(out.pixels, nullptr);
    }
}

TEST_F(EmojiRenderWithFont, FlagPairsTheSheetHoldsComeFromTheSheet) {
    halvex::testing::ScratchDir dir("emoji");
    // The grid is 26 x 26, one column and one row for each letter: 260 / 26 is 10 and 130 / 26 is
    // 5.
    halvex::testing::TestSheet sheet(260, 130);  // cells of 10 x 5: 32 x 16 at 16 pixels
    // A single flat colour survives scaling unchanged, so the first pixel can be compared exactly.
    sheet.paint('U', 'S', [](int, int) { return halvex::testing::Rgba{10, 20, 30, 255}; });
    ASSERT_TRUE(sheet.save_png(dir.file("flags.png")));
    ASSERT_EQ(vantry_emoji_flags_load(dir.file("flags.png").c_str()), 1);

    const std::string us = utf8({0x1F1FA, 0x1F1F8}), gb = utf8({0x1F1EC, 0x1F1E7});
    Picture from_sheet, from_font;
    ASSERT_EQ(vantry_emoji_render(us.data(), us.size(), 16, &from_sheet.bmp), 1);
    EXPECT_EQ(from_sheet.bmp.width, 32);
    EXPECT_EQ(from_sheet.bmp.height, 16);
    EXPECT_EQ((std::array<int, 4>{from_sheet.bmp.pixels[0], from_sheet.bmp.pixels[1],
                                  from_sheet.bmp.pixels[2], from_sheet.bmp.pixels[3]}),
              (std::array<int, 4>{10, 20, 30, 255}));
    // The sheet has no GB flag: the font draws it.
    ASSERT_EQ(vantry_emoji_render(gb.data(), gb.size(), 16, &from_font.bmp), 1);
    // A sheet flag would be exactly 32 wide here, so another width shows that the font drew this
    // one.
    EXPECT_NE(from_font.bmp.width, 32);
}

TEST_F(EmojiRender, WithoutAFontTheBackEndIsNoneAndDrawsNothing) {
    halvex::testing::ScratchDir dir("emoji");
    halvex::testing::write_text(dir.file("not-a-font.ttf"), std::string(4096, '\x5A'));
    // Three ways to have no usable font: a path that doesn't exist, a file that isn't a font, and
    // an empty path.
    for (const std::string& font : {dir.file("missing.ttf"), dir.file("not-a-font.ttf"), std::string()}) {
        SCOPED_TRACE(font);
        reset_emoji_backend(font.c_str());
        EXPECT_STREQ(vantry_emoji_backend_name(), "none");
        EXPECT_EQ(vantry_emoji_backend_available(), 0);
        EXPECT_STREQ(vantry_emoji_freetype_name(), "none");
        EmojiBitmap out{3, 3, reinterpret_cast<unsigned char*>(0x1)};
        // The text and size are valid, so this counts as a failed drawing and clears the record,
        // where bad arguments would leave it alone.
        EXPECT_EQ(vantry_emoji_render(kGrinning.data(), kGrinning.size(), 16, &out), 0);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.pixels, nullptr);
        // The set-up failure sticks: asking again draws nothing either.
        EXPECT_EQ(vantry_emoji_render_freetype(kGrinning.data(), kGrinning.size(), 16, &out), 0);
        EXPECT_STREQ(vantry_emoji_backend_name(), "none");
    }
}

TEST_F(EmojiRender, BadArgumentsLeaveTheOutputUntouched) {
    reset_emoji_backend("");  // no font needed: arguments are checked first
    const EmojiBitmap sentinel{9, 9, reinterpret_cast<unsigned char*>(0x1)};
    const char* text = kGrinning.c_str();
    const struct {
        const char* text;
        std::size_t len;
        int px;
    } cases[] = {{nullptr, 4, 16}, {text, 0, 16}, {text, 4, 0}, {text, 4, -1}};
    for (const auto& c : cases) {
        // Starts afresh for each case. Unlike a drawing that fails, a rejected argument must not
        // clear the record.
        EmojiBitmap out = sentinel;
        EXPECT_EQ(vantry_emoji_render(c.text, c.len, c.px, &out), 0);
        EXPECT_EQ(vantry_emoji_render_freetype(c.text, c.len, c.px, &out), 0);
        EXPECT_EQ(out.width, 9);
        EXPECT_EQ(out.pixels, sentinel.pixels);
    }
    EXPECT_EQ(vantry_emoji_render(text, 4, 16, nullptr), 0);
    // Must return quietly, as there is no record to free or clear.
    vantry_emoji_free(nullptr);
}

TEST(EmojiPixels, PremultipliedBgraBecomesStraightRgba) {
    // {B, G, R, A} in, {R, G, B, A} out.
    std::array<unsigned char, 16> px = {64, 32, 16, 128, 1, 2, 3, 0, 10, 20, 30, 255, 200, 0, 0, 100};
    // Each colour becomes value * 255 / alpha, rounded down: 64 at alpha 128 gives 127. At alpha 0
    // there is nothing to divide by, so the bytes are only reordered. In the last pixel 200 at
    // alpha 100 would give 510 and is held at 255.
    halvex::launcher::emoji::premultiplied_bgra_to_straight_rgba(px.data(), 4);
    const std::array<unsigned char, 16> expected = {31, 63, 127, 128, 3, 2, 1,   0,
                                                    30, 20, 10,  255, 0, 0, 255, 100};
    EXPECT_EQ(px, expected);
}

TEST(EmojiPixels, BoxResampleAveragesCoveredArea) {
    // 3 x 2 source of opaque white, scaled by a half: the second column's
    // footprint is half outside the source, so it is half covered.
    std::array<std::uint8_t, 24> src;
    src.fill(255);
    std::array<std::uint8_t, 8> dst{};
    // At a scale of 0.5 each output pixel covers 2 x 2 source pixels. The second covers columns 2
    // and 3 but only column 2 exists, so its alpha is 255 * 2 / 4 = 127.5, rounded to 128.
    halvex::launcher::emoji::box_resample_premultiplied(src.data(), 3, 2, dst.data(), 2, 1, 0.5);
    EXPECT_EQ((std::array<int, 2>{dst[3], dst[7]}), (std::array<int, 2>{255, 128}));
}

}  // namespace
