// A public CPU test program on the whole machine through the runtime, as a
// session runs it: gba::GbaMachine built from the cartridge, attached with
// the BIOS intro skipped and the high-level BIOS, driven by the guest step,
// interpreted (forced interpretation) and, with no dispatch tables at all,
// through the interpreter bridge. The program must pass and show the same
// "All tests passed" screen the machine's own test-ROM run latches, which
// needs the affine backgrounds as the BIOS leaves them (the bitmap screen
// is drawn through BG2's PA and PD).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/crc32.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/timing.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"

namespace {

namespace rt = halvex::runtime;

// CRC-32 of the latched 240 x 160 "All tests passed" screen, as the machine's
// test-ROM run latches it.
constexpr std::uint32_t kAllTestsPassedCrc = 0x12FDAE0B;
constexpr std::uint64_t kMaxFrames = 60;

class AttachTestRom : public ::testing::TestWithParam<bool> {
protected:
    ~AttachTestRom() override { rt::reset_process_state(); }
};

TEST_P(AttachTestRom, JsmolkaArmPassesAndLatchesItsResultScreen) {
    const bool forced = GetParam();
    const std::string path = std::string(HALVEX_TESTROMS_DIR) + "/jsmolka-gba-tests/arm/arm.gba";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "test ROM not found: " << path;
    gba::GbaMachine machine;
    std::string error;
    ASSERT_TRUE(machine.load_rom_file(path, &error)) << error;
    rt::reset_process_state();
    rt::attach(machine, rt::AttachOptions{gba::BiosHleMode::Hle, rt::CpuStart::kAfterBios, forced});

    // To the idle self-branch: a step that ran code (the clock moved) and
    // left R[15] where it was.
    bool idle = false;
    while (!idle && machine.ppu().frame_count < kMaxFrames) {
        const std::uint32_t pc = g_cpu.R[15];
        const std::uint64_t clock = g_runtime_cycles;
        const rt::GuestStep step = rt::guest_step();
        idle = !step.halted && g_cpu.R[15] == pc && g_runtime_cycles != clock;
    }
    ASSERT_TRUE(idle) << "no idle loop within " << kMaxFrames << " frames; pc 0x" << std::hex << g_cpu.R[15];
    EXPECT_EQ(g_cpu.R[12], 0u) << "first failed test: " << g_cpu.R[12];

    // The screen is drawn before the idle loop; the next VBlank latches it.
    const std::uint64_t latched_by = machine.ppu().frame_count + 2;
    while (machine.ppu().frame_count < latched_by) rt::guest_step();
    ASSERT_TRUE(machine.ppu().latched);
    EXPECT_EQ(halvex::common::crc32(machine.ppu().latched_frame.data(), gba::kNativeFrameBytes),
              kAllTestsPassedCrc);
}

INSTANTIATE_TEST_SUITE_P(Modes, AttachTestRom, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "forced_interpretation" : "bridge");
                         });

}  // namespace
