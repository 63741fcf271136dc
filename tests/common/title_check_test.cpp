// The title's rule on a ROM and a BIOS before their digests: each way a dump
// can fail, in the order the rule checks, with the message that names what
// was expected and what was found.

#include "common/title_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using halvex::common::RomProblem;

// The shift gives 16777216 bytes, which the messages show as 16 MiB.
const halvex::common::TitleRule kRule{"BKZP", 16u << 20, "USA/Europe"};

// A header with `code` at 0xAC and a fitting complement.
std::vector<std::uint8_t> header(const char* code) {
    std::vector<std::uint8_t> h(halvex::common::kCartHeaderBytes);
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::memcpy(h.data() + 0xAC, code, 4);
    // Has to come after the code is copied in, because the complement covers the code's bytes as
    // well.
    h[0xBD] = halvex::common::cart_header_complement(h.data());
    return h;
}

TEST(TitleCheck, ComplementFitsTheHeaderSum) {
    std::vector<std::uint8_t> h = header("BKZP");
    // The sum runs over 0xA0 to 0xBD with the complement included and must end on a multiple of
    // 256. If the bytes before 0xBD and the 0x19 add up to 0x29 in the low eight bits, the
    // complement is 0xD7.
    unsigned sum = 0x19;
    for (std::size_t i = 0xA0; i <= 0xBD; ++i) sum += h[i];
    EXPECT_EQ(sum & 0xFF, 0u);
}

TEST(TitleCheck, EachProblemInTheRulesOrder) {
    std::vector<std::uint8_t> altered = header("BKZP");
    char complement[96];
    // Formatted before the flip below, while altered[0xBD] still holds the fitting value that the
    // message calls expected.
    std::snprintf(complement, sizeof complement,
                  "Header complement mismatch at 0xBD; expected 0x%02X, found 0x%02X (a damaged or altered "
                  "header).",
                  altered[0xBD], altered[0xBD] ^ 0x10);
    altered[0xBD] ^= 0x10;
    const std::vector<std::uint8_t> unprintable = header("\x01\x02\x03\x04");
    const std::string tail = "); select it in the launcher or pass --rom.";
    // Size is judged before the code, so the 2 MiB HATW dump is reported for its size alone. Whole
    // mebibytes are shown as MiB, other sizes such as 827676 in bytes. An empty head stands for a
    // file too short to hold a header.
    const struct {
        std::uint64_t size;
        std::vector<std::uint8_t> head;
        RomProblem problem;
        std::string message;
    } cases[] = {
        {16u << 20, header("BKZP"), RomProblem::none, ""},
        {2u << 20, header("HATW"), RomProblem::size,
         "Expected the 16 MiB USA/Europe BKZP ROM (found header code HATW, 2 MiB" + tail},
        {827676, header("BKZP"), RomProblem::size,
         "Expected the 16 MiB USA/Europe BKZP ROM (found header code BKZP, 827676 bytes" + tail},
        {100,
         {},
         RomProblem::size,
         "Expected the 16 MiB USA/Europe BKZP ROM (found no cartridge header, 100 bytes" + tail},
        {16u << 20, header("HATW"), RomProblem::game_code,
         "Game code mismatch at 0xAC; expected 'BKZP', found 'HATW'."},
        {16u << 20, unprintable, RomProblem::game_code,
         "Game code mismatch at 0xAC; expected 'BKZP', found bytes 01 02 03 04."},
        {16u << 20, altered, RomProblem::complement, complement},
    };
    for (const auto& c : cases) {
        // The file size is passed apart from the header bytes, so a 16 MiB case needs no buffer of
        // that size.
        const halvex::common::RomVerdict v =
            halvex::common::judge_title_rom(kRule, c.size, c.head.data(), c.head.size());
        EXPECT_EQ(v.problem, c.problem) << c.message;
        EXPECT_EQ(v.ok(), c.problem == RomProblem::none);
        EXPECT_EQ(v.message, c.message);
    }
}

TEST(TitleCheck, UnreadableRomAndBiosSize) {
    // The path and the reason take the place of the header code and size in the same sentence.
    EXPECT_EQ(halvex::common::unreadable_title_rom(kRule, "/x/rom", "not a regular file (a folder)").message,
              "Expected the 16 MiB USA/Europe BKZP ROM (/x/rom: not a regular file (a folder)); select it in "
              "the launcher or pass --rom.");
    EXPECT_EQ(halvex::common::bios_size_problem(16384), "");
    EXPECT_EQ(halvex::common::bios_size_problem(16383),
              "BIOS size mismatch: expected 16384 bytes, got 16383");
    // A negative size means that the seek failed; it is put in words and not printed as a number.
    EXPECT_EQ(halvex::common::bios_size_problem(-1),
              "BIOS size mismatch: expected 16384 bytes, got <seek failed>");
}

}  // namespace
