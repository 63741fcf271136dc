// The interpreter bridge and the miss handler against the real dispatch and
// call-return stack: the stop it chooses, the return to translated code, the
// yield test before every bridged instruction, software interrupts and
// interrupt returns inside it, its limits and its failure report; and the
// register-file conversion it uses.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "armv4t/interpreter/interpreter.h"
#include "runtime/active/active_machine.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/diag/self_heal.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/support/guest_code.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"
#include "support/scoped_env.h"

namespace {

using halvex::runtime::guest_step;
using halvex::runtime::testing::load_arm;
using halvex::runtime::testing::load_thumb;
using halvex::runtime::testing::MachineTest;
using halvex::runtime::testing::routine_call;
using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::support;
using halvex::runtime::testing::TestTables;

constexpr uint32_t kRom = 0x08000100;
constexpr uint16_t kThumbUndefined = 0xE800;

// A top-level dispatch as the session's guest step makes it.
void step_at(uint32_t pc) {
    g_cpu.R[15] = pc;
    runtime_dispatch(pc);
    runtime_call_stack_restore(nullptr, 0);
}

// Misses reach the real miss handler; code runs in Thumb System mode, on the
// flat test bus (Bridge) or on the real machine (BridgeOnMachine).
template <class Base>
class BridgeFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        support().claim_misses = false;
        g_cpu.cpsr = CPSR_T_BIT | ARM_MODE_SYS;
        g_cpu.R[13] = 0x03007F00;
    }
};
using Bridge = BridgeFixture<RuntimeTest>;
using BridgeOnMachine = BridgeFixture<MachineTest>;

// --- Register-file conversion.

TEST(InterpCpu, OneRecordWhoseStatusKeepsOnlyItsFields) {
    ArmCpuState a{};
    for (uint32_t i = 0; i < 16; ++i) a.R[i] = 0x100 + i;
    a.cpsr = 0xA0000000u | CPSR_I_BIT | CPSR_T_BIT | ARM_MODE_IRQ | 0x0FFFFF00u;  // junk in the unnamed bits
    for (uint32_t i = 0; i < 6; ++i) {
        a.r13_bank[i] = 0x1300 + i;
        a.r14_bank[i] = 0x1400 + i;
        a.spsr_bank[i] = 0x5000 + i;
    }
    for (uint32_t i = 0; i < 5; ++i) {
        a.user_r8_r12[i] = 0x800 + i;
        a.fiq_r8_r12[i] = 0xF800 + i;
    }
    // The interpreter's fields are the runtime's words.
    armv4t::CPUState& view = halvex::interp_view(a);
    EXPECT_EQ(view.r[15], 0x10Fu);
    EXPECT_TRUE(view.cpsr.n && !view.cpsr.z && view.cpsr.c && !view.cpsr.v && view.cpsr.i && !view.cpsr.f);
    EXPECT_TRUE(view.cpsr.t);
    EXPECT_EQ(view.cpsr.mode, ARM_MODE_IRQ);
    view.cpsr.z = 1;
    view.cpsr.mode = ARM_MODE_SVC;
    EXPECT_EQ(a.cpsr, 0xE0000000u | CPSR_I_BIT | CPSR_T_BIT | ARM_MODE_SVC | 0x0FFFFF00u);

    armv4t::CPUState s{};
    halvex::load_arm_cpu_into_interp(a, s);
    EXPECT_EQ(armv4t::psr_bits(s.cpsr), 0xE0000000u | CPSR_I_BIT | CPSR_T_BIT | ARM_MODE_SVC)
        << "only N Z C V I F T and the mode come in";
    EXPECT_EQ(s.spsr_bank[5], 0x5005u);
    EXPECT_EQ(s.fiq_r8_r12[4], 0xF804u);

    armv4t::set_psr_bits(s.cpsr, armv4t::psr_bits(s.cpsr) | 0x00FF0000u);
    const ArmCpuState back = halvex::arm_cpu_of(s);
    EXPECT_EQ(back.cpsr, 0xE0000000u | CPSR_I_BIT | CPSR_T_BIT | ARM_MODE_SVC)
        << "every other bit stored as 0";
    a.cpsr = back.cpsr;
    EXPECT_EQ(std::memcmp(&back, &a, sizeof a), 0) << "everything else round-trips unchanged";
}

// --- Stops and returns.

// A translated caller with an older call pending makes a BL into IWRAM code
// that has no routine; the bridge runs it back to the return address and
// pops exactly that call.
uint32_t g_after_call;
void t_caller_0400() {
    ROUTINE_INSN(0x08000400);  // bl 0x03000100
    if (!routine_call(0x08000405, 0x03000100)) return;
    ROUTINE_NEXT(0x08000404, 0);
    ROUTINE_INSN(0x08000404);  // movs r4, #1
    g_cpu.R[4] = 1;
    g_after_call = runtime_call_stack_depth();
    ROUTINE_NEXT(0x08000406, 1);
    ROUTINE_INSN(0x08000406);
}

TEST_F(Bridge, IwramMissReturningToTranslatedCodePopsExactlyOneEntry) {
    TestTables tables({{0x08000400, 1, t_caller_0400}});
    load_thumb(bus, 0x03000100, {0x2305, 0x4770});  // movs r3, #5; bx lr
    g_runtime_break_pc = 0x08000406;
    g_after_call = 99;
    runtime_call_push_return(0x08000500);  // an older pending call
    g_cpu.R[15] = 0x08000400;
    runtime_dispatch(0x08000400);
    EXPECT_EQ(g_cpu.R[3], 5u);
    EXPECT_EQ(g_cpu.R[4], 1u) << "the caller went on after its call";
    EXPECT_EQ(g_after_call, 1u);
    EXPECT_EQ(runtime_call_stack_depth(), 1u);
    EXPECT_EQ(runtime_call_stack_data()[0], 0x08000500u) << "the older call is still pending";
    EXPECT_EQ(g_cpu.R[15], 0x08000406u);
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 2u);
    EXPECT_EQ(bus.pc, 0x08000404u) << "the bus was told the final pc";
}

TEST_F(Bridge, TopLevelMissStopsAtTheLinkRegisterOrEarlierAtTranslatedCode) {
    static int ran;
    ran = 0;
    TestTables tables({{0x08000300, 1, [] { ++ran; }}});
    // LR fallback: straight-line code that returns to a pc without a routine.
    load_thumb(bus, kRom, {0x2001, 0x4770});  // movs r0, #1; bx lr
    g_cpu.R[14] = 0x08000201;
    step_at(kRom);
    EXPECT_EQ(g_cpu.R[15], 0x08000200u);
    EXPECT_EQ(g_cpu.R[0], 1u);
    // A branch to translated code before the link register is reached.
    load_thumb(bus, 0x08000200, {0x2102, 0xE07D});  // movs r1, #2; b 0x08000300
    g_cpu.R[14] = 0x08000601;
    step_at(0x08000200);
    EXPECT_EQ(g_cpu.R[15], 0x08000300u);
    EXPECT_EQ(g_cpu.R[1], 2u);
    EXPECT_EQ(ran, 0) << "the bridge stops there; the routine runs at the next dispatch";
    EXPECT_EQ(halvex::self_heal_distinct_misses(), 2u);
}

// Translated code is looked for only after a change of flow: falling
// through a routine's entry goes on interpreting. Under a pending call the
// jump into translated code is dispatched from the bridge, as a translated
// routine leaves for another, so the waiting caller sees its return.
TEST_F(Bridge, RomCodeUnderACallHandsOverToTranslatedCodeOnlyAfterAJump) {
    static int ran;
    ran = 0;
    TestTables tables({{0x08000802, 1, [] { ++ran; }}, {0x08000A00, 1, [] { ++ran; }}});
    // movs r0,#1; movs r1,#2 (an entry, fallen into); b 0x808; movs r0,#9; ldr r2,=0x08000A01; bx r2
    load_thumb(bus, 0x08000800, {0x2001, 0x2102, 0xE000, 0x2009, 0x4A01, 0x4710});
    bus.write32(0x08000810, 0x08000A01);
    runtime_call_push_return(0x08000900);
    g_cpu.R[15] = 0x08000800;
    runtime_dispatch(0x08000800);
    EXPECT_EQ(g_cpu.R[0], 1u);
    EXPECT_EQ(g_cpu.R[1], 2u);
    EXPECT_EQ(g_cpu.R[15], 0x08000A00u);
    EXPECT_EQ(ran, 1) << "the routine jumped to ran from the bridge";
    EXPECT_EQ(runtime_call_stack_depth(), 1u) << "the awaited return has not happened";
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 5u);
}

// A translated ARM routine that adds 1 to R5 and returns through the link
// register, as translated code returns.
int g_callee_runs;
void t_callee_0600() {
    ROUTINE_INSN(0x08000600);  // add r5, r5, #1
    ++g_callee_runs;
    g_cpu.R[5] += 1;
    ROUTINE_NEXT(0x08000604, 1);
    ROUTINE_INSN(0x08000604);  // bx lr
    g_cpu.R[15] = g_cpu.R[14] & ~1u;
    runtime_tick(3);
    if (runtime_call_should_return(g_cpu.R[15])) return;
    runtime_dispatch(g_cpu.R[15]);
}

// Work-RAM code calls a translated routine beyond BL's reach (mov lr, pc;
// bx r2): the routine runs natively as a nested call and the bridge goes on
// after it, to its stop, with the call-return stack as it was.
TEST_F(Bridge, BridgedCodeCallsTranslatedRoutinesAndGoesOnAfterThem) {
    g_callee_runs = 0;
    TestTables tables({{0x08000600, 0, t_callee_0600}});
    // mov lr, pc; bx r2; mov r3, #7; bx r9
    load_arm(bus, 0x03000100, {0xE1A0E00F, 0xE12FFF12, 0xE3A03007, 0xE12FFF19});
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[2] = 0x08000600;
    g_cpu.R[9] = 0x08000200;
    g_cpu.R[14] = 0x08000200;  // the stop at top level
    g_cpu.R[15] = 0x03000100;
    runtime_dispatch(0x03000100);
    EXPECT_EQ(g_callee_runs, 1);
    EXPECT_EQ(g_cpu.R[5], 1u);
    EXPECT_EQ(g_cpu.R[3], 7u) << "the bridge went on after the call";
    EXPECT_EQ(g_cpu.R[15], 0x08000200u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 4u) << "the callee was not interpreted";
}

// Bridged code that returns to an older pending call than the one it was
// called for ends the bridge with that call popped and every newer one, as a
// translated return does; the translated caller goes on natively.
TEST_F(Bridge, AReturnToAnOlderPendingCallEndsTheBridgeThere) {
    load_thumb(bus, 0x03000200, {0x4700});  // bx r0
    g_cpu.R[0] = 0x08000501;
    runtime_call_push_return(0x08000500);
    runtime_call_push_return(0x08000300);  // the call the bridge runs for
    g_cpu.R[15] = 0x03000200;
    runtime_dispatch(0x03000200);
    EXPECT_EQ(g_cpu.R[15], 0x08000500u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 1u);
}

TEST_F(Bridge, ExplicitLimitEndsTheCallWithTheStateReached) {
    load_thumb(bus, kRom, {0x3001, 0xE7FD});  // adds r0, #1; b kRom
    g_cpu.R[14] = 0x08000F01;
    EXPECT_EQ(runtime_bridge_interpret(kRom, 1, 0, 10), 0u);
    EXPECT_EQ(g_cpu.R[0], 6u) << "eleven instructions: the count exceeded the limit";
    EXPECT_EQ(g_cpu.R[15], kRom + 2);
    EXPECT_EQ(runtime_bridge_interpret(kRom, 1, kRom + 2, 0), 1u) << "an explicit stop";
    EXPECT_EQ(g_cpu.R[15], kRom + 2);
}

// --- The yield test before every bridged instruction.

// Bridged code in work RAM halts the CPU by writing HALTCNT through the I/O
// block; the next instruction runs only after an enabled request (here the
// HBlank, with IME clear so no interrupt is taken) has ended the halt.
TEST_F(BridgeOnMachine, CodeAfterAHaltDoesNotRun) {
    constexpr uint32_t kRam = 0x02000100;
    load_thumb(bus, kRam, {0x4902, 0x7008, 0x2207, 0xE7FE, 0x0000, 0x0000});
    // ldr r1, =HALTCNT; strb r0, [r1]; movs r2, #7; b .
    bus.write32(kRam + 12, 0x04000301);
    bus.io.store16(0x200, 0x0002);  // IE: HBlank
    bus.io.store16(0x004, 0x0010);  // DISPSTAT: HBlank request
    step_at(kRam);
    EXPECT_TRUE(bus.io.halted);
    EXPECT_EQ(g_cpu.R[15], kRam + 4) << "R[15] names the instruction that did not run";
    EXPECT_EQ(g_cpu.R[2], 0u);
    step_at(g_cpu.R[15]);
    EXPECT_EQ(g_cpu.R[2], 0u) << "a halted CPU runs nothing";
    guest_step();  // the devices run to the HBlank, whose request ends the halt
    EXPECT_FALSE(bus.io.halted);
    EXPECT_EQ(g_runtime_irq_entries, 0u);
    g_runtime_break_pc = kRam + 6;
    step_at(g_cpu.R[15]);
    EXPECT_EQ(g_cpu.R[2], 7u);
}

// Code that rewrites an instruction of its own straight-line run runs as
// written, the first time and again when the same code is rewritten once
// more (the cached block is checked against memory at every instruction).
TEST_F(BridgeOnMachine, CodeRewrittenAheadRunsAsWritten) {
    constexpr uint32_t kRam = 0x03000100;
    // str r1, [r2]; mov r0, #0; mov r0, #1 (rewritten); bx r9
    load_arm(bus, kRam, {0xE5821000, 0xE3A00000, 0xE3A00001, 0xE12FFF19});
    g_cpu.cpsr = ARM_MODE_SYS;
    for (const uint32_t imm : {2u, 3u}) {
        SCOPED_TRACE(imm);
        g_cpu.R[1] = 0xE3A00000u | imm;  // mov r0, #imm
        g_cpu.R[2] = kRam + 8;
        g_cpu.R[9] = 0x08000200;
        g_cpu.R[14] = 0x08000200;
        step_at(kRam);
        EXPECT_EQ(g_cpu.R[0], imm);
        EXPECT_EQ(g_cpu.R[15], 0x08000200u);
    }
}

// A Thumb load multiple with an empty register list loads R15 (and moves
// the base by 64): the instructions after it in its straight-line run never
// run.
TEST_F(BridgeOnMachine, ThumbLoadMultipleWithAnEmptyListBranches) {
    constexpr uint32_t kRam = 0x02000100;
    // movs r4, #4; ldmia r0!, {}; movs r1, #1; movs r3, #1; b .
    load_thumb(bus, kRam, {0x2404, 0xC800, 0x2101, 0x2301, 0xE7FE});
    load_thumb(bus, kRam + 0x20, {0x2207, 0xE7FE});  // movs r2, #7; b .
    bus.write32(kRam + 0x40, kRam + 0x20);
    g_cpu.R[0] = kRam + 0x40;
    g_cpu.R[1] = g_cpu.R[2] = g_cpu.R[3] = 0;
    g_runtime_break_pc = kRam + 0x22;
    step_at(kRam);
    EXPECT_EQ(g_cpu.R[1], 0u);
    EXPECT_EQ(g_cpu.R[3], 0u);
    EXPECT_EQ(g_cpu.R[2], 7u);
    EXPECT_EQ(g_cpu.R[4], 4u);
    EXPECT_EQ(g_cpu.R[0], kRam + 0x80);
    EXPECT_EQ(g_cpu.R[15], kRam + 0x22);
}

// Block transfers run inside a straight-line run: a push and a pop in work
// RAM, a store multiple whose words go to the I/O block (out of line, with
// the instruction done whole through the bus) and a load multiple with
// write-back; then the two halves of a long branch with link.
TEST_F(BridgeOnMachine, ThumbBlockTransfersAndLongBranchRunInOneStraightRun) {
    constexpr uint32_t kRam = 0x02000100;
    // movs r4, #5; movs r5, #9; push {r4, r5}; pop {r6, r7};
    // stmia r0!, {r1, r2}; ldmia r3!, {r4}; bl kRam + 0x20
    load_thumb(bus, kRam, {0x2405, 0x2509, 0xB430, 0xBCC0, 0xC006, 0xCB10, 0xF000, 0xF808});
    load_thumb(bus, kRam + 0x20, {0xE7FE});  // b .
    bus.write32(kRam + 0x40, 0x1234);
    g_cpu.R[0] = 0x04000008;  // BG0CNT
    g_cpu.R[1] = 0x01020101;
    g_cpu.R[2] = 0x00040003;
    g_cpu.R[3] = kRam + 0x40;
    g_runtime_break_pc = kRam + 0x20;
    step_at(kRam);
    EXPECT_EQ(g_cpu.R[6], 5u);
    EXPECT_EQ(g_cpu.R[7], 9u);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(bus.read32(0x03007EF8), 5u);
    EXPECT_EQ(bus.io.load16(0x08), 0x0101u);
    EXPECT_EQ(bus.io.load16(0x0A), 0x0102u);
    EXPECT_EQ(bus.io.load16(0x0C), 0x0003u);
    EXPECT_EQ(bus.io.load16(0x0E), 0x0004u);
    EXPECT_EQ(g_cpu.R[0], 0x04000010u);
    EXPECT_EQ(g_cpu.R[4], 0x1234u);
    EXPECT_EQ(g_cpu.R[3], kRam + 0x44);
    EXPECT_EQ(g_cpu.R[14], (kRam + 0x10) | 1u);
    EXPECT_EQ(g_cpu.R[15], kRam + 0x20);
}

// Conditional data processing that runs and that is skipped, a push and a
// pop, and a branch with link closing the run, in ARM code.
TEST_F(BridgeOnMachine, ArmConditionalsAndBlockTransfersRunInOneStraightRun) {
    constexpr uint32_t kRam = 0x03000100;
    // movs r0, #0; addeq r1, r1, #1; addne r2, r2, #1; stmdb sp!, {r1, r2};
    // ldmia sp!, {r4, r5}; bl kRam + 0x20
    load_arm(bus, kRam, {0xE3B00000, 0x02811001, 0x12822001, 0xE92D0006, 0xE8BD0030, 0xEB000001});
    load_arm(bus, kRam + 0x20, {0xEAFFFFFE});  // b .
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.R[1] = 10;
    g_cpu.R[2] = 20;
    g_runtime_break_pc = kRam + 0x20;
    step_at(kRam);
    EXPECT_EQ(g_cpu.R[1], 11u);
    EXPECT_EQ(g_cpu.R[2], 20u);
    EXPECT_EQ(g_cpu.R[4], 11u);
    EXPECT_EQ(g_cpu.R[5], 20u);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[14], kRam + 0x18);
    EXPECT_EQ(g_cpu.R[15], kRam + 0x20);
}

TEST_F(Bridge, BreakAddressInBridgedCodeFires) {
    load_thumb(bus, kRom, {0x2001, 0x2102, 0x2203, 0xE7FE});  // movs r0..r2; b .
    g_runtime_break_pc = kRom + 4;
    step_at(kRom);
    EXPECT_EQ(g_cpu.R[15], kRom + 4);
    EXPECT_EQ(g_cpu.R[1], 2u);
    EXPECT_EQ(g_cpu.R[2], 0u);
}

// With empty dispatch tables the whole program runs through the bridge, one
// session step per frame (the yield test before each bridged instruction
// gives control back at every new VBlank), instead of running into the
// instruction cap.
TEST_F(Bridge, ProgramWithoutTranslatedCodeRunsFrameByFrame) {
    constexpr uint64_t kLineCycles = 1232;
    constexpr uint64_t kFrameCycles = 228 * kLineCycles;
    load_thumb(bus, kRom, {0x3001, 0xE7FD});  // adds r0, #1; b kRom
    g_cpu.R[15] = kRom;
    for (uint64_t frame = 1; frame <= 5; ++frame) {
        step_at(g_cpu.R[15]);
        EXPECT_EQ(g_runtime_vblank_starts, frame);
    }
    // The first VBlank starts at line 160, each later one a frame after it;
    // the step ends before the instruction after the tick that crossed it.
    const uint64_t fifth_vblank = 160 * kLineCycles + 4 * kFrameCycles;
    EXPECT_GE(g_runtime_cycles, fifth_vblank);
    EXPECT_LT(g_runtime_cycles, fifth_vblank + 16);
    EXPECT_GT(g_cpu.R[0], 100000u);
    const uint64_t between = g_cpu.R[15] == kRom + 2 ? 1 : 0;  // stopped after an add
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 2u * g_cpu.R[0] - between);
    uint64_t misses = 0;
    for (const auto& m : halvex::runtime::self_heal_snapshot()) misses += m.count;
    EXPECT_EQ(misses, 5u);
}

// --- Software interrupts and interrupt returns inside the bridge.

TEST_F(Bridge, SoftwareInterruptIsTakenFromTheNextAddress) {
    static uint32_t seen_number, seen_r15;
    g_bios_hle_hook = [](uint32_t number, uint32_t) {
        seen_number = number;
        seen_r15 = g_cpu.R[15];
        g_cpu.R[0] = 42;  // the service's result
        return 1;
    };
    load_thumb(bus, kRom, {0xDF06, 0x1C05, 0xE7FE});  // swi 6; adds r5, r0, #0; b .
    g_runtime_break_pc = kRom + 4;
    step_at(kRom);
    EXPECT_EQ(seen_number, 6u);
    EXPECT_EQ(seen_r15, kRom + 2);
    EXPECT_EQ(g_cpu.R[5], 42u) << "the bridge went on from what g_cpu held after the SWI";
}

TEST_F(Bridge, BridgedInterruptHandlerEndsAtItsReturnAndKeepsTheCallStack) {
    load_arm(bus, 0x18, {0xE3A00001, 0xE25EF004});  // mov r0, #1; subs pc, lr, #4
    g_cpu.cpsr = ARM_MODE_SYS;
    g_cpu.r13_bank[2] = 0x03007FA0;
    bus.write16(0x04000200, 1);
    bus.write16(0x04000202, 1);
    runtime_call_push_return(0x08000700);
    g_cpu.R[15] = 0x08000010;
    runtime_irq(0x08000010);
    EXPECT_EQ(g_cpu.R[15], 0x08000010u);
    EXPECT_EQ(g_cpu.cpsr, ARM_MODE_SYS);
    EXPECT_EQ(g_irq_nest_depth, 0u);
    EXPECT_EQ(runtime_call_stack_depth(), 1u) << "an interrupt return restores no snapshot";
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 2u);
}

// A handler that calls the BIOS, the BIOS bridged too: the bridge that runs
// the BIOS code ends at the BIOS's return (as translated code leaves its
// routine at an exception return), so the handler goes on after its SWI and
// returns; the interrupted code does not run inside the handler.
TEST_F(Bridge, BiosCodeOfASoftwareInterruptInAHandlerEndsAtItsReturn) {
    load_arm(bus, 0x08, {0xE1B0F00E});  // movs pc, lr
    // swi 6; mov r5, #7; subs pc, lr, #4
    load_arm(bus, 0x18, {0xEF060000, 0xE3A05007, 0xE25EF004});
    load_thumb(bus, kRom, {0x3601, 0x3601, 0xE7FE});  // adds r6, #1; adds r6, #1; b .
    g_cpu.r13_bank[2] = 0x03007FA0;
    g_cpu.r13_bank[3] = 0x03007FE0;
    g_runtime_break_pc = kRom + 4;
    g_cpu.R[15] = kRom;
    runtime_irq(kRom);
    EXPECT_EQ(g_cpu.R[5], 7u) << "the handler went on after its SWI";
    EXPECT_EQ(g_cpu.R[6], 0u) << "the interrupted code did not run inside the handler";
    EXPECT_EQ(g_cpu.R[15], kRom);
    EXPECT_EQ(g_cpu.cpsr, CPSR_T_BIT | ARM_MODE_SYS);
    EXPECT_EQ(g_irq_nest_depth, 0u);
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 4u);
}

// An interrupt still requested when a bridged handler returns is taken
// after the next instruction of the interrupted code, as after a translated
// handler's return, not nested inside the handler that is returning.
TEST_F(Bridge, InterruptPendingAtAHandlersReturnIsTakenAfterTheNextInstruction) {
    // The handler acknowledges the lowest requested interrupt and returns:
    // mov r0, #0x04000000; add r0, r0, #0x200; ldrh r1, [r0, #2];
    // rsb r2, r1, #0; and r1, r1, r2; strh r1, [r0, #2]; subs pc, lr, #4
    load_arm(bus, 0x18, {0xE3A00301, 0xE2800C02, 0xE1D010B2, 0xE2612000, 0xE0011002, 0xE1C010B2, 0xE25EF004});
    load_thumb(bus, kRom, {0x3601, 0x3601, 0xE7FE});  // adds r6, #1; adds r6, #1; b .
    g_cpu.r13_bank[2] = 0x03007FA0;
    bus.machine_io = true;
    bus.write16(0x04000200, 0x0003);  // IE: VBlank and HBlank
    bus.write16(0x04000208, 0x0001);  // IME
    bus.io.store16(0x202, 0x0003);    // both requested
    g_runtime_break_pc = kRom + 4;
    const uint32_t logged_before = runtime_irq_log_count();
    step_at(kRom);
    EXPECT_EQ(g_runtime_irq_entries, 2u);
    EXPECT_EQ(g_runtime_irq_max_depth, 1u) << "the second interrupt did not nest in the first";
    RuntimeIrqLogEntry logged[2]{};
    ASSERT_EQ(runtime_irq_log_count() - logged_before, 2u);
    ASSERT_EQ(runtime_irq_log_copy_recent(logged, 2), 2u);
    EXPECT_EQ(logged[0].return_pc, kRom + 2);
    EXPECT_EQ(logged[1].return_pc, kRom + 4) << "after the next instruction of the interrupted code";
    EXPECT_EQ(g_cpu.R[6], 2u);
    EXPECT_EQ(g_cpu.R[15], kRom + 4);
}

// --- Failures and switches, each in a fresh process: the runtime reads its
// switches once per process.

class BridgeDeath : public Bridge {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Bridge::SetUp();
    }
};

// An undefined instruction in bridged code takes the guest's Undefined
// exception; the handler at the vector returns past it (movs pc, lr) and the
// bridge runs on to its stop.
TEST_F(Bridge, UndefinedInstructionTakesTheGuestsUndefinedException) {
    // movs r0, #1; undefined; movs r1, #2; bx lr
    load_thumb(bus, kRom, {0x2001, kThumbUndefined, 0x2102, 0x4770});
    load_arm(bus, 0x04, {0xE1B0F00E});  // movs pc, lr
    g_cpu.R[14] = 0x08000201;
    ::testing::internal::CaptureStderr();
    step_at(kRom);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu.R[0], 1u);
    EXPECT_EQ(g_cpu.R[1], 2u) << "execution went on after the handler returned";
    EXPECT_EQ(g_cpu.r14_bank[5], 0x08000104u) << "R14_und: the instruction after the undefined one";
    EXPECT_EQ(g_cpu.spsr_bank[5], static_cast<uint32_t>(CPSR_T_BIT | ARM_MODE_SYS));
    EXPECT_EQ(g_cpu.cpsr & (CPSR_T_BIT | 0x1Fu), static_cast<uint32_t>(CPSR_T_BIT | ARM_MODE_SYS));
    EXPECT_NE(err.find("runtime_arm: undefined instruction at pc=0x08000102 (thumb raw=0x0000E800)"),
              std::string::npos)
        << err;
}

// Translated code reports an undefined instruction through
// runtime_unimplemented_op("undefined", pc) and returns: the guest takes the
// same exception there, and the handler's return resumes after the word.
TEST_F(Bridge, UndefinedInTranslatedCodeTakesTheGuestsUndefinedException) {
    load_arm(bus, 0x04, {0xE1B0F00E});  // movs pc, lr
    g_cpu.R[15] = kRom + 2;
    const uint64_t cycles_before = g_runtime_cycles;
    ::testing::internal::CaptureStderr();
    runtime_unimplemented_op("undefined", kRom + 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_cpu.r14_bank[5], kRom + 4) << "R14_und: the instruction after the undefined one";
    EXPECT_EQ(g_cpu.spsr_bank[5], static_cast<uint32_t>(CPSR_T_BIT | ARM_MODE_SYS));
    EXPECT_EQ(g_cpu.cpsr & (CPSR_T_BIT | 0x1Fu), static_cast<uint32_t>(CPSR_T_BIT | ARM_MODE_SYS))
        << "the handler returned to Thumb System mode";
    EXPECT_EQ(g_cpu.R[15], kRom + 4);
    EXPECT_GE(g_runtime_cycles - cycles_before, 3u) << "the vector fetch is charged";
    EXPECT_NE(
        err.find("runtime_arm: undefined instruction at pc=0x08000102 (thumb): the guest takes its Undefined "
                 "exception"),
        std::string::npos)
        << err;
}

TEST_F(BridgeDeath, StrictStaticAbortsAtTheFirstMiss) {
    ScopedEnv strict("HALVEX_STRICT_STATIC", "1");
    load_thumb(bus, kRom, {0xE7FE});
    EXPECT_DEATH(step_at(kRom), "runtime_arm: STRICT_STATIC dispatch miss for pc=0x08000100 \\(thumb\\)");
}

TEST_F(BridgeDeath, StrictStaticZeroOrEmptyKeepsSelfHealing) {
    for (const char* value : {"0", ""}) {
        ScopedEnv strict("HALVEX_STRICT_STATIC", value);
        load_thumb(bus, kRom, {0x2001, 0x4770});
        g_cpu.R[14] = 0x08000201;
        EXPECT_EXIT(
            {
                step_at(kRom);
                std::exit(g_cpu.R[0] == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "self_heal: missing static coverage detected")
            << "HALVEX_STRICT_STATIC=\"" << value << "\"";
    }
}

TEST_F(BridgeDeath, NoActiveBusAborts) {
    halvex::set_active_bus(nullptr);
    EXPECT_DEATH(step_at(kRom), "bridge interpret for pc=0x08000100 with no active bus");
}

TEST_F(BridgeDeath, UnimplementedOperationAborts) {
    EXPECT_DEATH(runtime_unimplemented_op(nullptr, 0x08000124),
                 "runtime_arm: unimplemented op \\(null\\) at pc=0x08000124 \\(a CODEGEN gap");
}

// Counts the lines of `text` that start with `prefix`.
int lines_starting(const std::string& text, const std::string& prefix) {
    int n = 0;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, prefix.size(), prefix) == 0) ++n;
        const size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return n;
}

// The short notice once per process; per-address messages with the verbose
// switch, the top-level one once per address.
TEST_F(BridgeDeath, MissNoticesArePrintedOncePerProcessOrPerAddress) {
    load_thumb(bus, kRom, {0x4770});  // bx lr
    load_thumb(bus, kRom + 0x10, {0x4770});
    g_cpu.R[14] = 0x08000201;
    struct Expected {
        const char* verbose;
        int notice, miss_first, miss_second, top_first, top_second;
    };
    for (const Expected& e : {Expected{nullptr, 1, 0, 0, 0, 0}, Expected{"1", 0, 1, 1, 1, 1}}) {
        ScopedEnv verbose("HALVEX_SELFHEAL_VERBOSE", e.verbose);
        EXPECT_EXIT(
            {
                ::testing::internal::CaptureStderr();
                step_at(kRom);
                step_at(kRom);
                step_at(kRom + 0x10);
                const std::string err = ::testing::internal::GetCapturedStderr();
                std::fputs(err.c_str(), stderr);
                const bool ok =
                    lines_starting(err,
                                   "self_heal: missing static coverage detected; healing in the background "
                                   "and recording a TOML proposal. Set HALVEX_SELFHEAL_VERBOSE=1 for per-PC "
                                   "diagnostics.") == e.notice &&
                    lines_starting(err,
                                   "runtime_arm: SELF-HEAL dispatch miss for pc=0x08000100 (thumb) - no "
                                   "generated function;") == e.miss_first &&
                    lines_starting(err, "runtime_arm: SELF-HEAL dispatch miss for pc=0x08000110 (thumb)") ==
                        e.miss_second &&
                    lines_starting(err,
                                   "runtime_arm: SELF-HEAL bridge entered at top level (empty call-return "
                                   "stack) for pc=0x08000100; LR=0x08000200 (fallback stop)") ==
                        e.top_first &&
                    lines_starting(err,
                                   "runtime_arm: SELF-HEAL bridge entered at top level (empty call-return "
                                   "stack) for pc=0x08000110;") == e.top_second &&
                    (e.miss_first == 0 ||
                     err.find("Merge the proposal into game.toml and regenerate.\n") != std::string::npos);
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << "HALVEX_SELFHEAL_VERBOSE=" << (e.verbose ? e.verbose : "(unset)");
    }
}

TEST_F(BridgeDeath, DispatchMissTraceSelectsAddresses) {
    struct Case {
        const char* value;
        bool traces_first;   // kRom
        bool traces_second;  // kRom + 0x10
    };
    const Case cases[] = {{"1", true, true},
                          {"0x08000110", false, true},
                          {"134217984", true, false},
                          {"0", false, false},
                          {"2", false, false}};
    load_thumb(bus, kRom, {0x4770});
    load_thumb(bus, kRom + 0x10, {0x4770});
    g_cpu.R[14] = 0x08000201;
    for (const Case& c : cases) {
        ScopedEnv trace("HALVEX_TRACE_ON_DISPATCH_MISS", c.value);
        const int expected = (c.traces_first ? 1 : 0) | (c.traces_second ? 2 : 0);
        EXPECT_EXIT(
            {
                ::testing::internal::CaptureStderr();
                step_at(kRom);
                step_at(kRom + 0x10);
                const std::string err = ::testing::internal::GetCapturedStderr();
                const bool first = err.find("dispatch-miss trace for pc=0x08000100\n") != std::string::npos;
                const bool second = err.find("dispatch-miss trace for pc=0x08000110\n") != std::string::npos;
                std::exit((first ? 1 : 0) | (second ? 2 : 0));
            },
            ::testing::ExitedWithCode(expected), "")
            << "HALVEX_TRACE_ON_DISPATCH_MISS=" << c.value;
    }
}

uint32_t iwram_pattern(uint32_t offset) {
    return 0x9E3779B9u * (offset + 1);
}

// The capture holds the pattern, with the test code's halfword at 0x100.
bool holds_iwram_pattern(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != 0x8000) return false;
    for (uint32_t i = 0; i < 0x8000; i += 4) {
        uint32_t w;
        std::memcpy(&w, &bytes[i], 4);
        if (w != iwram_pattern(i) && !(i == 0x100 && (w & 0xFFFF) == 0x4770)) return false;
    }
    return true;
}

TEST_F(BridgeDeath, FirstIwramMissCapturesInternalWorkRamOnce) {
    const std::string path = ::testing::TempDir() + "halvex_iwram_capture.bin";
    std::remove(path.c_str());
    ScopedEnv dump("HALVEX_MISS_IWRAM_DUMP", path.c_str());
    for (uint32_t i = 0; i < 0x8000; i += 4) bus.write32(0x03000000 + i, iwram_pattern(i));
    load_thumb(bus, kRom, {0x4770});
    load_thumb(bus, 0x03000100, {0x4770});
    g_cpu.R[14] = 0x08000201;
    EXPECT_EXIT(
        {
            step_at(kRom);  // not IWRAM: no capture
            step_at(0x03000100);
            bus.write32(0x03000000, 0);
            step_at(0x03000100);  // captured once only
            std::exit(holds_iwram_pattern(path) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "captured live IWRAM at RAM dispatch miss pc=0x03000100 path=\"");
    std::remove(path.c_str());
}

}  // namespace
