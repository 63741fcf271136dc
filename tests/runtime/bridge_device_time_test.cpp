// Guest code run through the interpreter bridge reaches memory through the
// runtime's bus entry points, as translated code and the forced step do: a
// timer started and read in bridged code counts exactly as in forced
// interpretation (before the write the devices catch up with the cycles
// already spent, and the read sees the present count).

#include <gtest/gtest.h>

#include <memory>

#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/active/active_machine.h"
#include "runtime/support/guest_code.h"
#include "runtime/support/runtime_support.h"

namespace {

using halvex::runtime::testing::attach_machine;
using halvex::runtime::testing::load_thumb;
using halvex::runtime::testing::reset_support;
using halvex::runtime::testing::support;

constexpr uint32_t kRam = 0x02000100;
constexpr uint32_t kEnd = kRam + 0x0C;  // the closing b .

struct Outcome {
    uint32_t count;
    uint64_t cycles;
};

// Thumb code in work RAM (never translated): after some cycles spent,
// start timer 0 at prescaler 1, two instructions later read its count.
Outcome run_timer_program(bool bridged) {
    reset_support();
    support().claim_misses = false;
    gba::GbaMachine machine;
    gba::GbaBus* bus = &machine.bus();
    attach_machine(machine);
    load_thumb(*bus, kRam,
               {0x4803,  // ldr r0, =0x04000100
                0x4904,  // ldr r1, =0x00800000 (reload 0, control: enabled, prescaler 1)
                0x6001,  // str r1, [r0]
                0x46C0,  // nop
                0x46C0,  // nop
                0x8803,  // ldrh r3, [r0]
                0xE7FE,  // b .
                0x0000});
    bus->write32(kRam + 0x10, 0x04000100);
    bus->write32(kRam + 0x14, 0x00800000);
    g_cpu.cpsr = CPSR_T_BIT | ARM_MODE_SYS;
    g_cpu.R[13] = 0x03007F00;
    g_cpu.R[15] = kRam;
    runtime_tick(500);  // cycles the devices have not seen yet
    g_runtime_break_pc = kEnd;
    if (bridged) {
        runtime_dispatch(kRam);
    } else {
        g_force_interp = 1;
        while (g_cpu.R[15] != kEnd) runtime_force_interp_step();
    }
    Outcome out{g_cpu.R[3], g_runtime_cycles};
    reset_support();
    return out;
}

TEST(BridgeDeviceTime, TimerStartedAndReadInBridgedCodeCountsAsInForcedInterpretation) {
    const Outcome forced = run_timer_program(false);
    const Outcome bridged = run_timer_program(true);
    EXPECT_GT(forced.count, 0u);
    EXPECT_LT(forced.count, 32u) << "the count covers the two nops and the load, not the 500 cycles before";
    EXPECT_EQ(bridged.count, forced.count);
    EXPECT_EQ(bridged.cycles, forced.cycles);
}

}  // namespace
