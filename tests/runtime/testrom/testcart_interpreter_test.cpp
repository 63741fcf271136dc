// The test cartridge's CPU programs on the reference interpreter over the
// small test machine (post-BIOS start, no devices, the division service
// only): each requested program passes its own checks and the run reaches
// the idle loop's first VBlankIntrWait.

#include <gtest/gtest.h>

#include "gba_test_machine/gba_test_machine.h"
#include "testcart_files.h"
#include "testcart_mailbox.h"

namespace {

using halvex::runtime::testing::expected_workload_digest;
using halvex::runtime::testing::program_failure;
using halvex::runtime::testing::read_mailbox;
using halvex::runtime::testing::testcart_program_name;
using halvex::tools::GbaTestMachine;
using halvex::tools::StopReason;

class TestcartOnInterpreter : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(TestcartOnInterpreter, ProgramPassesAndReachesTheIdleLoop) {
    TESTCART_REQUIRE_PROGRAMS();
    const std::uint32_t program = GetParam();
    GbaTestMachine m;
    std::string error;
    ASSERT_TRUE(m.load_rom_file(HALVEX_TESTCART_ROM, &error)) << error;
    m.bus().write32(TC_MAILBOX_ADDR, 1u << program);
    const auto outcome = m.run(20'000'000);
    ASSERT_EQ(outcome.reason, StopReason::UnknownSwi)
        << halvex::tools::stop_reason_text(outcome.reason) << " at 0x" << std::hex << outcome.pc;
    EXPECT_EQ(outcome.swi, 5u) << "the idle loop's VBlankIntrWait";
    const tc_mailbox mb = read_mailbox([&](std::uint32_t a) { return m.bus().read32(a); });
    EXPECT_EQ(mb.magic, TC_MAGIC);
    EXPECT_EQ(mb.done, TC_DONE);
    EXPECT_EQ(program_failure(mb, program), "");
    EXPECT_NE(mb.result[program].digest, 0u) << "every program records its values";
    for (std::uint32_t p = 0; p < TC_PROGRAM_COUNT; ++p) {
        if (p != program) {
            EXPECT_EQ(mb.result[p].status, 0u) << testcart_program_name(p) << " was not requested";
        }
    }
    if (program == TC_PROG_WORKLOAD) {
        EXPECT_EQ(mb.workload_digest, expected_workload_digest(TC_WORKLOAD_DEFAULT_ROUNDS));
    }
}

// The programs that need no BIOS service but Div and no device.
INSTANTIATE_TEST_SUITE_P(CpuPrograms, TestcartOnInterpreter,
                         ::testing::Values(TC_PROG_ALU, TC_PROG_UNALIGNED, TC_PROG_LDM_STM, TC_PROG_MODES,
                                           TC_PROG_IWRAM, TC_PROG_SAVE, TC_PROG_WORKLOAD),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return std::string(testcart_program_name(info.param));
                         });

}  // namespace
