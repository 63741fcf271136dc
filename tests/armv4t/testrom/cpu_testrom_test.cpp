// Public CPU test ROMs on the interpreter, over the whole machine through the
// runtime (forced interpretation, the BIOS intro skipped, the high-level BIOS
// serving the division the programs print their results with). Each program
// ends in an ARM self-branch with its result register 0 on pass, else the
// number of the first failed test.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "gba_test_machine/gba_test_machine.h"

namespace {

using halvex::tools::GbaTestMachine;
using halvex::tools::RunOutcome;
using halvex::tools::StopReason;

struct RomCase {
    const char* name;
    const char* path;  // below the test-ROM folder
    int result_reg;
};

void PrintTo(const RomCase& c, std::ostream* os) {
    *os << c.path;
}

// About 60 frames of a CPU-bound program; every one of these settles in a few.
constexpr armv4t::u64 kMaxSteps = 20'000'000;

class CpuTestRom : public ::testing::TestWithParam<RomCase> {};

TEST_P(CpuTestRom, ReachesIdleLoopWithResultZero) {
    const RomCase& c = GetParam();
    const std::string path = std::string(HALVEX_TESTROMS_DIR) + "/" + c.path;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "test ROM not found: " << path;
    GbaTestMachine machine;
    std::string error;
    ASSERT_TRUE(machine.load_rom_file(path, &error)) << error;
    const RunOutcome out = machine.run(kMaxSteps);
    ASSERT_EQ(out.reason, StopReason::IdleLoop)
        << halvex::tools::stop_reason_text(out.reason) << " at pc " << std::hex << out.pc;
    EXPECT_EQ(machine.cpu().r[c.result_reg], 0u)
        << "first failed test: " << std::dec << machine.cpu().r[c.result_reg] << " (r" << c.result_reg << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Roms, CpuTestRom,
    ::testing::Values(RomCase{"jsmolka_arm", "jsmolka-gba-tests/arm/arm.gba", 12},
                      RomCase{"jsmolka_thumb", "jsmolka-gba-tests/thumb/thumb.gba", 7},
                      RomCase{"png183_arm", "png183-gba-tests/arm/arm.gba", 12},
                      RomCase{"png183_thumb", "png183-gba-tests/thumb/thumb.gba", 7},
                      RomCase{"png183_stm_alu_imm", "png183-gba-tests/STM_ALU_IMM.gba", 0}),
    [](const ::testing::TestParamInfo<RomCase>& info) { return std::string(info.param.name); });

TEST(GbaTestMachine, RejectsBadRomFiles) {
    GbaTestMachine machine;
    std::string error;
    EXPECT_FALSE(machine.load_rom_file("/nonexistent/rom.gba", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(machine.load_rom(std::vector<armv4t::u8>(0xBF), &error));
    EXPECT_NE(error.find("invalid ROM size"), std::string::npos) << error;
    // A failed load leaves the machine running what it had.
    std::vector<armv4t::u8> rom(0xC0, 0);
    const armv4t::u32 self_branch = 0xEAFFFFFE;
    std::memcpy(rom.data(), &self_branch, 4);
    ASSERT_TRUE(machine.load_rom(rom, &error));
    EXPECT_FALSE(machine.load_rom(std::vector<armv4t::u8>(4), &error));
    const RunOutcome out = machine.run(10);
    EXPECT_EQ(out.reason, StopReason::IdleLoop);
    EXPECT_EQ(out.pc, 0x08000000u);
}

TEST(GbaTestMachine, ServesDivisionAndStopsOnOtherServices) {
    // mov r0,#-7; mov r1,#2; swi 0x60000; swi 0x10000
    const armv4t::u32 program[] = {0xE3E00006, 0xE3A01002, 0xEF060000, 0xEF010000};
    std::vector<armv4t::u8> rom(0xC0, 0);
    std::memcpy(rom.data(), program, sizeof program);
    GbaTestMachine machine;
    std::string error;
    ASSERT_TRUE(machine.load_rom(rom, &error)) << error;
    const RunOutcome out = machine.run(100);
    EXPECT_EQ(out.reason, StopReason::UnknownSwi);
    EXPECT_EQ(out.swi, 1u);
    EXPECT_EQ(out.pc, 0x0800000Cu);
    EXPECT_EQ(static_cast<armv4t::s32>(machine.cpu().r[0]), -3);
    EXPECT_EQ(static_cast<armv4t::s32>(machine.cpu().r[1]), -1);
    EXPECT_EQ(machine.cpu().r[3], 3u);
}

}  // namespace
