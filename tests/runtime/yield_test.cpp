// The yield test before every guest instruction: a hook claiming the
// address, the vertical-blank rule with present-in-place mode and its
// call-depth limit, the halted CPU and the break address.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "machine/bios/gba_bios.h"
#include "runtime/active/device_timing.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::MachineTest;

class Yield : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = 0x08000100;
    }
    // Runs the picture processor into the next vertical blank.
    void next_vblank() {
        const uint64_t before = g_runtime_vblank_starts;
        while (g_runtime_vblank_starts == before) runtime_tick(1000);
    }
};

TEST_F(Yield, NewVblankYieldsOnceInUserOrSystemMode) {
    EXPECT_FALSE(runtime_should_yield());
    next_vblank();
    EXPECT_TRUE(runtime_should_yield());
    EXPECT_FALSE(runtime_should_yield()) << "once per vertical blank";
    g_cpu.cpsr = ARM_MODE_USR;
    next_vblank();
    EXPECT_TRUE(runtime_should_yield());
}

TEST_F(Yield, VblankInOtherModesWaitsForTheFirstInstructionBackInUserOrSystemMode) {
    for (const uint32_t mode : {ARM_MODE_IRQ, ARM_MODE_SVC, ARM_MODE_FIQ, ARM_MODE_UND, ARM_MODE_ABT}) {
        g_cpu.cpsr = mode;
        next_vblank();
        EXPECT_FALSE(runtime_should_yield()) << std::hex << mode;
        g_cpu.cpsr = ARM_MODE_SYS;
        EXPECT_TRUE(runtime_should_yield()) << std::hex << mode;
    }
}

TEST_F(Yield, VblankInsideAnInterruptHandlerDoesNotYield) {
    next_vblank();
    g_irq_nest_depth = 1;
    EXPECT_FALSE(runtime_should_yield());
    g_irq_nest_depth = 0;
    EXPECT_TRUE(runtime_should_yield());
}

// Present-in-place: the hook presents the frame from inside the call and the
// guest goes on; its quit request makes every call outside handlers yield
// until a new hook is installed.
TEST_F(Yield, FramePresentHookPresentsInPlaceAndItsQuitSticks) {
    int presents = 0;
    bool quit = false;
    halvex::runtime_set_frame_present_hook([&] {
        ++presents;
        return quit;
    });
    next_vblank();
    EXPECT_FALSE(runtime_should_yield());
    EXPECT_EQ(presents, 1);
    quit = true;
    next_vblank();
    EXPECT_TRUE(runtime_should_yield());
    EXPECT_TRUE(g_frame_present_quit);
    EXPECT_TRUE(runtime_should_yield()) << "every later call yields";
    g_irq_nest_depth = 1;
    EXPECT_FALSE(runtime_should_yield()) << "except inside interrupt handlers";
    g_irq_nest_depth = 0;
    halvex::runtime_set_frame_present_hook([] { return false; });
    EXPECT_FALSE(g_frame_present_quit);
    EXPECT_FALSE(runtime_should_yield());
    EXPECT_EQ(presents, 2);
}

// Nested guest calls as deep as the limit: each new vertical blank unwinds,
// with a message at the 1st, 2nd, 4th... unwind.
TEST_F(Yield, PresentInPlaceUnwindsAtTheCallDepthLimit) {
    halvex::runtime_set_frame_present_hook([] { return false; });
    for (uint32_t i = 0; i < 600; ++i) runtime_call_push_return(0x08001000 + 4 * i);
    ASSERT_EQ(halvex::present_in_place_call_depth_limit(), 512u)
        << "HALVEX_PRESENT_IN_PLACE_CALL_DEPTH is set";
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) {
        next_vblank();
        g_cpu.R[15] = 0x08000200 + 2 * i;
        EXPECT_TRUE(runtime_should_yield());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "runtime: present-in-place call-depth unwind depth=600 limit=512 count=1 pc=0x08000200\n"
              "runtime: present-in-place call-depth unwind depth=600 limit=512 count=2 pc=0x08000202\n"
              "runtime: present-in-place call-depth unwind depth=600 limit=512 count=4 pc=0x08000206\n");
    runtime_call_stack_restore(nullptr, 0);
}

TEST_F(Yield, HaltedAndBreakAddress) {
    bus.io.halted = true;
    EXPECT_TRUE(runtime_should_yield());
    bus.io.halted = false;
    EXPECT_FALSE(runtime_should_yield());
    g_runtime_break_pc = 0x08000104;
    EXPECT_FALSE(runtime_should_yield());
    g_cpu.R[15] = 0x08000104;
    EXPECT_TRUE(runtime_should_yield());
}

// The vertical-blank rule decides on its own: when it lets the guest go on
// in place, that call looks neither at the halted flag nor at the break
// address.
TEST_F(Yield, PresentInPlaceCallLooksNoFurther) {
    halvex::runtime_set_frame_present_hook([] { return false; });
    next_vblank();
    bus.io.halted = true;
    EXPECT_FALSE(runtime_should_yield());
    EXPECT_TRUE(runtime_should_yield());
}

TEST_F(Yield, ForceInterpretationHookClaimsUnlessAStepIsActive) {
    static uint32_t seen_pc, seen_thumb;
    g_runtime_force_interp_hook = [](uint32_t pc, uint32_t thumb) {
        seen_pc = pc;
        seen_thumb = thumb;
        return 1;
    };
    g_cpu.cpsr = ARM_MODE_SYS | CPSR_T_BIT;
    g_cpu.R[15] = 0x08000203;
    EXPECT_TRUE(runtime_should_yield());
    EXPECT_EQ(seen_pc, 0x08000202u);
    EXPECT_EQ(seen_thumb, 1u);
    g_runtime_force_interp_step_active = 1;
    EXPECT_FALSE(runtime_should_yield());
}

// Code in the BIOS leaves its prefetched word on the bus.
TEST_F(Yield, BiosCodeRefreshesTheOpenBusLatch) {
    gba::GbaBios bios;
    bios.loaded = true;
    for (uint32_t i = 0; i < 16; ++i) bios.image[i] = static_cast<uint8_t>(0x10 + i);
    bus.bios = &bios;
    g_cpu.R[15] = 0x00000000;
    runtime_should_yield();
    EXPECT_EQ(bus.bios_latch, 0x1B1A1918u) << "ARM: the word at pc + 8";
    g_cpu.cpsr |= CPSR_T_BIT;
    g_cpu.R[15] = 0x00000002;
    runtime_should_yield();
    EXPECT_EQ(bus.bios_latch, 0x17161716u) << "Thumb: the halfword at pc + 4 twice";
    g_cpu.R[15] = 0x08000000;
    runtime_should_yield();
    EXPECT_EQ(bus.bios_latch, 0x17161716u) << "outside the BIOS nothing changes";
    bus.bios = nullptr;
}

TEST(PresentInPlaceCallDepth, ParsedWithTheBaseOfItsPrefix) {
    using halvex::runtime::parse_present_in_place_call_depth;
    static const struct {
        const char* value;
        uint32_t limit;
    } kCases[] = {{nullptr, 512}, {"", 512},      {"abc", 512},   {"0", 512}, {"1024", 512}, {"-1", 512},
                  {"1", 1},       {"1023", 1023}, {"0x100", 256}, {"010", 8}, {"600", 600}};
    for (const auto& c : kCases)
        EXPECT_EQ(parse_present_in_place_call_depth(c.value), c.limit) << (c.value ? c.value : "(unset)");
}

using YieldDeathTest = Yield;

// The switches are read once per process: each case runs in a child.
TEST_F(YieldDeathTest, CallDepthLimitFromTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* value : {"abc", "0", "1024"}) {
        EXPECT_EXIT(
            {
                setenv("HALVEX_PRESENT_IN_PLACE_CALL_DEPTH", value, 1);
                std::exit(halvex::present_in_place_call_depth_limit() == 512 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << value;
    }
    EXPECT_EXIT(
        {
            setenv("HALVEX_PRESENT_IN_PLACE_CALL_DEPTH", "0x100", 1);
            std::exit(halvex::present_in_place_call_depth_limit() == 256 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(YieldDeathTest, VblankRuleOffOnlyForExactlyZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* value : {"0", "00"}) {
        EXPECT_EXIT(
            {
                setenv("HALVEX_YIELD_ON_VBLANK", value, 1);
                next_vblank();
                std::exit(runtime_should_yield() ? 1 : 0);
            },
            ::testing::ExitedWithCode(std::string(value) == "0" ? 0 : 1), "")
            << value;
    }
}

}  // namespace
