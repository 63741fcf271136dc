// The footprint comparison that the end-to-end runs report through: equal
// sequences give no message; a difference names the first diverging
// instruction with its symbol and text and the fields that differ; a
// sequence that runs on is named too; damaged files are refused.

#include "footprint_compare.h"

#include <gtest/gtest.h>

#include <fstream>

#include "armv4t/codegen/support/c_toolchain.h"
#include "testcart_files.h"
#include "testcart_symbols.h"

namespace {

using halvex::runtime::testing::first_footprint_difference;
using halvex::runtime::testing::read_footprint_file;

// Builds a record with zeroed registers except r15, which mirrors the pc. The CPSR is 0x1F (System
// mode), or 0x3F with the Thumb bit set.
FootprintEntry at(std::uint32_t pc, std::uint64_t cycles, bool thumb = true) {
    FootprintEntry e{};
    e.cycles = cycles;
    e.pc = pc;
    e.cpsr = 0x1F | (thumb ? 0x20u : 0u);
    e.r[15] = pc;
    return e;
}

// A namer that needs no symbol files: the address plus "t" or "a", so the assertions also see
// which instruction set was passed, as in 08000102t.
std::string plain(std::uint32_t pc, bool thumb) {
    char s[24];
    std::snprintf(s, sizeof s, "%08X%s", pc, thumb ? "t" : "a");
    return s;
}

TEST(FootprintCompare, NamesTheFirstDivergingInstruction) {
    std::vector<FootprintEntry> a = {at(0x08000100, 10), at(0x08000102, 11), at(0x08000104, 12)};
    std::vector<FootprintEntry> b = a;
    EXPECT_EQ(first_footprint_difference(a, "translated", b, "interpreted", plain), "");

    // Only the last record changes, so the report should give index 2 of 3, take record 1 as
    // context, and list r3 and cycles but not the equal r4.
    b[2].r[3] = 7;
    b[2].cycles = 13;
    const std::string d = first_footprint_difference(a, "translated", b, "interpreted", plain);
    EXPECT_NE(d.find("first diverging instruction: #2 of 3"), std::string::npos) << d;
    EXPECT_NE(d.find("after 08000102t"), std::string::npos) << d;
    EXPECT_NE(d.find("translated: 08000104t"), std::string::npos) << d;
    EXPECT_NE(d.find("r3: translated 0x00000000, interpreted 0x00000007"), std::string::npos) << d;
    EXPECT_NE(d.find("cycles:"), std::string::npos) << d;
    EXPECT_EQ(d.find("r4:"), std::string::npos) << d;

    b = a;
    // Here address and Thumb bit both differ, which is what makes the report name the second run's
    // instruction as well.
    b[1] = at(0x08000200, 11, false);
    const std::string other_pc = first_footprint_difference(a, "x", b, "y", plain);
    EXPECT_NE(other_pc.find("y: 08000200a"), std::string::npos) << other_pc;

    b = a;
    // All three shared records match, so the report takes the runs-on path and names the extra
    // record at index 3.
    b.push_back(at(0x08000106, 13));
    const std::string longer = first_footprint_difference(a, "x", b, "y", plain);
    EXPECT_NE(longer.find("agree for 3 instructions, then y runs on at instruction 3: 08000106t"),
              std::string::npos)
        << longer;
}

TEST(FootprintCompare, ReadsGfp1FilesAndRefusesDamagedOnes) {
    armv4t::codegen_test::ScratchDir dir;
    const std::string path = dir.file("run.gfp");
    const std::vector<FootprintEntry> records = {at(0x08000100, 1), at(0x08000102, 2)};
    // The count in the header and the number of records written are separate arguments, so a
    // header can disagree with its contents. Each call truncates the file, so no bytes of the
    // previous case remain.
    auto write = [&](std::uint32_t magic, std::uint64_t count, std::size_t records_written) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::uint32_t size = sizeof(FootprintEntry);
        out.write(reinterpret_cast<const char*>(&magic), 4);
        out.write(reinterpret_cast<const char*>(&size), 4);
        out.write(reinterpret_cast<const char*>(&count), 8);
        out.write(reinterpret_cast<const char*>(records.data()),
                  static_cast<std::streamsize>(records_written * sizeof(FootprintEntry)));
    };
    std::vector<FootprintEntry> got;
    std::string error;
    // The intact file comes first: what is read back must compare equal to the records in memory.
    write(0x31504647, 2, 2);
    ASSERT_TRUE(read_footprint_file(path, &got, &error)) << error;
    EXPECT_EQ(first_footprint_difference(got, "file", records, "memory", plain), "");
    // The header claims 3 records but only 160 bytes follow it, which is room for 2.
    write(0x31504647, 3, 2);
    EXPECT_FALSE(read_footprint_file(path, &got, &error));
    EXPECT_NE(error.find("record count"), std::string::npos);
    // Count and size agree here, so the magic alone causes the refusal.
    write(0x12345678, 2, 2);
    EXPECT_FALSE(read_footprint_file(path, &got, &error));
    EXPECT_NE(error.find("not a GFP1"), std::string::npos);
    EXPECT_FALSE(read_footprint_file(dir.file("missing.gfp"), &got, &error));
}

// Runs the real symbol lookup on three kinds of address: BIOS, cartridge ROM and work RAM. It
// needs the built test programs, whose ELF files supply the symbols.
TEST(FootprintCompare, NamesCartridgeInstructionsBySymbol) {
    TESTCART_REQUIRE_PROGRAMS();
    const halvex::runtime::testing::TestcartSymbols symbols(HALVEX_TESTCART_ELF, HALVEX_TESTBIOS_ELF);
    const std::string reset = symbols.describe(0x00000000, false);
    EXPECT_NE(reset.find("0x00000000 A reset_vector+0x0: "), std::string::npos) << reset;
    // The cartridge header fills the first 0xC0 bytes from 0x08000000, so this is the first
    // address after it.
    const std::string start = symbols.describe(0x080000C0, false);
    EXPECT_NE(start.find("rom_start+0x0"), std::string::npos) << start;
    // This address is in internal work RAM, where code is present only once the program has put it
    // there; the description has to say so.
    const std::string copied = symbols.describe(0x03007000, true);
    EXPECT_NE(copied.find("copied at run time"), std::string::npos) << copied;
}

}  // namespace
