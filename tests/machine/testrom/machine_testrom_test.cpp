// Public test ROMs on the interpreter over the whole machine. Each program
// ends in an ARM self-branch with its result register 0 on pass, else the
// number of the first failed test; the result screen must be latched.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "support/machine_runner.h"

namespace {

using machine_test::MachineRunner;
using machine_test::StopReason;

struct RomCase {
    const char* name;
    const char* path;  // below the test-ROM folder
    int result_reg;
};

void PrintTo(const RomCase& c, std::ostream* os) { *os << c.path; }

// Every one of these settles within a few frames; allow 60.
constexpr int kMaxFrames = 60;

class MachineTestRom : public ::testing::TestWithParam<RomCase> {};

TEST_P(MachineTestRom, ReachesIdleLoopWithResultZero) {
    const RomCase& c = GetParam();
    const std::string rom = machine_test::testrom_path(c.path);
    const std::string bios = machine_test::testrom_path(machine_test::kReplacementBios);
    if (rom.empty() || bios.empty()) GTEST_SKIP() << "test ROM or replacement BIOS not found: " << c.path;
    auto m = std::make_unique<MachineRunner>();
    std::string err;
    ASSERT_TRUE(m->load_bios_file(bios, &err)) << err;
    ASSERT_TRUE(m->load_rom_file(rom, &err)) << err;
    m->start_after_bios();
    const auto st = m->run_frames(kMaxFrames, true);
    ASSERT_EQ(st.reason, StopReason::IdleLoop)
        << machine_test::stop_reason_text(st.reason) << " at pc " << std::hex << st.pc;
    EXPECT_EQ(m->cpu().r[c.result_reg], 0u)
        << "first failed test: " << std::dec << m->cpu().r[c.result_reg] << " (r" << c.result_reg << ")";

    // The result screen is drawn before the idle loop; one more frame latches it.
    m->run_frames(2, false);
    ASSERT_TRUE(m->ppu().latched);
    const std::filesystem::path dir = std::filesystem::path(HALVEX_BINARY_DIR) / "machine_frames";
    std::filesystem::create_directories(dir);
    const std::string png = (dir / (std::string(c.name) + ".png")).string();
    stbi_write_png(png.c_str(), 240, 160, 3, m->ppu().latched_frame.data(), 240 * 3);
    std::printf("%s: frame crc 0x%08x\n", c.name, m->latched_frame_crc());
}

INSTANTIATE_TEST_SUITE_P(
    Jsmolka, MachineTestRom,
    ::testing::Values(RomCase{"arm", "jsmolka-gba-tests/arm/arm.gba", 12},
                      RomCase{"thumb", "jsmolka-gba-tests/thumb/thumb.gba", 7},
                      RomCase{"memory", "jsmolka-gba-tests/memory/memory.gba", 12},
                      RomCase{"nes", "jsmolka-gba-tests/nes/nes.gba", 12},
                      RomCase{"save_none", "jsmolka-gba-tests/save/none.gba", 12},
                      RomCase{"save_sram", "jsmolka-gba-tests/save/sram.gba", 12},
                      RomCase{"save_flash64", "jsmolka-gba-tests/save/flash64.gba", 12},
                      RomCase{"save_flash128", "jsmolka-gba-tests/save/flash128.gba", 12}),
    [](const ::testing::TestParamInfo<RomCase>& info) { return std::string(info.param.name); });

}  // namespace
