// Hardware interrupt entry: the handler runs as a nested loop of dispatches
// inside the tick that noticed the interrupt and the interrupted routine goes
// on with the next instruction; a handler that never returns is abandoned
// after its step limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "runtime/core/call_stack_state.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::TestTables;
using halvex::runtime::testing::trace_events;

constexpr uint32_t kBody = 0x08000200;
std::vector<uint32_t> g_order;  // instruction addresses as they ran; 0x18 for the handler

struct HandlerView {
    uint32_t cpsr, spsr, r13, r14, floor, depth;
    uint32_t matched_older_return;
};
HandlerView g_seen;

// Five ARM instructions "add r4, r4, #1", then a yield.
void body_0200() {
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t pc = kBody + 4 * i;
        ROUTINE_INSN(pc);
        g_cpu.R[4] += 1;
        g_order.push_back(pc);
        ROUTINE_NEXT(pc + 4, 1);
    }
    ROUTINE_INSN(kBody + 20);
}

// The BIOS interrupt vector: clobbers R0-R3 and R12 as a real handler may,
// then returns with SUBS pc, lr, #4.
void irq_vector_0018() {
    ROUTINE_INSN(0x18);
    g_order.push_back(0x18);
    g_seen = {g_cpu.cpsr,
              g_cpu.spsr_bank[2],
              g_cpu.R[13],
              g_cpu.R[14],
              runtime_call_stack_floor(),
              runtime_call_stack_depth(),
              runtime_call_should_return(0x08000404)};
    g_cpu.R[0] = g_cpu.R[1] = g_cpu.R[2] = g_cpu.R[3] = g_cpu.R[12] = 0xDEAD;
    bus_write_u16(0x04000202, 0x0002);  // acknowledge HBlank
    g_cpu.R[15] = g_cpu.R[14] - 4;
    runtime_tick(3);
    runtime_exception_return(g_cpu.R[14] - 4);
}

// A handler stuck in "b ." at its entry: each dispatch returns at once.
void stuck_vector_0018() {
    g_cpu.R[15] = 0x18;
}

class Irq : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        g_order.clear();
        g_seen = {};
        g_cpu.cpsr = 0x60000000u | ARM_MODE_SYS;
        g_cpu.R[13] = 0x03007F00;
        g_cpu.r13_bank[2] = 0x03007FA0;
        for (uint32_t i : {0u, 1u, 2u, 3u, 12u}) g_cpu.R[i] = 0x500 + i;
        bus.machine_io = true;
        bus.write16(0x04000200, 0x0002);  // IE: HBlank
        bus.write16(0x04000208, 0x0001);  // IME
        bus.write16(0x04000004, 0x0010);  // DISPSTAT: HBlank interrupt
        g_runtime_break_pc = kBody + 20;
    }
};

TEST_F(Irq, RaisedInTheTickOfInstructionNResumesAtNPlusOne) {
    TestTables tables({{kBody, 0, body_0200}}, {{0x18, 0, irq_vector_0018}});
    g_runtime_trace_enabled = 1;
    const uint32_t irq_log_before = runtime_irq_log_count();
    ppu.dot = 251;  // line 0's HBlank starts 3 cycles ahead
    ppu.cycle_remainder = 1;
    runtime_call_push_return(0x08000404);  // a pending call of the interrupted code
    g_cpu.R[15] = kBody;
    runtime_dispatch(kBody);

    EXPECT_EQ(g_order, (std::vector<uint32_t>{kBody, kBody + 4, kBody + 8, 0x18, kBody + 12, kBody + 16}));
    EXPECT_EQ(g_cpu.R[4], 5u);
    EXPECT_EQ(g_cpu.R[15], kBody + 20);
    // Inside the handler.
    EXPECT_EQ(g_seen.cpsr, 0x60000000u | CPSR_I_BIT | ARM_MODE_IRQ);
    EXPECT_EQ(g_seen.spsr, 0x60000000u | ARM_MODE_SYS);
    EXPECT_EQ(g_seen.r13, 0x03007FA0u);
    EXPECT_EQ(g_seen.r14, kBody + 12 + 4) << "return address + 4";
    EXPECT_EQ(g_seen.floor, 1u);
    EXPECT_EQ(g_seen.depth, 1u);
    EXPECT_EQ(g_seen.matched_older_return, 0u) << "returns never match the interrupted code's calls";
    // After it.
    EXPECT_EQ(g_cpu.cpsr, 0x60000000u | ARM_MODE_SYS);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    for (uint32_t i : {0u, 1u, 2u, 3u, 12u}) EXPECT_EQ(g_cpu.R[i], 0x500 + i) << "R" << i;
    EXPECT_EQ(runtime_call_stack_floor(), 0u);
    EXPECT_EQ(runtime_call_stack_depth(), 1u);
    EXPECT_EQ(g_irq_nest_depth, 0u);
    EXPECT_EQ(g_irq_iret_depth, 0u);
    EXPECT_EQ(g_runtime_irq_entries, 1u);
    EXPECT_EQ(g_runtime_irq_max_depth, 1u);
    EXPECT_EQ(runtime_irq_log_count(), std::min(irq_log_before + 1, RUNTIME_LOG_SIZE));
    RuntimeIrqLogEntry logged{};
    ASSERT_EQ(runtime_irq_log_copy_recent(&logged, 1), 1u);
    EXPECT_EQ(logged.source, 0x0002u) << "IE & IF";
    EXPECT_EQ(logged.return_pc, kBody + 12);
    EXPECT_EQ(logged.cpsr, 0x60000000u | ARM_MODE_SYS);
    bool traced = false;
    for (const auto& e : trace_events()) {
        if (e.type != 6) continue;
        traced = true;
        EXPECT_EQ(e.pc, kBody + 12);
        EXPECT_EQ(e.addr, 0x0002u) << "IE & IF";
        EXPECT_EQ(e.value, 0x60000000u | ARM_MODE_SYS);
        EXPECT_EQ(e.aux, 1u);
    }
    EXPECT_TRUE(traced);
}

TEST_F(Irq, TakenInIrqModeOverwritesR14WithoutABankSwitch) {
    TestTables tables({}, {{0x18, 0, irq_vector_0018}});
    runtime_msr_cpsr(ARM_MODE_IRQ, 1);
    g_cpu.R[13] = 0x03007F80;
    g_cpu.R[14] = 0x1234;
    g_cpu.R[15] = 0x00000140;
    runtime_irq(0x00000140);
    EXPECT_EQ(g_seen.r13, 0x03007F80u);
    EXPECT_EQ(g_seen.r14, 0x00000144u);
    EXPECT_EQ(g_seen.spsr, 0x60000000u | ARM_MODE_IRQ);
    EXPECT_EQ(g_cpu.R[15], 0x00000140u);
    EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, ARM_MODE_IRQ);
}

// In whole-program interpreter mode the handler is interpreted step by step;
// its return instruction (leaving IRQ mode with a jump) ends the interrupt.
TEST_F(Irq, ForcedInterpretationStepsTheHandlerUntilItsReturn) {
    TestTables tables({}, {{0x18, 0, irq_vector_0018}});
    const uint32_t handler[] = {
        0xE3A00001,  // mov r0, #1
        0xE3A01002,  // mov r1, #2
        0xE25EF004,  // subs pc, lr, #4
    };
    bus.load(0x18, handler, sizeof handler);
    g_force_interp = 1;
    g_runtime_insn_trace = 1;  // a footprint per interpreted instruction
    g_cpu.R[15] = 0x08000010;
    runtime_irq(0x08000010);
    EXPECT_TRUE(g_order.empty()) << "no dispatch";
    EXPECT_EQ(runtime_fp_count(), 3u);
    EXPECT_EQ(g_runtime_cycles, 1u + 1u + 3u);
    EXPECT_EQ(g_cpu.R[15], 0x08000010u);
    EXPECT_EQ(g_cpu.cpsr, 0x60000000u | ARM_MODE_SYS);
    EXPECT_EQ(g_cpu.R[0], 0x500u) << "R0-R3 and R12 are the interrupted code's again";
    EXPECT_EQ(g_irq_nest_depth, 0u);
}

TEST_F(Irq, AHandlerThatNeverReturnsIsAbandonedAfterItsStepLimit) {
    TestTables tables({}, {{0x18, 0, stuck_vector_0018}});
    g_cpu.R[15] = 0x08000010;
    ::testing::internal::CaptureStderr();
    runtime_irq(0x08000010);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "runtime_irq: handler at depth 1 did not iret after 4000000 dispatches (R15=0x00000018, "
              "cpsr=0x60000092) \xE2\x80\x94 abandoning\n"
              "runtime_trace: last 0 event(s)\n");
    EXPECT_EQ(g_irq_nest_depth, 0u);
    EXPECT_EQ(g_cpu.cpsr & CPSR_MODE_MASK, ARM_MODE_IRQ) << "the machine keeps the handler's state";
    for (uint32_t i : {0u, 1u, 2u, 3u, 12u}) EXPECT_EQ(g_cpu.R[i], 0x500 + i);
    EXPECT_EQ(runtime_call_stack_floor(), 0u);
}

using IrqDeathTest = Irq;

// A handler interrupted again at its first instruction, forever.
void nesting_vector_0018() {
    runtime_irq(0x18);
}

// The nesting limit holds without the variable: it chooses 1 to 256, a
// deeper one is clamped to 256, and anything else keeps 64.
TEST_F(IrqDeathTest, NestingStopsAtTheLimitWhateverTheVariableSays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestTables tables({}, {{0x18, 0, nesting_vector_0018}});
    const struct {
        const char* value;  // null: unset
        const char* stops;
    } cases[] = {{nullptr, "depth 64 reached"}, {"0", "depth 64 reached"},
                 {"-3", "depth 64 reached"},    {"abc", "depth 64 reached"},
                 {"2", "depth 2 reached"},      {"256", "depth 256 reached"},
                 {"300", "depth 256 reached"},  {"99999999999999999999", "depth 256 reached"}};
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                if (c.value != nullptr) setenv("HALVEX_ABORT_ON_IRQ_DEPTH", c.value, 1);
                runtime_irq(0x08000010);
            },
            std::string("runtime_irq: nesting ") + c.stops)
            << (c.value ? c.value : "unset");
    }
}

TEST_F(IrqDeathTest, NestingDepthGateAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestTables tables({}, {{0x18, 0, irq_vector_0018}});
    EXPECT_DEATH(
        {
            setenv("HALVEX_ABORT_ON_IRQ_DEPTH", "1", 1);
            runtime_irq(0x08000010);
        },
        "runtime_irq: nesting depth 1 reached \\(entries=1\\) ret=0x08000010 cpsr=0x6000001F");
}

}  // namespace
