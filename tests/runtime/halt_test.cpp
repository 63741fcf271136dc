// HALT as a guest program sees it: hand-written routines in the translated
// shape over the real machine, driven by the session's guest step. The CPU
// halts by writing HALTCNT; the halt ends when an enabled interrupt source
// is requested (IE & IF), whatever IME and the I bit say, and leaving it
// costs 7 cycles. The interrupt itself is taken only when it is enabled.

#include <gtest/gtest.h>

#include "runtime/active/device_timing.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::guest_step;
using halvex::runtime::testing::MachineTest;
using halvex::runtime::testing::TestTables;

uint16_t g_ime;
uint32_t g_cpsr_i;
uint64_t g_vblank_clock;   // the clock when the VBlank that ends the halt started
uint64_t g_resume_clock;   // the clock when the instruction after HALTCNT ran
uint64_t g_handler_clock;  // the clock at the interrupt handler's entry
int32_t g_handler_from_halt;

// IE = VBlank, DISPSTAT = VBlank interrupt, IME, the I bit, then HALTCNT.
void program_0100() {
    ROUTINE_INSN(0x08000100);
    bus_write_u16(0x04000200, 0x0001);
    ROUTINE_NEXT(0x08000104, 1);
    ROUTINE_INSN(0x08000104);
    bus_write_u16(0x04000004, 0x0008);
    ROUTINE_NEXT(0x08000108, 1);
    ROUTINE_INSN(0x08000108);
    bus_write_u16(0x04000208, g_ime);
    ROUTINE_NEXT(0x0800010C, 1);
    ROUTINE_INSN(0x0800010C);
    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_I_BIT) | g_cpsr_i;
    ROUTINE_NEXT(0x08000110, 1);
    ROUTINE_INSN(0x08000110);
    bus_write_u8(0x04000301, 0x00);
    ROUTINE_NEXT(0x08000114, 1);
    ROUTINE_INSN(0x08000114);
    g_resume_clock = g_runtime_cycles;
    ROUTINE_NEXT(0x08000118, 1);
    ROUTINE_INSN(0x08000118);  // the break address
}

// The game routine entered again after the halt (each entry pc is a routine
// of its own).
void resume_0114() {
    ROUTINE_INSN(0x08000114);
    g_resume_clock = g_runtime_cycles;
    ROUTINE_NEXT(0x08000118, 1);
    ROUTINE_INSN(0x08000118);
}

// The interrupt vector: acknowledges IF and returns.
void irq_vector_0018() {
    g_handler_clock = g_runtime_cycles;
    g_handler_from_halt = g_runtime_irq_from_halt;
    bus_write_u16(0x04000202, 0x0001);
    runtime_exception_return(g_cpu.R[14] - 4);
}

class Halt : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_vblank_clock = g_resume_clock = g_handler_clock = 0;
        g_handler_from_halt = -1;
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[13] = 0x03007F00;
        g_cpu.r13_bank[2] = 0x03007FA0;
        g_runtime_break_pc = 0x08000118;
        halvex::runtime_set_vblank_input_hook([] { g_vblank_clock = g_runtime_cycles; });
    }

    // Runs the program from its start with the session's steps until it
    // reaches the break address (or gives up after two frames of steps).
    void run_program() {
        g_cpu.R[15] = 0x08000100;
        for (int steps = 0; steps < 600 && g_cpu.R[15] != 0x08000118; ++steps) guest_step();
    }

    TestTables tables_{{{0x08000100, 0, program_0100}, {0x08000114, 0, resume_0114}},
                       {{0x18, 0, irq_vector_0018}}};
};

TEST_F(Halt, EndsAtTheRequestWithImeClearAndTakesNoInterrupt) {
    g_ime = 0;
    g_cpsr_i = 0;
    run_program();
    ASSERT_EQ(g_cpu.R[15], 0x08000118u) << "the halt never ended";
    EXPECT_FALSE(bus.io.halted);
    EXPECT_EQ(g_runtime_irq_entries, 0u);
    EXPECT_EQ(bus.io.if_reg() & 1u, 1u) << "the request stays pending";
    EXPECT_EQ(ppu.line, 160u);
    EXPECT_EQ(g_resume_clock, g_vblank_clock + 7) << "leaving HALT costs 7 cycles";
}

TEST_F(Halt, EndsAtTheRequestWithTheIBitSetAndTakesNoInterrupt) {
    g_ime = 1;
    g_cpsr_i = CPSR_I_BIT;
    run_program();
    ASSERT_EQ(g_cpu.R[15], 0x08000118u) << "the halt never ended";
    EXPECT_EQ(g_runtime_irq_entries, 0u);
    EXPECT_EQ(g_resume_clock, g_vblank_clock + 7);
}

TEST_F(Halt, EnabledInterruptIsTakenFromTheHaltAfterTheWakeCycles) {
    g_ime = 1;
    g_cpsr_i = 0;
    run_program();
    ASSERT_EQ(g_cpu.R[15], 0x08000118u);
    EXPECT_EQ(g_runtime_irq_entries, 1u);
    EXPECT_EQ(g_handler_from_halt, 1);
    EXPECT_EQ(g_handler_clock, g_vblank_clock + 7);
    EXPECT_EQ(bus.io.if_reg() & 1u, 0u) << "acknowledged by the handler";
}

// The wake on its own: with the CPU halted and the VBlank 4 cycles ahead, the
// tick that reaches it enters the handler 7 cycles later than the same tick
// without a halt.
TEST_F(Halt, WakeAddsExactlySevenCyclesBeforeTheHandler) {
    for (const bool halted : {false, true}) {
        halvex::runtime::reset_timing_state();
        bus.io.store16(0x200, 0x0001);  // IE
        bus.io.store16(0x202, 0x0000);  // IF
        bus.io.store16(0x208, 0x0001);  // IME
        bus.io.store16(0x004, 0x0008);  // DISPSTAT
        bus.io.halted = halted;
        ppu.line = ppu.vcount = 159;
        ppu.dot = 307;
        ppu.cycle_remainder = 0;
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[15] = 0x08000200;
        runtime_tick(4);
        EXPECT_EQ(g_handler_clock, halted ? 11u : 4u);
        EXPECT_EQ(g_handler_from_halt, halted ? 1 : 0);
        EXPECT_EQ(g_runtime_cycles, halted ? 11u : 4u);
        EXPECT_EQ(ppu.dot, halted ? 1u : 0u) << "the devices saw the 7 cycles too";
        EXPECT_FALSE(bus.io.halted);
    }
}

}  // namespace
