/*
 * Tests how a flag sheet is loaded, asked which flags it holds and rendered at a given height, and
 * how a two-letter code is read from text. A sheet is a grid of 26 x 26 cells: a test paints some
 * of them, saves the picture as a PNG in a scratch directory and loads it by path, and later calls
 * name a cell by two letters. The loaded sheet is state shared by the whole process, so the
 * fixture unloads it around every test. The code recogniser needs no sheet and is tested without
 * the fixture.
 */
#include "launcher/flags/flag_sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>

#include "support/scratch_dir.h"
#include "support/test_sheet.h"
#include "support/utf8.h"

namespace {

using halvex::testing::Rgba;
using halvex::testing::ScratchDir;
using halvex::testing::TestSheet;
using halvex::testing::write_text;

class FlagSheet : public ::testing::Test {
protected:
    // A sheet left by an earlier test would upset the tests that begin with nothing loaded, so it
    // is dropped before and after.
    void SetUp() override { halvex::launcher::flags::unload_sheet(); }
    void TearDown() override { halvex::launcher::flags::unload_sheet(); }

    std::string save(const TestSheet& sheet, const std::string& name) {
        const std::string path = dir.file(name);
        // The fatal ASSERT_ macros need a function returning void, so a failed save is recorded
        // here and the path is returned all the same.
        EXPECT_TRUE(sheet.save_png(path));
        return path;
    }

    static Rgba at(const EmojiBitmap& b, int x, int y) {
        // Rows follow each other without padding, four bytes per pixel: at width 32, pixel (5, 7)
        // starts at byte (7 * 32 + 5) * 4 = 916. The cast comes first so that the product is
        // computed in size_t.
        const unsigned char* p = b.pixels + (static_cast<std::size_t>(y) * b.width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    ScratchDir dir{"flags"};
};

// Opaque, red rising by 2 per column and green by 4 per row of the cell.
Rgba gradient(int x, int y) {
    // In a cell of 100 x 50 the values peak at 99 * 2 = 198 and 49 * 4 = 196, so they fit a byte
    // without wrapping and the means stay exact.
    return {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 4), 0, 255};
}

TEST_F(FlagSheet, FullSizeSheetGivesAreaAveragedFlagAndKeepsItAgainstABadSheet) {
    TestSheet sheet(2600, 1300);  // cells of 100 x 50
    sheet.paint('U', 'S', gradient);
    ASSERT_EQ(vantry_emoji_flags_load(save(sheet, "flags.png").c_str()), 1);
    EXPECT_EQ(vantry_emoji_flags_available(), 1);

    // Run twice, before and after the refused loads. An ASSERT_ that fails in here leaves only the
    // lambda, not the test.
    const auto check_us_flag = [&] {
        EmojiBitmap flag{};
        ASSERT_EQ(vantry_emoji_flags_render('U', 'S', 16, &flag), 1);
        // The width follows from the cell's shape: 16 * 100 / 50 = 32.
        ASSERT_EQ(flag.width, 32);
        ASSERT_EQ(flag.height, 16);
        // Each output pixel is the mean of a 3 or 4 pixel wide span (step 3.125):
        // columns 0, 1, 2, 3 and 31 cover source columns 0-2, 3-5, 6-8, 9-11, 96-99.
        const int red[][2] = {{0, 2}, {1, 8}, {2, 14}, {3, 20}, {31, 195}};
        // Red is twice the column, so columns 3-5 average 4 and give 8, and columns 96-99 average
        // 97.5 and give 195.
        for (const auto& [x, r] : red) EXPECT_EQ(at(flag, x, 0).r, r) << "column " << x;
        EXPECT_EQ(at(flag, 0, 0).g, 4);     // rows 0-2
        EXPECT_EQ(at(flag, 0, 15).g, 190);  // rows 46-49
        EXPECT_EQ(at(flag, 5, 7).a, 255);
        vantry_emoji_free(&flag);
        EXPECT_EQ(flag.pixels, nullptr);
    };
    check_us_flag();

    // 1310 is no multiple of 26, 25 is below one pixel per cell: both refused,
    // and the sheet loaded before stays.
    TestSheet tall(2600, 1310);
    // G B is painted in the refused sheet only, so finding it later would show that the refused
    // sheet had replaced the first.
    tall.paint('G', 'B', gradient);
    EXPECT_EQ(vantry_emoji_flags_load(save(tall, "tall.png").c_str()), 0);
    // The height of 26 gives exactly one pixel per cell, so the width is what gets this sheet
    // refused.
    EXPECT_EQ(vantry_emoji_flags_load(save(TestSheet(25, 26), "narrow.png").c_str()), 0);
    EXPECT_EQ(vantry_emoji_flags_available(), 1);
    EXPECT_EQ(vantry_emoji_flags_has('G', 'B'), 0);
    check_us_flag();
}

// A flag is present when some pixel of its cell has alpha above zero. D E has a single pixel with
// alpha 1, which is enough; F R has colour everywhere but no alpha, and counts as empty like the
// unpainted G B.
TEST_F(FlagSheet, PresenceFollowsAlphaAndLettersIgnoreCase) {
    TestSheet sheet(260, 130);
    sheet.paint('U', 'S', gradient);
    sheet.paint('D', 'E', [](int x, int y) {
        return Rgba{9, 9, 9, static_cast<std::uint8_t>(x == 3 && y == 2)};
    });
    sheet.paint('F', 'R', [](int, int) { return Rgba{255, 255, 255, 0}; });  // colour, no alpha
    ASSERT_EQ(vantry_emoji_flags_load(save(sheet, "flags.png").c_str()), 1);

    struct Case {
        char first, second;
        int has;
    };
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so they catch a letter range that is
    // one too wide at either end.
    const Case cases[] = {{'U', 'S', 1}, {'u', 's', 1}, {'U', 's', 1}, {'D', 'E', 1}, {'F', 'R', 0},
                          {'G', 'B', 0}, {'1', 'S', 0}, {'U', '@', 0}, {'[', 'S', 0}};
    for (const Case& c : cases)
        EXPECT_EQ(vantry_emoji_flags_has(c.first, c.second), c.has) << c.first << c.second;
}

// Colour is averaged with alpha as its weight, so the hidden green of transparent pixels must not
// leak into the red. A plain mean of the first 3 x 3 span would give red 142 and green 113 instead
// of 255 and 0.
TEST_F(FlagSheet, ColourIsWeightedByAlphaAndAlphaIsTheMean) {
    TestSheet sheet(780, 390);  // cells of 30 x 15; 5 pixels high gives 3 x 3 spans
    // Opaque red on a checkerboard of transparent green.
    sheet.paint('S', 'E', [](int x, int y) {
        return (x + y) % 2 == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0};
    });
    // Left half opaque blue, right half fully transparent.
    sheet.paint('N', 'O', [](int x, int) { return x < 15 ? Rgba{0, 0, 255, 255} : Rgba{0, 0, 0, 0}; });
    ASSERT_EQ(vantry_emoji_flags_load(save(sheet, "flags.png").c_str()), 1);

    EmojiBitmap flag{};
    ASSERT_EQ(vantry_emoji_flags_render('S', 'E', 5, &flag), 1);
    ASSERT_EQ(flag.width, 10);
    // The spans start at source columns 0 and 3. Column 0 begins on an opaque pixel and column 3
    // on a transparent one, hence 5 and then 4 opaque pixels; the alpha is rounded to nearest.
    const Rgba five = at(flag, 0, 0), four = at(flag, 1, 0);  // 5 and 4 of 9 pixels opaque: 141.67 and 113.33
    EXPECT_EQ((std::array<int, 4>{five.r, five.g, five.b, five.a}), (std::array<int, 4>{255, 0, 0, 142}));
    EXPECT_EQ((std::array<int, 4>{four.r, four.g, four.b, four.a}), (std::array<int, 4>{255, 0, 0, 113}));
    vantry_emoji_free(&flag);

    ASSERT_EQ(vantry_emoji_flags_render('n', 'o', 5, &flag), 1);
    // Output columns 4 and 5 cover source columns 12-14 and 15-17, on either side of the edge at
    // 15. The right one has a total weight of zero and must come out as all zeros.
    const Rgba left = at(flag, 4, 2), right = at(flag, 5, 2);
    EXPECT_EQ((std::array<int, 4>{left.r, left.g, left.b, left.a}), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ((std::array<int, 4>{right.r, right.g, right.b, right.a}), (std::array<int, 4>{0, 0, 0, 0}));
    vantry_emoji_free(&flag);
}

// Two kinds of refusal are told apart: a height below 1 or a non-letter leaves the caller's record
// as it was, while a valid request that can't be met clears it. Both return 0.
TEST_F(FlagSheet, BadArgumentsLeaveTheOutputAloneAndFailuresZeroIt) {
    // The pointer is only compared and never followed, so any value other than null serves.
    const EmojiBitmap sentinel{7, 7, reinterpret_cast<unsigned char*>(0x1)};
    EmojiBitmap out = sentinel;
    // No sheet yet: a failure, so the record is zeroed.
    EXPECT_EQ(vantry_emoji_flags_render('U', 'S', 16, &out), 0);
    EXPECT_EQ(out.width, 0);
    EXPECT_EQ(out.pixels, nullptr);

    TestSheet sheet(260, 130);
    sheet.paint('U', 'S', gradient);
    ASSERT_EQ(vantry_emoji_flags_load(save(sheet, "flags.png").c_str()), 1);
    for (const auto& [first, second, px] : {std::tuple{'U', 'S', 0}, std::tuple{'U', 'S', -3},
                                            std::tuple{'1', 'S', 16}, std::tuple{'U', '?', 16}}) {
        out = sentinel;
        EXPECT_EQ(vantry_emoji_flags_render(first, second, px, &out), 0);
        EXPECT_EQ(out.width, 7);
        EXPECT_EQ(out.pixels, sentinel.pixels);
    }
    EXPECT_EQ(vantry_emoji_flags_render('U', 'S', 16, nullptr), 0);

    // An empty cell and an absurd height are failures: zeroed, nothing allocated.
    for (const auto& [first, second, px] : {std::tuple{'G', 'B', 16}, std::tuple{'U', 'S', 1 << 30}}) {
        // The record is refilled each time, or the zeros of one failure would hide a missing reset
        // in the next. Cells here are 10 x 5, so a height of 1 << 30 would need a width of 1 <<
        // 31, more than a 32-bit int holds.
        out = sentinel;
        EXPECT_EQ(vantry_emoji_flags_render(first, second, px, &out), 0);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.pixels, nullptr);
    }
}

TEST_F(FlagSheet, LoadRefusesMissingAndUndecodableFiles) {
    write_text(dir.file("junk.png"), "not a picture at all");
    EXPECT_EQ(vantry_emoji_flags_load(nullptr), 0);
    EXPECT_EQ(vantry_emoji_flags_load(""), 0);
    EXPECT_EQ(vantry_emoji_flags_load(dir.file("missing.png").c_str()), 0);
    EXPECT_EQ(vantry_emoji_flags_load(dir.file("junk.png").c_str()), 0);
    EXPECT_EQ(vantry_emoji_flags_available(), 0);
}

// The text must be two regional indicators and nothing else, four UTF-8 bytes each, so 8 in total.
// U+1F1E6 stands for 'A' and the letters follow in order: U+1F1FA is 20 further on and gives 'U'.
TEST(FlagCode, RecognisesExactlyOneIndicatorPair) {
    using halvex::testing::utf8;
    char first = '-', second = '-';
    EXPECT_EQ(vantry_emoji_flags_code(utf8({0x1F1FA, 0x1F1F8}).c_str(), 8, &first, &second), 1);
    EXPECT_EQ(first, 'U');
    EXPECT_EQ(second, 'S');
    // Either end of the range, 'A' and 'Z', is accepted, and the letter outputs may be null when
    // only the answer matters.
    EXPECT_EQ(vantry_emoji_flags_code(utf8({0x1F1E6, 0x1F1FF}).c_str(), 8, nullptr, nullptr), 1);

    first = second = '-';
    const std::string pair_and_more = utf8({0x1F1FA, 0x1F1F8}) + "x";
    EXPECT_EQ(vantry_emoji_flags_code(pair_and_more.c_str(), 9, &first, &second), 0);
    EXPECT_EQ(vantry_emoji_flags_code(utf8({0x1F1FA}).c_str(), 4, &first, &second), 0);
    EXPECT_EQ(vantry_emoji_flags_code("\xF0\x9F\x87\xA5\xF0\x9F\x87\xA6", 8, &first, &second),
              0);  // below 'A'
    // Two emoji of the right total length but outside the indicator range, so length alone can't
    // decide.
    EXPECT_EQ(vantry_emoji_flags_code(utf8({0x1F600, 0x1F600}).c_str(), 8, &first, &second), 0);
    EXPECT_EQ(vantry_emoji_flags_code(nullptr, 8, &first, &second), 0);
    // Checked after all the refusals, as none of them may touch the outputs.
    EXPECT_EQ(first, '-');
    EXPECT_EQ(second, '-');
}

}  // namespace
