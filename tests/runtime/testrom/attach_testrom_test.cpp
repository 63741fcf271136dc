// A public CPU test program on the whole machine through the runtime, as a
// session runs it: gba::GbaMachine built from the cartridge, attached with
// the BIOS intro skipped and the high-level BIOS, driven by the session loop,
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
#include "session/session_loop.h"

namespace {

namespace rt = halvex::runtime;

// CRC-32 of the latched 240 x 160 "All tests passed" screen, as the machine's
// test-ROM run latches it.
constexpr std::uint32_t kAllTestsPassedCrc = 0x12FDAE0B;
constexpr std::int64_t kMaxFrames = 60;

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
    halvex::SessionCounters counters;
    bool idle = false;
    {
        halvex::SessionLoop loop(machine, counters);
        loop.set_limits({halvex::kNoStepLimit, kMaxFrames});
        loop.set_stop_probe(
            [](void* context, const halvex::LoopStep& step) {
                const bool at_idle =
                    !step.halted && g_cpu.R[15] == step.pc_before && g_runtime_cycles != step.clock_before;
                *static_cast<bool*>(context) = at_idle;
                return at_idle;
            },
            &idle);
        loop.run();
    }
    ASSERT_TRUE(idle) << "no idle loop within " << kMaxFrames << " frames; pc 0x" << std::hex << g_cpu.R[15];
    EXPECT_EQ(g_cpu.R[12], 0u) << "first failed test: " << g_cpu.R[12];

    // The screen is drawn before the idle loop; the next VBlank latches it.
    halvex::SessionLoop two_frames(machine, counters);
    two_frames.set_limits({halvex::kNoStepLimit, 2});
    two_frames.run();
    ASSERT_TRUE(machine.ppu().latched);
    EXPECT_EQ(halvex::common::crc32(machine.ppu().latched_frame.data(), gba::kNativeFrameBytes),
              kAllTestsPassedCrc);
}

INSTANTIATE_TEST_SUITE_P(Modes, AttachTestRom, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "forced_interpretation" : "bridge");
                         });

}  // namespace
