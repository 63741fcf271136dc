// The overlay source of a missed address fixes the function's end and so the
// CRC in its cache file name: any change of the single-seed search or of the
// emitter that alters a function's extent, targets or text would orphan every
// cached library. These digests cover, for spread-out seeds of the test
// cartridge and the public homebrew cartridge, each seed's found end and the
// whole emitted text; they were last taken when overlays gained the routines
// that resume a function after its calls (a text change that keeps every
// end, so the cached libraries keep their names).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/sha1.h"
#include "translator/finder/function_finder.h"
#include "translator/overlay_source.h"

namespace halvex {
namespace {

constexpr std::uint32_t kRom = 0x08000000;

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Up to `count` seeds spread over the functions a whole-cartridge search
// finds from the entry, and a few addresses that are no function entry.
std::vector<std::pair<std::uint32_t, bool>> spread_seeds(const std::vector<std::uint8_t>& rom,
                                                         std::size_t count) {
    FunctionFinder finder(rom.data(), rom.size(), kRom);
    finder.pointer_table_lo = kRom;
    finder.pointer_table_hi = static_cast<std::uint32_t>(kRom + rom.size());
    finder.add_seed({kRom, CpuMode::Arm, "entry"});
    finder.run(1u << 16);
    std::vector<std::pair<std::uint32_t, bool>> all;
    for (const Function& f : finder.functions) {
        if (f.start >= kRom && f.end > f.start) all.emplace_back(f.start, f.mode == CpuMode::Thumb);
    }
    std::vector<std::pair<std::uint32_t, bool>> seeds;
    const std::size_t stride = std::max<std::size_t>(1, all.size() / count);
    for (std::size_t i = 0; i < all.size() && seeds.size() < count; i += stride) seeds.push_back(all[i]);
    // The cartridge header (data), a Thumb address in the middle of ARM code
    // and the last halfword of the image.
    seeds.emplace_back(kRom + 0xA0, false);
    seeds.emplace_back(kRom + 2, true);
    seeds.emplace_back(static_cast<std::uint32_t>(kRom + rom.size() - 2), true);
    return seeds;
}

// SHA-1 over every seed's address, mode, found end and emitted text.
std::string overlay_digest(const std::vector<std::uint8_t>& rom,
                           const std::vector<std::pair<std::uint32_t, bool>>& seeds) {
    common::Sha1 sha;
    for (const auto& [pc, thumb] : seeds) {
        std::uint32_t end = 0;
        const std::string text = emit_overlay_c(pc, thumb, rom.data(), rom.size(), kRom, &end);
        char head[64];
        std::snprintf(head, sizeof head, "%08X %c %08X %zu\n", pc, thumb ? 't' : 'a', text.empty() ? 0 : end,
                      text.size());
        sha.update(head, std::char_traits<char>::length(head));
        sha.update(text.data(), text.size());
    }
    return sha.finish().hex();
}

struct GoldenCase {
    const char* name;
    std::string rom;
    std::size_t seeds;
    const char* digest;
};

TEST(OverlaySourceGolden, SingleSeedSearchAndTextUnchanged) {
    const GoldenCase cases[] = {
        {"test cartridge", HALVEX_TESTCART_ROM, 48, "56fb8684ddfdbef3ce9136baad8823c47866c5e5"},
        {"homebrew",
         HALVEX_TESTROMS_DIR "/homebrew/the-hat-chooses-the-wizard/the-hat-chooses-the-wizard.gba", 24,
         "28e2c17b8b5ec181de981a99d09d8d848f2b9cf4"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!std::filesystem::exists(c.rom)) {
            std::printf("%s not present (%s): skipped\n", c.name, c.rom.c_str());
            continue;
        }
        const std::vector<std::uint8_t> rom = read_bytes(c.rom);
        ASSERT_GT(rom.size(), 0xC0u);
        EXPECT_EQ(overlay_digest(rom, spread_seeds(rom, c.seeds)), c.digest);
    }
}

}  // namespace
}  // namespace halvex
