// Matching work RAM against a cartridge image: where copies are found, with
// which source and length, and what is not taken as one.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "translator/copy_scan/code_copy_scan.h"

namespace {

constexpr std::uint32_t kRam = 0x03000000;

// An image of distinct words (no window repeats).
std::vector<std::uint8_t> image(std::uint32_t bytes) {
    std::vector<std::uint8_t> rom(bytes);
    for (std::uint32_t i = 0; i < bytes; i += 4) {
        const std::uint32_t w = i * 2654435761u + 0x1234567u;
        std::memcpy(rom.data() + i, &w, 4);
    }
    return rom;
}

void put(std::vector<std::uint8_t>& ram, std::uint32_t at, const std::vector<std::uint8_t>& rom,
         std::uint32_t from, std::uint32_t bytes) {
    std::memcpy(ram.data() + at, rom.data() + from, bytes);
}

struct Expected {
    std::uint32_t dest, src, length;
};

TEST(CodeCopyMatch, FindsEachCopyWithItsSourceAndLength) {
    const std::vector<std::uint8_t> rom = image(0x4000);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> puts;  // ram offset, rom offset, bytes; repeated
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"one copy", {0x100, 0x2000, 0x200}, {{kRam + 0x100, 0x08002000, 0x200}}},
        {"two copies back to back",
         {0x0, 0x1000, 0x80, 0x80, 0x3000, 0x100},
         {{kRam + 0x0, 0x08001000, 0x80}, {kRam + 0x80, 0x08003000, 0x100}}},
        {"shorter than the minimum", {0x40, 0x800, 0x3C}, {}},
        {"exactly the minimum", {0x40, 0x800, 0x40}, {{kRam + 0x40, 0x08000800, 0x40}}},
        {"the copy runs to the end of work RAM",
         {0x800 - 0x80, 0x10, 0x80},
         {{kRam + 0x780, 0x08000010, 0x80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> ram(0x800, 0);
        for (std::size_t i = 0; i + 2 < c.puts.size(); i += 3)
            put(ram, c.puts[i], rom, c.puts[i + 1], c.puts[i + 2]);
        const std::vector<halvex::CodeCopy> got =
            halvex::match_work_ram(ram.data(), static_cast<std::uint32_t>(ram.size()), kRam, rom, 64);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].dest, c.expected[i].dest);
            EXPECT_EQ(got[i].src, c.expected[i].src);
            EXPECT_EQ(got[i].length, c.expected[i].length);
        }
    }
}

// Cleared or filled memory matches the image's own padding, and a partial
// copy starts a little later than the source's first word: neither is taken
// as more than it is.
TEST(CodeCopyMatch, FillIsNoCopyAndTheLongestMatchWins) {
    std::vector<std::uint8_t> rom = image(0x2000);
    std::memset(rom.data() + 0x1000, 0xFF, 0x400);  // padding in the image
    std::vector<std::uint8_t> ram(0x1000, 0xFF);
    EXPECT_TRUE(halvex::match_work_ram(ram.data(), 0x1000, kRam, rom, 64).empty());

    // The image holds the first 0x60 bytes of the copy twice: at 0x400 alone
    // and at 0x800 followed by the rest.
    std::memcpy(rom.data() + 0x400, rom.data() + 0x800, 0x60);
    std::fill(ram.begin(), ram.end(), 0);
    put(ram, 0x200, rom, 0x800, 0x180);
    const std::vector<halvex::CodeCopy> got = halvex::match_work_ram(ram.data(), 0x1000, kRam, rom, 64);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].src, 0x08000800u);
    EXPECT_EQ(got[0].length, 0x180u);
}

}  // namespace
