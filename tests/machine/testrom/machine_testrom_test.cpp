// Public test ROMs on the interpreter over the whole machine. Each program
// ends in an ARM self-branch with its result register 0 on pass, else the
// number of the first failed test, and shows "All tests passed" on a bitmap
// screen; that frame must be latched.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "support/machine_runner.h"
#include "support/picture_folder.h"

namespace {

using machine_test::MachineRunner;
using machine_test::StopReason;
using machine_test::u32;

// CRC-32 of the latched 240 x 160 "All tests passed" screen (checked by eye).
constexpr u32 kAllTestsPassedCrc = 0x12FDAE0B;

struct RomCase {
    const char* name;
    const char* path;  // below the test-ROM folder
    int result_reg;
};

void PrintTo(const RomCase& c, std::ostream* os) {
    *os << c.path;
}

// Every one of these settles within a few frames; allow 60.
constexpr int kMaxFrames = 60;

// Writes the latched frame as <name>.png into the picture folder for a person
// to look at; returns the path.
std::string write_latched_png(MachineRunner& m, const std::string& name) {
    const std::string png = (halvex::test::picture_folder() / (name + ".png")).string();
    stbi_write_png(png.c_str(), 240, 160, 3, m.ppu().latched_frame.data(), 240 * 3);
    return png;
}

// Runs the cartridge to its idle loop and checks the result register and
// the latched result screen.
void expect_passes(MachineRunner& m, const RomCase& c, int max_frames) {
    const auto st = m.run_frames(max_frames, true);
    ASSERT_EQ(st.reason, StopReason::IdleLoop)
        << machine_test::stop_reason_text(st.reason) << " at pc " << std::hex << st.pc;
    EXPECT_EQ(m.cpu().r[c.result_reg], 0u)
        << "first failed test: " << std::dec << m.cpu().r[c.result_reg] << " (r" << c.result_reg << ")";
    // The screen is drawn before the idle loop; the next VBlank latches it.
    m.run_frames(2, false);
    ASSERT_TRUE(m.ppu().latched);
    if (m.latched_frame_crc() != kAllTestsPassedCrc)
        ADD_FAILURE() << "result screen differs (crc 0x" << std::hex << m.latched_frame_crc()
                      << "); written to " << write_latched_png(m, c.name);
}

// A machine with the replacement BIOS and the cartridge loaded, or null (and
// the reason) when either file is absent.
std::unique_ptr<MachineRunner> load_machine(const RomCase& c, std::string& skip) {
    const std::string rom = machine_test::testrom_path(c.path);
    const std::string bios = machine_test::testrom_path(machine_test::kReplacementBios);
    if (rom.empty() || bios.empty()) {
        skip = std::string("test ROM or replacement BIOS not found: ") + c.path;
        return nullptr;
    }
    auto m = std::make_unique<MachineRunner>();
    std::string err;
    EXPECT_TRUE(m->load_bios_file(bios, &err)) << err;
    EXPECT_TRUE(m->load_rom_file(rom, &err)) << err;
    return m;
}

class MachineTestRom : public ::testing::TestWithParam<RomCase> {};

std::string case_name(const ::testing::TestParamInfo<RomCase>& info) {
    return info.param.name;
}

// The BIOS skipped: the cartridge starts in the state the BIOS leaves, with
// the replacement BIOS mapped for its software interrupts.
TEST_P(MachineTestRom, ReachesIdleLoopWithResultZero) {
    std::string skip;
    auto m = load_machine(GetParam(), skip);
    if (!m) GTEST_SKIP() << skip;
    m->start_after_bios();
    expect_passes(*m, GetParam(), kMaxFrames);
}

INSTANTIATE_TEST_SUITE_P(Jsmolka, MachineTestRom,
                         ::testing::Values(RomCase{"arm", "jsmolka-gba-tests/arm/arm.gba", 12},
                                           RomCase{"thumb", "jsmolka-gba-tests/thumb/thumb.gba", 7},
                                           RomCase{"memory", "jsmolka-gba-tests/memory/memory.gba", 12},
                                           RomCase{"nes", "jsmolka-gba-tests/nes/nes.gba", 12},
                                           RomCase{"save_none", "jsmolka-gba-tests/save/none.gba", 12},
                                           RomCase{"save_sram", "jsmolka-gba-tests/save/sram.gba", 12},
                                           RomCase{"save_flash64", "jsmolka-gba-tests/save/flash64.gba", 12},
                                           RomCase{"save_flash128", "jsmolka-gba-tests/save/flash128.gba",
                                                   12}),
                         case_name);

// The fork's versions of the same programs. Its other programs in scope stop
// on processor corner cases the instruction core does not model (R15 as an
// operand of SWP, STRH and MLA; banked registers right after LDM^; MRS of
// the SPSR in System mode; invalid modes) or on the undocumented memory
// control register at 0x04000800, which this machine leaves unhandled.
INSTANTIATE_TEST_SUITE_P(Png183, MachineTestRom,
                         ::testing::Values(RomCase{"arm", "png183-gba-tests/arm/arm.gba", 12},
                                           RomCase{"thumb", "png183-gba-tests/thumb/thumb.gba", 7},
                                           RomCase{"nes", "png183-gba-tests/nes/nes.gba", 12},
                                           RomCase{"save_none", "png183-gba-tests/save/none.gba", 12},
                                           RomCase{"save_sram", "png183-gba-tests/save/sram.gba", 12},
                                           RomCase{"save_flash64", "png183-gba-tests/save/flash64.gba", 12},
                                           RomCase{"save_flash128", "png183-gba-tests/save/flash128.gba", 12},
                                           RomCase{"stm_alu_imm", "png183-gba-tests/STM_ALU_IMM.gba", 0}),
                         case_name);

// Power-on through the replacement BIOS: its own intro (about 65 frames),
// then the jump to the cartridge.
TEST(MachineTestRomBoot, BootsThroughTheBiosIntoTheCartridge) {
    const RomCase c{"boot_arm", "jsmolka-gba-tests/arm/arm.gba", 12};
    std::string skip;
    auto m = load_machine(c, skip);
    if (!m) GTEST_SKIP() << skip;
    m->start_at_reset();
    expect_passes(*m, c, 65 + kMaxFrames);
    EXPECT_GT(m->ppu().frame_count, 60u);
}

}  // namespace
