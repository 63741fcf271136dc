// The translation step's output for the test cartridge and test BIOS: the
// routines compiled (this test links them), both tables are sorted with one
// entry per address and instruction set, and they are what the translator
// makes of the images. Also the ELF-based step: every function symbol of the
// two programs becomes an entry, and its ELF reader on damaged input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/crc32.h"
#include "common/sha1.h"
#include "runtime/abi/dispatch.h"
#include "runtime/abi/symbols.h"
#include "testcart_files.h"
#include "translate_elf/elf_code_source.h"
#include "translate_elf/elf_file.h"
#include "translator/image/image_translation.h"
#include "translator/routine_plan.h"

#if HALVEX_TESTCART_AVAILABLE
#include "routines.h"
#endif

namespace {

using halvex::runtime::testing::read_binary;
using halvex::tools::ElfCodeSource;
using halvex::tools::elf::ElfFile;

#if HALVEX_TESTCART_AVAILABLE
struct Table {
    const StaticDispatchEntry* entries;
    uint32_t count;
};
const Table kCart{kTestcartDispatchTable, kTestcartDispatchTableLen};
const Table kBios{kTestcartBiosDispatchTable, kTestcartBiosDispatchTableLen};
#endif

TEST(TranslatedTables, SortedWithOneRoutinePerAddressAndSet) {
    TESTCART_REQUIRE_PROGRAMS();
#if HALVEX_TESTCART_AVAILABLE
    for (const Table& t : {kCart, kBios}) {
        ASSERT_GT(t.count, 10u);
        for (uint32_t i = 0; i < t.count; ++i) {
            EXPECT_NE(t.entries[i].fn, nullptr) << i;
            EXPECT_EQ(t.entries[i].pc & 1u, 0u) << i;
            EXPECT_EQ(t.entries[i].pc & (t.entries[i].thumb ? 1u : 3u), 0u) << "misaligned entry " << i;
            if (i == 0) continue;
            const StaticDispatchEntry& a = t.entries[i - 1];
            const StaticDispatchEntry& b = t.entries[i];
            EXPECT_TRUE(a.pc < b.pc || (a.pc == b.pc && a.thumb < b.thumb))
                << std::hex << "entries " << a.pc << "/" << a.thumb << " and " << b.pc << "/" << b.thumb;
        }
    }
    EXPECT_LE(kBios.entries[kBios.count - 1].pc, 0x3FFFu);
    EXPECT_GE(kCart.entries[0].pc, 0x03000000u);
#endif
}

// The build translated the images, not the ELF files: the linked tables
// carry the images' digests and are exactly what the translator plans from
// the image bytes.
TEST(TranslatedTables, MadeFromTheImages) {
    TESTCART_REQUIRE_PROGRAMS();
#if HALVEX_TESTCART_AVAILABLE
    const std::vector<std::uint8_t> rom = read_binary(HALVEX_TESTCART_ROM);
    const std::vector<std::uint8_t> bios = read_binary(HALVEX_TESTBIOS_IMAGE);
    EXPECT_EQ(std::string(kTestcartRomSha1), halvex::common::sha1(rom.data(), rom.size()).hex());
    EXPECT_EQ(kTestcartRomCrc32, halvex::common::crc32(rom.data(), rom.size()));
    EXPECT_EQ(kTestcartRomSize, rom.size());
    EXPECT_STREQ(kTestcartRomGameCode, "BKZP");
    EXPECT_STREQ(kTestcartRomTitle, "HALVEX TEST");
    EXPECT_EQ(std::string(kTestcartBiosSha1), halvex::common::sha1(bios.data(), bios.size()).hex());

    const struct {
        halvex::ImageKind kind;
        const std::vector<std::uint8_t>& bytes;
        Table table;
    } images[] = {{halvex::ImageKind::Cartridge, rom, kCart}, {halvex::ImageKind::Bios, bios, kBios}};
    for (const auto& image : images) {
        halvex::ImageTranslation t;
        std::string error;
        ASSERT_TRUE(halvex::translate_image(image.kind, image.bytes, {}, &t, &error)) << error;
        ASSERT_EQ(t.plan.table.size(), image.table.count) << halvex::image_kind_name(image.kind);
        for (std::uint32_t i = 0; i < image.table.count; ++i) {
            EXPECT_EQ(t.plan.table[i].pc, image.table.entries[i].pc) << i;
            EXPECT_EQ(t.plan.table[i].thumb, image.table.entries[i].thumb != 0) << i;
        }
    }
    EXPECT_GT(kTestcartBiosSymbolCount, 10);
    EXPECT_GT(kTestcartCartSymbolCount, 10);
#endif
}

// The ELF-based step (halvex-translate-elf) plans a routine entry for every
// function symbol of both programs, in the right instruction set.
TEST(TranslateElf, EveryFunctionSymbolIsAnEntry) {
    TESTCART_REQUIRE_PROGRAMS();
    for (const auto& [path, family] : {std::pair{HALVEX_TESTCART_ELF, halvex::RoutineFamily::Game},
                                       std::pair{HALVEX_TESTBIOS_ELF, halvex::RoutineFamily::Bios}}) {
        ElfFile file;
        ElfCodeSource program;
        std::string error;
        ASSERT_TRUE(file.load(path, &error)) << error;
        ASSERT_TRUE(program.build(file, &error)) << error;
        ASSERT_FALSE(program.functions().empty());
        const halvex::RoutinePlan plan = halvex::plan_routines(program, family);
        for (const auto& f : program.functions()) {
            EXPECT_EQ(plan.names.count(halvex::routine_key(f.start, f.thumb)), 1u)
                << f.name << " at 0x" << std::hex << f.start << (f.thumb ? " (Thumb)" : " (ARM)");
        }
        if (family == halvex::RoutineFamily::Bios) {
            // The BIOS's resume point after HALT is an entry of its own.
            EXPECT_TRUE(std::any_of(plan.symbols.begin(), plan.symbols.end(),
                                    [](const halvex::CodeSymbol& s) { return s.name == "swi_halt_resume"; }));
        }
    }
}

// A minimal ELF header for an ARM executable with one section header slot.
std::vector<std::uint8_t> elf_header_only() {
    std::vector<std::uint8_t> b(52, 0);
    std::memcpy(b.data(),
                "\x7F"
                "ELF",
                4);
    b[4] = 1;    // 32-bit
    b[5] = 1;    // little-endian
    b[18] = 40;  // ARM
    return b;
}

TEST(TranslateElfReader, RejectsDamagedFiles) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::vector<std::uint8_t> big_endian = elf_header_only();
    big_endian[5] = 2;
    std::vector<std::uint8_t> x86 = elf_header_only();
    x86[18] = 3;
    std::vector<std::uint8_t> far_sections = elf_header_only();
    far_sections[32] = 0xF0;  // section headers at 0xF0, past the end
    far_sections[46] = 40;
    far_sections[48] = 3;
    const Case cases[] = {
        {"empty", {}, "not an ELF file"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not an ELF file"},
        {"big-endian", big_endian, "not a 32-bit little-endian ELF file"},
        {"x86", x86, "not an ARM ELF file"},
        {"no sections", elf_header_only(), "section header table missing or outside the file"},
        {"sections past the end", far_sections, "section header table missing or outside the file"},
    };
    for (const Case& c : cases) {
        ElfFile f;
        std::string error;
        EXPECT_FALSE(f.parse(c.bytes, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

TEST(TranslateElfReader, RejectsTruncatedCartridgeElf) {
    TESTCART_REQUIRE_PROGRAMS();
    std::vector<std::uint8_t> bytes = read_binary(HALVEX_TESTCART_ELF);
    ASSERT_GT(bytes.size(), 4096u);
    // Cut inside the section contents, then inside the section header table.
    for (const std::size_t keep : {bytes.size() / 2, bytes.size() - 8}) {
        ElfFile f;
        std::string error;
        EXPECT_FALSE(f.parse({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep)}, &error))
            << keep;
        EXPECT_FALSE(error.empty());
    }
    ElfFile whole;
    std::string error;
    EXPECT_TRUE(whole.parse(bytes, &error)) << error;
}

}  // namespace
