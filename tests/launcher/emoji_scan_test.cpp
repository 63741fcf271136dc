/*
 * Drives a scanner that finds the next emoji sequence in UTF-8 text and reports it as a byte
 * offset and a byte length. The table test makes one scan per row from a given start, the walking
 * test feeds offset plus length back in as the next start, and the others cover refused arguments
 * and the UTF-8 decoder. Inputs are built from code points, so the expected numbers are sums of
 * encoded sizes: 1 byte for ASCII, 2 up to U+07FF, 3 up to U+FFFF and 4 above that.
 */
#include "launcher/emoji/emoji_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/utf8.h"

namespace {

using halvex::testing::utf8;

constexpr char32_t kMan = 0x1F468, kWoman = 0x1F469, kGirl = 0x1F467, kBoy = 0x1F466;
// These three take 3 bytes each in UTF-8, while the emoji, indicators, tones and tags around them
// take 4; the expected lengths below add up from that.
constexpr char32_t kZwj = 0x200D, kVs16 = 0xFE0F, kKeycap = 0x20E3;
constexpr char32_t kRiU = 0x1F1FA, kRiS = 0x1F1F8, kRiG = 0x1F1EC, kRiB = 0x1F1E7;
constexpr char32_t kThumbsUp = 0x1F44D, kLightTone = 0x1F3FB, kDarkTone = 0x1F3FF;
constexpr char32_t kBlackFlag = 0x1F3F4, kCancelTag = 0xE007F;

// One scan and its expected result, with start, offset and length all counted in bytes. When found
// is false, offset and length are not compared with the outputs, so their zeros are only filler.
struct ScanCase {
    const char* what;
    std::string text;
    std::size_t start;
    bool found;
    std::size_t offset;
    std::size_t length;
};

// England's flag: the black flag, the tags "gbeng" and the cancel tag.
std::string england(bool cancel) {
    // Six code points of 4 bytes give 24 bytes, and the cancel tag makes it 28. Without it the
    // scan is expected to fall back to the flag alone, 4 bytes, and leave the tags out.
    std::string s = utf8({kBlackFlag, 0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067});
    return cancel ? s + utf8({kCancelTag}) : s;
}

// A joiner counts only when a valid emoji follows it: man, joiner, woman, joiner, girl is
// 4+3+4+3+4 = 18 bytes, but man with a trailing joiner is 4, not 7. The heart is a text-style
// base, so it continues a chain only with its selector: 4+3+3+3+3+4 = 20 bytes for the couple.
std::vector<ScanCase> scan_cases() {
    // The malformed rows show that bytes which decode to no base are stepped over one at a time.
    // Three bytes of a cut character are skipped and the emoji is found at offset 3, while a start
    // of 1 inside a lone emoji sees only continuation bytes and finds nothing.
    return {
        // Joiner chains.
        {"family inside text", "ab" + utf8({kMan, kZwj, kWoman, kZwj, kGirl}) + "cd", 0, true, 2, 18},
        {"family of four", utf8({kMan, kZwj, kWoman, kZwj, kGirl, kZwj, kBoy}), 0, true, 0, 25},
        {"trailing joiner at the end", utf8({kMan, kZwj}), 0, true, 0, 4},
        {"joiner before plain text", utf8({kMan, kZwj, 'x'}), 0, true, 0, 4},
        {"heart without selector breaks the chain", utf8({kMan, kZwj, 0x2764, kZwj, kMan}), 0, true, 0, 4},
        {"couple with heart", utf8({kMan, kZwj, 0x2764, kVs16, kZwj, kMan}), 0, true, 0, 20},
        {"rainbow flag", utf8({0x1F3F3, kVs16, kZwj, 0x1F308}), 0, true, 0, 14},
        {"two emoji without joiner", utf8({0x1F600, 0x1F603}), 0, true, 0, 4},
        {"second of two emoji", utf8({0x1F600, 0x1F603}), 4, true, 4, 4},
        // Flags.
        {"flag pair", utf8({kRiU, kRiS}), 0, true, 0, 8},
        {"pair, joiner, pair", utf8({kRiU, kRiS, kZwj, kRiG, kRiB}), 0, true, 0, 19},
        {"three indicators: the pair", utf8({kRiU, kRiS, kRiG}), 0, true, 0, 8},
        {"three indicators: the single", utf8({kRiU, kRiS, kRiG}), 8, true, 8, 4},
        {"indicator takes no selector", utf8({kRiU, kVs16}), 0, true, 0, 4},
        // Keycaps.
        {"keycap with selector", utf8({'#', kVs16, kKeycap}), 0, true, 0, 7},
        {"keycap without selector", utf8({'#', kKeycap}), 0, true, 0, 4},
        {"digit keycap after text", utf8({'a', '7', kVs16, kKeycap}), 0, true, 1, 7},
        {"digit alone", "5", 0, false, 0, 0},
        {"digit with selector only", utf8({'5', kVs16}), 0, false, 0, 0},
        {"keycap with two selectors", utf8({'#', kVs16, kVs16, kKeycap}), 0, false, 0, 0},
        {"overlong '#' keycap", std::string("\xC0\xA3") + utf8({kVs16, kKeycap}), 0, true, 0, 8},
        // Text-presentation bases.
        {"copyright alone", utf8({0xA9}), 0, false, 0, 0},
        {"copyright with selector", utf8({0xA9, kVs16}), 0, true, 0, 5},
        {"copyright with two selectors", utf8({0xA9, kVs16, kVs16}), 0, true, 0, 5},
        {"index finger with tone, no selector: only the bare tone", utf8({0x261D, kLightTone}), 0, true, 3,
         4},
        {"index finger with selector and tone", utf8({0x261D, kVs16, kLightTone}), 0, true, 0, 10},
        // Skin tones.
        {"thumbs up with tone", utf8({kThumbsUp, kLightTone}), 0, true, 0, 8},
        {"thumbs up, selector, tone", utf8({kThumbsUp, kVs16, kLightTone}), 0, true, 0, 11},
        {"tone after tone", utf8({kLightTone, kDarkTone}), 0, true, 0, 4},
        // Tag runs.
        {"England", england(true), 0, true, 0, 28},
        {"unclosed tag run", england(false), 0, true, 0, 4},
        {"tag run broken by text", utf8({kBlackFlag, 0xE0067, 'a', kCancelTag}), 0, true, 0, 4},
        {"cancel tag without tags", utf8({kBlackFlag, kCancelTag}), 0, true, 0, 4},
        // Edges of the base tables.
        {"last of U+1F300-U+1F64F", utf8({0x1F64F}), 0, true, 0, 4},
        {"past U+1F64F", utf8({0x1F650}), 0, false, 0, 0},
        {"last of U+1FA70-U+1FAFF", utf8({0x1FAFF}), 0, true, 0, 4},
        {"past U+1FAFF", utf8({0x1FB00}), 0, false, 0, 0},
        {"text base U+3299 with selector", utf8({0x3299, kVs16}), 0, true, 0, 6},
        // Malformed bytes.
        {"0xFF before an emoji", "\xFF" + utf8({0x1F600}), 0, true, 1, 4},
        {"cut lead before an emoji", "\xF0\x9F\x98" + utf8({0x1F600}), 0, true, 3, 4},
        {"start inside a character", utf8({0x1F600}), 1, false, 0, 0},
        {"surrogate is no base", "\xED\xA0\xBD", 0, false, 0, 0},
        {"plain text", "hello", 0, false, 0, 0},
    };
}

TEST(EmojiScan, FindsEachSequenceAtItsByteOffset) {
    for (const ScanCase& c : scan_cases()) {
        SCOPED_TRACE(c.what);
        // No row expects 999, so the value shows both a missing write on success and a stray write
        // when nothing is found.
        std::size_t offset = 999, length = 999;
        const int found = vantry_emoji_scan(c.text.data(), c.text.size(), c.start, &offset, &length);
        // A fatal check, as the offset and length mean something only once the result agrees. It
        // ends the whole test, so rows after the first such mismatch do not run.
        ASSERT_EQ(found, c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(offset, c.offset);
            EXPECT_EQ(length, c.length);
        } else {
            EXPECT_EQ(offset, 999u);  // untouched
            EXPECT_EQ(length, 999u);
        }
    }
}

TEST(EmojiScan, WalksALineSequenceBySequence) {
    // Byte layout: "hi " fills 0-2, the face 3-6, a space 7, the toned thumb 8-15, the flag 16-23,
    // the keycap 24-30 and "!" 31. The last three sequences touch, so the scanner has to split
    // them without any text between.
    const std::string line = "hi " + utf8({0x1F600}) + " " + utf8({kThumbsUp, 0x1F3FD}) + utf8({kRiU, kRiS}) +
                             utf8({'#', kVs16, kKeycap}) + "!";
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t pos = 0, offset = 0, length = 0;
    // The loop ends when the scan from byte 31 meets only "!" and returns 0. It relies on a found
    // length above zero, since pos would otherwise stand still.
    while (vantry_emoji_scan(line.data(), line.size(), pos, &offset, &length)) {
        found.emplace_back(offset, length);
        pos = offset + length;
    }
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{3, 4}, {8, 8}, {16, 8}, {24, 7}};
    EXPECT_EQ(found, expected);
}

TEST(EmojiScan, RefusesBadArgumentsWithoutTouchingOutputs) {
    const std::string text = utf8({0x1F600});
    // One pair of outputs serves every call and is checked once at the end, so a write by any of
    // the five calls shows. That includes the calls where only one of the two pointers is null.
    std::size_t offset = 7, length = 7;
    EXPECT_EQ(vantry_emoji_scan(nullptr, 4, 0, &offset, &length), 0);
    EXPECT_EQ(vantry_emoji_scan(text.data(), text.size(), 0, nullptr, &length), 0);
    EXPECT_EQ(vantry_emoji_scan(text.data(), text.size(), 0, &offset, nullptr), 0);
    // A start equal to the size, here 4, is already past the last byte and gives 0, just as the
    // far larger 100 does.
    EXPECT_EQ(vantry_emoji_scan(text.data(), text.size(), 4, &offset, &length), 0);
    EXPECT_EQ(vantry_emoji_scan(text.data(), text.size(), 100, &offset, &length), 0);
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(length, 7u);
}

TEST(EmojiScan, DecodesLenientUtf8) {
    struct Case {
        std::string bytes;
        std::uint32_t cp;
        std::size_t length;
    };
    // Whatever cannot be decoded yields U+FFFD with length 1, so a caller moves on by one byte and
    // loses nothing after it: in F0 9F 98 41 the final 'A' can still be read. Well-formed patterns
    // are not range checked: C0 A3 gives 0x23, and F4 90 80 80 gives 0x100000 + 0x10000 =
    // 0x110000.
    const Case cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x80\x8D", 0x200D, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xC0\xA3", '#', 2},                 // overlong, decoded as it comes
        {"\xED\xA0\x80", 0xD800, 3},          // surrogate, decoded as it comes
        {"\xF4\x90\x80\x80", 0x110000, 4},    // above U+10FFFF
        {"\xC3", 0xFFFD, 1},                  // continuation missing
        {"\xE2\x80", 0xFFFD, 1},              // cut short
        {"\xF0\x9F\x98\x41", 0xFFFD, 1},      // bad continuation
        {"\x80", 0xFFFD, 1},                  // stray continuation
        {"\xF8\x80\x80\x80\x80", 0xFFFD, 1},  // no such lead byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // No row expects 0, so a decoder that leaves cp unwritten fails the comparison.
        std::uint32_t cp = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(halvex::launcher::emoji::utf8_decode(p, c.bytes.size(), &cp), c.length);
        EXPECT_EQ(cp, c.cp);
    }
}

}  // namespace
