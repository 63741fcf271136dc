// The finder over a public homebrew cartridge, seeded with the cartridge
// entry alone: it must end, find a plausible set of functions and keep its
// results consistent. The figures are printed for the record.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "translator/finder/function_finder.h"

namespace halvex {
namespace {

// Reads a whole cartridge image into memory, runs FunctionFinder over it from a single ARM seed at
// the image base, and checks the properties that the resulting lists must have. The checks cover
// bounds, ordering and mapped addresses rather than exact results, so a finder that discovers more
// functions still passes. When the image is absent the test skips.
const char* const kRom =
    HALVEX_TESTROMS_DIR "/homebrew/the-hat-chooses-the-wizard/the-hat-chooses-the-wizard.gba";

TEST(FinderHomebrew, WholeCartridgeFromItsEntry) {
    if (!std::filesystem::exists(kRom)) GTEST_SKIP() << "public homebrew ROM not present: " << kRom;
    std::ifstream in(kRom, std::ios::binary | std::ios::ate);
    // The stream opens at its end, so tellg() gives the file size. A failed open gives an empty
    // vector, which the size assertion below rejects.
    std::vector<std::uint8_t> rom(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
    ASSERT_GT(rom.size(), 0xC0u);

    constexpr std::uint32_t kBase = 0x08000000;
    FunctionFinder finder(rom.data(), rom.size(), kBase);
    finder.pointer_table_lo = kBase;
    finder.pointer_table_hi = static_cast<std::uint32_t>(kBase + rom.size());
    finder.add_seed({kBase, CpuMode::Arm, "entry"});
    const auto t0 = std::chrono::steady_clock::now();
    finder.run(1u << 20);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    const FinderStats& s = finder.stats;
    std::printf(
        "homebrew: %zu functions (%llu ARM, %llu Thumb) in %.1f ms; %zu jump tables, %llu literal seeds, "
        "%llu pointer tables harvested, %zu collisions\n",
        finder.functions.size(), static_cast<unsigned long long>(s.arm_function_count),
        static_cast<unsigned long long>(s.thumb_function_count), ms, finder.jump_tables.size(),
        static_cast<unsigned long long>(s.literal_seeds_added),
        static_cast<unsigned long long>(s.tables_harvested), finder.collisions.size());

    ASSERT_GT(finder.functions.size(), 10u);
    EXPECT_EQ(s.function_count, finder.functions.size());
    // The list is ordered by address, so having the entry first also shows that nothing was found
    // below the image base.
    EXPECT_EQ(finder.functions.front().start, kBase);
    for (std::size_t i = 0; i < finder.functions.size(); ++i) {
        const Function& f = finder.functions[i];
        EXPECT_LE(f.start, f.end) << f.name;
        EXPECT_LE(f.end, f.walk_end) << f.name;
        // The budget counts instructions, so it is scaled by the mode's instruction size to
        // compare with a length in bytes.
        EXPECT_LE(f.end - f.start, FunctionFinder::kWalkBudget * instruction_size(f.mode)) << f.name;
        std::uint32_t mapped = 0;
        // An empty function, with start equal to end, may lie at an unmapped address.
        EXPECT_TRUE(f.start == f.end || finder.map_addr_to_source(f.start, &mapped)) << f.name;
        if (i > 0) {
            const Function& p = finder.functions[i - 1];
            // The order is strict: one start may appear twice only with different modes, ARM and
            // Thumb, and an exact duplicate fails.
            EXPECT_TRUE(p.start < f.start || (p.start == f.start && p.mode < f.mode)) << f.name;
        }
    }
    for (const JumpTable& t : finder.jump_tables) {
        EXPECT_GE(t.count, 2u);
        EXPECT_TRUE(finder.addr_in_data_range(t.base));
    }
}

}  // namespace
}  // namespace halvex
