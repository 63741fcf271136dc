// Hand-written routines in the translated shape against the real dispatch,
// call-return stack and exchange: calls that return, returns that unwind
// several calls, odd targets, misses. Each scenario runs from one top-level
// dispatch and must end with an empty call-return stack and the expected R15.

#include <gtest/gtest.h>

#include "runtime/core/overlay_services.h"
#include "runtime/diag/self_heal.h"
#include "runtime/support/guest_code.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::load_ram_jump;
using halvex::runtime::testing::load_thumb;
using halvex::runtime::testing::routine_call;
using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::support;
using halvex::runtime::testing::TestTables;
using halvex::runtime::testing::trace_events;

constexpr uint32_t kEnd = 0x08000300;  // ARM and Thumb routines here yield at once
constexpr uint32_t kStackTop = 0x03007F00;

void set_thumb(bool on) {
    g_cpu.cpsr = on ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
}

void end_routine() {
    ROUTINE_INSN(kEnd);
    ADD_FAILURE() << "the end routine runs no instruction";
}

// --- A Thumb BL into an ARM routine (through a BX PC veneer), back with BX LR.
void t_main_0100() {
    ROUTINE_INSN(0x08000100);  // bl 0x08000200 (first half)
    g_cpu.R[14] = 0x08000104;
    ROUTINE_NEXT(0x08000102, 1);
    ROUTINE_INSN(0x08000102);  // bl (second half)
    if (!routine_call(0x08000105, (g_cpu.R[14] + 0xFC) & ~1u)) return;
    ROUTINE_NEXT(0x08000104, 0);
    ROUTINE_INSN(0x08000104);  // movs r1, #1
    g_cpu.R[1] = 1;
    arm_set_nzc_logic(1, cpsr_c());
    ROUTINE_NEXT(0x08000106, 1);
    ROUTINE_INSN(0x08000106);  // b kEnd
    g_cpu.R[15] = kEnd;
    runtime_tick(3);
    HALVEX_TAIL_DISPATCH(kEnd);
}

void t_veneer_0200() {
    ROUTINE_INSN(0x08000200);  // bx pc
    g_cpu.R[15] = 0x08000204;
    runtime_tick(3);
    HALVEX_TAIL_DISPATCH_WITH_EXCHANGE(0x08000204);
}

void a_callee_0204() {
    ROUTINE_INSN(0x08000204);  // mov r0, #42
    g_cpu.R[0] = 42;
    ROUTINE_NEXT(0x08000208, 1);
    ROUTINE_INSN(0x08000208);  // bx lr
    g_cpu.R[15] = g_cpu.R[14] & ~1u;
    runtime_tick(3);
    set_thumb(g_cpu.R[14] & 1u);
    if (runtime_call_should_return(g_cpu.R[15])) return;
    HALVEX_TAIL_DISPATCH_WITH_EXCHANGE(g_cpu.R[14]);
}

// --- A POP {pc} that returns two levels up: A calls B, B calls C, C pops B's
// saved LR (A's return address).
void t_a_0400() {
    ROUTINE_INSN(0x08000400);  // bl 0x08000500 (second half; the first half is folded here)
    if (!routine_call(0x08000405, 0x08000500)) return;
    ROUTINE_NEXT(0x08000404, 0);
    ROUTINE_INSN(0x08000404);  // b kEnd
    g_cpu.R[15] = kEnd;
    runtime_tick(3);
    HALVEX_TAIL_DISPATCH(kEnd);
}

void t_b_0500() {
    ROUTINE_INSN(0x08000500);  // push {lr}
    g_cpu.R[13] -= 4;
    bus_write_u32(g_cpu.R[13], g_cpu.R[14]);
    ROUTINE_NEXT(0x08000502, runtime_mem_cycles(g_cpu.R[13], 4, 0) + 1);
    ROUTINE_INSN(0x08000502);  // bl 0x08000600
    if (!routine_call(0x08000507, 0x08000600)) return;
    ROUTINE_NEXT(0x08000506, 0);
    ROUTINE_INSN(0x08000506);  // mov r2, #7 (never reached)
    g_cpu.R[2] = 7;
    ROUTINE_NEXT(0x08000508, 1);
}

void t_c_0600() {
    ROUTINE_INSN(0x08000600);  // pop {pc}
    const uint32_t cycles = runtime_mem_cycles(g_cpu.R[13], 4, 0) + 2 + 2;
    g_cpu.R[15] = bus_read_u32(g_cpu.R[13]) & ~1u;
    g_cpu.R[13] += 4;
    runtime_tick(cycles);
    if (runtime_call_should_return(g_cpu.R[15])) return;
    HALVEX_TAIL_DISPATCH(g_cpu.R[15]);
}

// --- An odd target in ARM state reaches the ARM entry of a pc that has both.
void a_odd_0800() {
    ROUTINE_INSN(0x08000800);  // ldr pc, [r0]
    const uint32_t cycles = runtime_mem_cycles(g_cpu.R[0], 4, 0) + 4;
    g_cpu.R[15] = bus_read_u32(g_cpu.R[0] & ~3u) & ~1u;
    runtime_tick(cycles);
    HALVEX_TAIL_DISPATCH(g_cpu.R[15]);
}
void t_wrong_0800() {
    ADD_FAILURE() << "the Thumb entry of 0x08000800 ran in ARM state";
}

void a_0900() {
    ROUTINE_INSN(0x08000900);  // mov r3, #0xA
    g_cpu.R[3] = 0xA;
    ROUTINE_NEXT(0x08000904, 1);
    ROUTINE_INSN(0x08000904);  // b kEnd
    g_cpu.R[15] = kEnd;
    runtime_tick(3);
    HALVEX_TAIL_DISPATCH(kEnd);
}
void t_wrong_0900() {
    ADD_FAILURE() << "the Thumb entry of 0x08000900 ran in ARM state";
}

// --- A BL whose callee has no routine: the miss handler runs it and comes
// back to the return address.
void t_0b00() {
    ROUTINE_INSN(0x08000B00);  // bl 0x08000C00
    if (!routine_call(0x08000B05, 0x08000C00)) return;
    ROUTINE_NEXT(0x08000B04, 0);
    ROUTINE_INSN(0x08000B04);  // bx r0 (r0 = 0x02000001: Thumb code in work RAM, not translated)
    g_cpu.R[15] = g_cpu.R[0] & ~1u;
    runtime_tick(3);
    HALVEX_TAIL_DISPATCH_WITH_EXCHANGE(g_cpu.R[0]);
}

class TranslatedRoutines : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[13] = kStackTop;
        g_runtime_break_pc = kEnd;
    }

    // Top-level dispatch as the session's guest step makes it.
    void run_from(uint32_t pc, bool thumb) {
        set_thumb(thumb);
        g_cpu.R[15] = pc;
        runtime_dispatch(pc);
    }

    TestTables tables_{{
        {0x08000100, 1, t_main_0100},
        {0x08000200, 1, t_veneer_0200},
        {0x08000204, 0, a_callee_0204},
        {0x08000300, 0, end_routine},
        {0x08000300, 1, end_routine},
        {0x08000400, 1, t_a_0400},
        {0x08000500, 1, t_b_0500},
        {0x08000600, 1, t_c_0600},
        {0x08000800, 1, t_wrong_0800},
        {0x08000800, 0, a_odd_0800},
        {0x08000900, 0, a_0900},
        {0x08000900, 1, t_wrong_0900},
        {0x08000B00, 1, t_0b00},
    }};
};

TEST_F(TranslatedRoutines, ThumbBlIntoArmReturnsWithBxLr) {
    g_runtime_trace_enabled = 1;
    run_from(0x08000100, true);
    EXPECT_EQ(g_cpu.R[15], kEnd);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(g_cpu.R[0], 42u);
    EXPECT_EQ(g_cpu.R[1], 1u);
    EXPECT_TRUE(g_cpu.cpsr & CPSR_T_BIT) << "BX LR with bit 0 set came back to Thumb";
    EXPECT_EQ(g_cpu.R[14], 0x08000105u);
    EXPECT_EQ(g_runtime_cycles, 1u + 3 + 3 + 1 + 3 + 1 + 3) << "bl halves, bx pc, mov, bx lr, movs, b";
    int returns_to_top = 0;
    for (const auto& e : trace_events()) returns_to_top += e.type == RUNTIME_TRACE_CALL && e.aux == 2;
    EXPECT_EQ(returns_to_top, 1) << "BX LR was a host return, not a dispatch";
}

TEST_F(TranslatedRoutines, PopPcTwoLevelsUpUnwindsBothCalls) {
    g_runtime_trace_enabled = 1;
    run_from(0x08000400, true);
    EXPECT_EQ(g_cpu.R[15], kEnd);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(g_cpu.R[2], 0u) << "B's code after its call never ran";
    EXPECT_EQ(g_cpu.R[13], kStackTop);
    bool found_below_top = false;
    for (const auto& e : trace_events()) found_below_top |= e.type == RUNTIME_TRACE_CALL && e.aux == 5;
    EXPECT_TRUE(found_below_top);
    EXPECT_TRUE(support().misses.empty());
}

TEST_F(TranslatedRoutines, OddTargetInArmStateReachesTheArmEntry) {
    g_cpu.R[0] = 0x03000010;
    bus.write32(0x03000010, 0x08000901);
    run_from(0x08000801, false);
    EXPECT_EQ(g_cpu.R[15], kEnd);
    EXPECT_EQ(g_cpu.R[3], 0xAu);
    EXPECT_FALSE(g_cpu.cpsr & CPSR_T_BIT) << "a load of R15 keeps the instruction set";
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
}

// A BL whose callee has no routine: the overlay loader is asked first, then
// the miss handler records the miss, asks for a compile and interprets the
// callee back to its return address (popping exactly that call); the BX to
// untranslated work-RAM code is interpreted until it reaches translated code.
TEST_F(TranslatedRoutines, MissesGoToTheOverlayLoaderThenTheMissHandlerAndTheBridge) {
    static std::vector<std::pair<uint32_t, uint32_t>> overlay_asks;
    static std::vector<std::pair<uint32_t, bool>> compile_requests;
    overlay_asks.clear();
    compile_requests.clear();
    g_runtime_overlay_dispatch_hook = [](uint32_t pc, uint32_t thumb) {
        overlay_asks.emplace_back(pc, thumb);
        return 0;
    };
    halvex::runtime::OverlayServices services;
    services.request_compile = [](uint32_t pc, bool thumb) {
        compile_requests.emplace_back(pc, thumb);
        return false;
    };
    halvex::runtime::set_overlay_services(services);
    load_thumb(bus, 0x08000C00, {0x2609, 0x4770});  // movs r6, #9; bx lr
    load_ram_jump(bus, 0x02000000, kEnd | 1);
    g_cpu.R[0] = 0x02000001;
    run_from(0x08000B00, true);
    EXPECT_EQ(overlay_asks, (std::vector<std::pair<uint32_t, uint32_t>>{{0x08000C00, 1}, {0x02000000, 1}}));
    EXPECT_EQ(compile_requests,
              (std::vector<std::pair<uint32_t, bool>>{{0x08000C00, true}, {0x02000000, true}}));
    const auto log = halvex::runtime::self_heal_snapshot();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].pc, 0x02000000u);
    EXPECT_EQ(log[1].pc, 0x08000C00u);
    EXPECT_TRUE(log[0].thumb && log[1].thumb);
    EXPECT_EQ(log[0].count + log[1].count, 2u);
    EXPECT_EQ(g_cpu.R[6], 9u) << "the callee ran in the interpreter";
    EXPECT_EQ(g_cpu.R[7], 3u) << "the work-RAM code ran in the interpreter";
    EXPECT_EQ(g_cpu.R[15], kEnd);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 2u + 3u);
}

TEST_F(TranslatedRoutines, YieldLeavesR15AtTheInstructionThatDidNotRun) {
    g_runtime_break_pc = 0x08000104;
    run_from(0x08000100, true);
    EXPECT_EQ(g_cpu.R[15], 0x08000104u);
    EXPECT_EQ(g_cpu.R[1], 0u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u) << "BX LR returned before the yield";
    // Dispatching R[15] later resumes exactly there; 0x08000104 is not an
    // entry, so the session's step goes through the miss path.
    g_runtime_break_pc = kEnd;
    support().on_miss = [](uint32_t pc) { g_cpu.R[15] = pc; };
    runtime_dispatch(g_cpu.R[15]);
    EXPECT_EQ(support().misses, (std::vector<uint32_t>{0x08000105})) << "pc | thumb";
}

}  // namespace
