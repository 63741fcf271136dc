// The test cartridge on the whole machine and the reference interpreter,
// started from reset through the test BIOS: every program passes its own
// checks, alone and all in one run, and the run settles in the idle loop.
// This is the reference the translated runs are held to.

#include <gtest/gtest.h>

#include "harness/testcart_mailbox.h"
#include "machine/support/machine_runner.h"
#include "testcart_files.h"

namespace {

using halvex::runtime::testing::expected_workload_digest;
using halvex::runtime::testing::program_failure;
using halvex::runtime::testing::read_binary;
using halvex::runtime::testing::read_mailbox;
using halvex::runtime::testing::testcart_program_name;

// Runs the requested programs from reset; the mailbox once they are done.
tc_mailbox run_on_machine(std::uint32_t request, machine_test::MachineRunner& m) {
    m.use_bios_image(read_binary(HALVEX_TESTBIOS_IMAGE));
    m.load_rom(read_binary(HALVEX_TESTCART_ROM));
    m.start_at_reset();
    m.bus().write32(TC_MAILBOX_ADDR, request);
    auto mailbox = [&] { return read_mailbox([&](std::uint32_t a) { return m.bus().read32(a); }); };
    for (int frame = 0; frame < 600 && mailbox().done != TC_DONE; ++frame) {
        const auto st = m.run_frames(1, true);
        EXPECT_EQ(st.reason, machine_test::StopReason::FrameLimit)
            << machine_test::stop_reason_text(st.reason) << " at 0x" << std::hex << st.pc;
        if (st.reason != machine_test::StopReason::FrameLimit) break;
    }
    m.run_frames(2, true);
    return mailbox();
}

class TestcartOnMachine : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(TestcartOnMachine, ProgramPasses) {
    TESTCART_REQUIRE_PROGRAMS();
    const std::uint32_t program = GetParam();
    machine_test::MachineRunner m;
    const tc_mailbox mb = run_on_machine(1u << program, m);
    EXPECT_EQ(mb.magic, TC_MAGIC);
    ASSERT_EQ(mb.done, TC_DONE) << "stopped in program " << testcart_program_name(mb.current);
    EXPECT_EQ(program_failure(mb, program), "");
    EXPECT_GE(mb.idle_frames, 1u);
}

INSTANTIATE_TEST_SUITE_P(Programs, TestcartOnMachine, ::testing::Range<std::uint32_t>(0, TC_PROGRAM_COUNT),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return std::string(testcart_program_name(info.param));
                         });

TEST(TestcartOnMachine, AllProgramsInOneRun) {
    TESTCART_REQUIRE_PROGRAMS();
    machine_test::MachineRunner m;
    const tc_mailbox mb = run_on_machine(0, m);
    ASSERT_EQ(mb.done, TC_DONE) << "stopped in program " << testcart_program_name(mb.current);
    for (std::uint32_t p = 0; p < TC_PROGRAM_COUNT; ++p) EXPECT_EQ(program_failure(mb, p), "");
    EXPECT_EQ(mb.workload_digest, expected_workload_digest(TC_WORKLOAD_DEFAULT_ROUNDS));
    EXPECT_NE(m.latched_frame_crc(), 0u);
}

}  // namespace
