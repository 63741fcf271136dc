// runtime_dispatch: table choice and search, hooks in their order, the
// resume-pc clear, the static-entry test, exchange, and the host nesting
// limit that turns long chains of transfers into unwinds to the loop.

#include <gtest/gtest.h>
#include <pthread.h>

#include <random>
#include <set>

#include "runtime/core/guest_thread.h"
#include "runtime/diag/self_heal.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::support;
using halvex::runtime::testing::TestTables;
using halvex::runtime::testing::trace_events;

// Names of the routines that ran, in call order. It is a file global, so entries would carry over
// between tests if SetUp did not clear it.
std::vector<const char*> g_ran;

void bios_arm_03a4() {
    g_ran.push_back("bios arm 03A4");
}
void bios_thumb_03a4() {
    g_ran.push_back("bios thumb 03A4");
}
void cart_arm_3ffc() {
    g_ran.push_back("cart 3FFC");
}
void bios_arm_3ffc() {
    g_ran.push_back("bios 3FFC");
}
void cart_ram_thumb() {
    g_ran.push_back("cart table, RAM pc");
}
// Reads the resume pc from inside the routine, which shows whether dispatch cleared it before the
// call; a check made after the call could not tell the two apart.
void checks_resume_pc() {
    g_ran.push_back(g_runtime_resume_pc == 0 ? "resume clear" : "resume stale");
}

class Dispatch : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        g_ran.clear();
    }
    // Overwrites the whole cpsr, so the condition flags are cleared along with the state change.
    void set_thumb(bool on) { g_cpu.cpsr = on ? CPSR_T_BIT | ARM_MODE_SYS : ARM_MODE_SYS; }

    // The cartridge table comes first, the BIOS table second, each in ascending pc order as a
    // binary search needs. 0x3FFC is in both, so the routine that runs tells which table was
    // searched, and 0x3A4 has an entry for each instruction set.
    TestTables tables_{
        {{0x00003FFC, 0, cart_arm_3ffc}, {0x02000100, 1, cart_ram_thumb}, {0x08000000, 0, checks_resume_pc}},
        {{0x000003A4, 0, bios_arm_03a4}, {0x000003A4, 1, bios_thumb_03a4}, {0x00003FFC, 0, bios_arm_3ffc}}};
};

TEST_F(Dispatch, PcWithBothEntriesReachesTheRoutineOfTheCurrentState) {
    set_thumb(true);
    runtime_dispatch(0x03A4);
    set_thumb(false);
    runtime_dispatch(0x03A5);  // odd target, ARM state: bit 0 dropped
    runtime_dispatch(0x3FFC);  // the BIOS table serves pcs up to 0x3FFF
    EXPECT_EQ(g_ran, (std::vector<const char*>{"bios thumb 03A4", "bios arm 03A4", "bios 3FFC"}));
    EXPECT_TRUE(support().misses.empty());
}

TEST_F(Dispatch, HitsClearAStaleResumePcAndTraceTheTarget) {
    g_runtime_trace_enabled = 1;
    g_runtime_resume_pc = 0x1234;
    set_thumb(false);
    // Bit 0 of the target does not select Thumb here: the state is ARM and the ARM entry at
    // 0x08000000 runs. The trace event keeps both forms, the aligned pc in pc and the target as
    // passed in addr.
    runtime_dispatch(0x08000001);
    EXPECT_EQ(g_ran, (std::vector<const char*>{"resume clear"}));
    const auto events = trace_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 1u);
    EXPECT_EQ(events[0].pc, 0x08000000u);
    EXPECT_EQ(events[0].addr, 0x08000001u);
}

TEST_F(Dispatch, WorkRamGoesToTheRamHookThenTheCartridgeTable) {
    // The hook is a plain function pointer, so its lambda cannot capture; static locals are how it
    // shares data with the test. They outlive one run of the test, hence the clear below.
    static uint32_t hook_answer;
    static std::vector<uint32_t> asked;
    asked.clear();
    g_runtime_ram_dispatch_hook = [](uint32_t pc, uint32_t thumb) {
        // Bit 31 is free to carry the Thumb flag because work RAM pcs lie below 0x04000000. Pc
        // 0x02000100 in Thumb state is logged as 0x82000100.
        asked.push_back(pc | (thumb << 31));
        return static_cast<int>(hook_answer);
    };
    set_thumb(true);
    // A nonzero answer means the hook has handled the transfer, so no table is searched. Zero lets
    // the dispatch go on to the cartridge table.
    hook_answer = 1;
    runtime_dispatch(0x02000101);
    EXPECT_TRUE(g_ran.empty()) << "the hook ran the code";
    hook_answer = 0;
    runtime_dispatch(0x02000100);
    runtime_dispatch(0x03FFFFFE);  // last RAM pc: hook, then a miss
    runtime_dispatch(0x04000000);  // not RAM: no hook
    // The first target was 0x02000101, yet the hook saw 0x02000100: bit 0 is dropped before the
    // hook is asked. The dispatch to 0x04000000 leaves no entry.
    EXPECT_EQ(asked, (std::vector<uint32_t>{0x82000100u, 0x82000100u, 0x83FFFFFEu}));
    EXPECT_EQ(g_ran, (std::vector<const char*>{"cart table, RAM pc"}));
    EXPECT_EQ(support().misses, (std::vector<uint32_t>{0x03FFFFFF, 0x04000001})) << "pc | thumb";

    g_runtime_ram_dispatch_hook = nullptr;
    runtime_dispatch(0x02000100);
    EXPECT_EQ(g_ran.size(), 2u) << "without a hook the cartridge table is searched";
}

TEST_F(Dispatch, ForceInterpretationHookBridgesBeforeAnyTable) {
    // The claim compares with the even pc although the test dispatches to 0x03A5, so it holds only
    // if bit 0 is gone before the hook is called.
    g_runtime_force_interp_hook = [](uint32_t pc, uint32_t) { return pc == 0x03A4 ? 1 : 0; };
    bus.write16(0x03A4, 0x2105);  // movs r1, #5
    // This is the pc after the 2-byte Thumb instruction, so the bridge interprets exactly one
    // instruction, which the counter below confirms.
    g_runtime_break_pc = 0x03A6;  // the bridge gives control back there
    set_thumb(true);
    runtime_dispatch(0x03A5);
    EXPECT_TRUE(g_ran.empty()) << "the claimed pc has a routine but is interpreted";
    EXPECT_EQ(g_cpu.R[1], 5u);
    EXPECT_EQ(g_cpu.R[15], 0x03A6u);
    EXPECT_EQ(halvex::self_heal_interpreted_insns(), 1u);
    set_thumb(false);
    runtime_dispatch(0x3FFC);
    EXPECT_EQ(g_ran, (std::vector<const char*>{"bios 3FFC"})) << "unclaimed pcs dispatch as usual";
    EXPECT_TRUE(support().misses.empty());
}

TEST_F(Dispatch, StaticEntryTestIgnoresHooksAndChoosesTheTableByAddress) {
    // This hook claims every pc. The answers of 1 below show that the test reports what the tables
    // hold, not how a dispatch would be carried out.
    g_runtime_force_interp_hook = [](uint32_t, uint32_t) { return 1; };
    EXPECT_EQ(runtime_has_static_entry(0x03A5, 1), 1u);
    EXPECT_EQ(runtime_has_static_entry(0x03A4, 0), 1u);
    EXPECT_EQ(runtime_has_static_entry(0x3FFC, 0), 1u);
    EXPECT_EQ(runtime_has_static_entry(0x3FFC, 1), 0u);
    EXPECT_EQ(runtime_has_static_entry(0x02000100, 1), 1u);
    EXPECT_EQ(runtime_has_static_entry(0x02000100, 0), 0u);
    EXPECT_EQ(runtime_has_static_entry(0x08000000, 2), 0u) << "any nonzero argument asks for Thumb";
    EXPECT_EQ(runtime_has_static_entry(0x08000000, 0), 1u);
}

TEST_F(Dispatch, ExchangeSetsTheStateFromBitZero) {
    g_runtime_trace_enabled = 1;
    set_thumb(false);
    // The state is ARM before this call and Thumb after it, taken from bit 0 of the target. The
    // routine is then chosen for the new state, so the Thumb entry runs.
    runtime_dispatch_with_exchange(0x03A5);
    EXPECT_TRUE(g_cpu.cpsr & CPSR_T_BIT);
    runtime_dispatch_with_exchange(0x03A4);
    EXPECT_FALSE(g_cpu.cpsr & CPSR_T_BIT);
    EXPECT_EQ(g_ran, (std::vector<const char*>{"bios thumb 03A4", "bios arm 03A4"}));
    const auto events = trace_events();
    // Each exchange leaves two events: type 2 with the target as passed, bit 0 included, then type
    // 1 from the dispatch that follows it.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, 2u);
    EXPECT_EQ(events[0].addr, 0x03A5u);
    EXPECT_EQ(events[1].type, 1u);
}

// Every entry of a large table with shared pcs is found in its own
// instruction set, and pcs between entries miss.
TEST_F(Dispatch, SearchFindsEveryEntryOfALargeTable) {
    // Holds R[15] with bit 0 marking the Thumb routine, or zero when nothing ran. Zero is free for
    // that because the pcs start at 0x08000000.
    static uint32_t last_hit;
    constexpr int kCount = 5000;
    std::vector<StaticDispatchEntry> cart;
    std::set<uint32_t> taken;
    std::mt19937 rng(7);
    for (int i = 0; i < kCount; ++i) {
        const uint32_t pc = 0x08000000u + 4 * i;
        const uint32_t flags = rng() % 3;  // 0 ARM, 1 Thumb, 2 both
        // Entries are appended in ascending pc order, so the table needs no sort. A pc that has
        // both gets its ARM entry first, then its Thumb entry.
        if (flags != 1) cart.push_back({pc, 0, [] { last_hit = g_cpu.R[15] | 0; }});
        // The flag word 0x101 has a nonzero low byte, which marks Thumb; the higher bits must not
        // disturb the match.
        if (flags != 0) cart.push_back({pc, 0x101, [] { last_hit = g_cpu.R[15] | 1; }});
        // The set holds pc with the Thumb flag in bit 0, so one lookup of pc | thumb gives the
        // expected answer for either state.
        if (flags != 1) taken.insert(pc);
        if (flags != 0) taken.insert(pc | 1);
    }
    TestTables big(cart);
    for (int i = 0; i < kCount; ++i) {
        for (uint32_t thumb = 0; thumb < 2; ++thumb) {
            const uint32_t pc = 0x08000000u + 4 * i;
            set_thumb(thumb != 0);
            // The routines report R[15], so it must hold the pc before the dispatch.
            g_cpu.R[15] = pc;
            last_hit = 0;
            runtime_dispatch(pc);
            ASSERT_EQ(last_hit != 0, taken.count(pc | thumb) == 1) << std::hex << pc << " thumb " << thumb;
            if (last_hit) {
                ASSERT_EQ(last_hit, pc | thumb);
            }
            ASSERT_EQ(runtime_has_static_entry(pc, thumb), taken.count(pc | thumb));
            // Entries are 4 bytes apart, so pc + 2 falls between two of them and must miss in both
            // states.
            ASSERT_EQ(runtime_has_static_entry(pc + 2, thumb), 0u);
        }
    }
}

// --- Host nesting limit: a chain of routines, each transferring to the next
// as game routines do (a nested call followed by a return), longer than the
// limit.

constexpr uint32_t kChainBase = 0x08100000;
constexpr uint32_t kChainLength = 5000;
// Highest nesting count that a link of the chain has seen; the test resets it before each run.
uint32_t g_max_nesting;

// One function serves every link and learns its own address from R[15]. A link covers 8 bytes, two
// instructions, and costs 1 + 3 = 4 cycles.
void chain_link_dispatch() {
    const uint32_t pc = g_cpu.R[15];
    ROUTINE_INSN(pc);  // add r0, r0, #1
    g_cpu.R[0] += 1;
    if (g_runtime_dispatch_nesting > g_max_nesting) g_max_nesting = g_runtime_dispatch_nesting;
    ROUTINE_NEXT(pc + 4, 1);
    ROUTINE_INSN(pc + 4);  // b next
    // R[15] must name the next link before the transfer: if the nesting limit turns the transfer
    // into an unwind, the loop resumes from this value.
    g_cpu.R[15] = pc + 8;
    runtime_tick(3);
    HALVEX_TAIL_DISPATCH(pc + 8);
}

void chain_link_direct();
void chain_link_direct() {
    const uint32_t pc = g_cpu.R[15];
    ROUTINE_INSN(pc);  // add r0, r0, #1
    g_cpu.R[0] += 1;
    if (g_runtime_dispatch_nesting > g_max_nesting) g_max_nesting = g_runtime_dispatch_nesting;
    ROUTINE_NEXT(pc + 4, 1);
    ROUTINE_INSN(pc + 4);  // b next, a known routine entry: called directly
    g_cpu.R[15] = pc + 8;
    runtime_tick(3);
    // The direct call passes no pc and every link is this same function, so the R[15] set above is
    // what moves the chain forward.
    HALVEX_TAIL_CALL(chain_link_direct);
}

class NestingLimit : public Dispatch, public ::testing::WithParamInterface<bool> {};

TEST_P(NestingLimit, LongChainsUnwindToTheLoopWithoutLosingAnInstruction) {
    const bool direct = GetParam();
    std::vector<StaticDispatchEntry> cart;
    for (uint32_t i = 0; i <= kChainLength; ++i) {  // the last link yields at once
        cart.push_back({kChainBase + 8 * i, 0, direct ? chain_link_direct : chain_link_dispatch});
    }
    TestTables chain(cart);
    const uint32_t end = kChainBase + 8 * kChainLength;
    // The entry at end lets the last transfer find a routine, and the break pc stops it before its
    // add. That keeps R[0] at 5000 although the table has 5001 entries.
    g_runtime_break_pc = end;
    g_max_nesting = 0;
    set_thumb(false);
    g_cpu.R[15] = kChainBase;
    uint32_t loop_steps = 0;
    size_t stack_bytes = 0;
    // The session loop: dispatch R[15] until the end, emptying the
    // call-return stack after each step.
    ASSERT_TRUE(halvex::runtime::run_on_guest_stack([&] {
        // Asks for the attributes of the running thread, so it has to happen inside the lambda to
        // measure the guest stack and not the stack of the test's own thread.
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack_bytes);
        pthread_attr_destroy(&attr);
        // The cap of 100 steps ends the test with a failure if the chain stops advancing, where it
        // would otherwise loop forever.
        while (g_cpu.R[15] != end && loop_steps < 100) {
            ++loop_steps;
            runtime_dispatch(g_cpu.R[15]);
            runtime_call_stack_restore(nullptr, 0);
        }
    }));
    EXPECT_GE(stack_bytes, halvex::runtime::kGuestStackBytes);
    EXPECT_EQ(g_cpu.R[0], kChainLength) << "every instruction ran exactly once";
    EXPECT_EQ(g_runtime_cycles, 4u * kChainLength);
    EXPECT_EQ(g_runtime_dispatch_nesting, 0u);
    EXPECT_LE(g_max_nesting, RUNTIME_DISPATCH_NESTING_LIMIT);
    EXPECT_EQ(g_max_nesting, RUNTIME_DISPATCH_NESTING_LIMIT);
    // The chain length divided by the limit, rounded up, since each step runs as many links as the
    // limit allows. With a limit of 512, for example, (5000 + 511) / 512 gives 10 steps.
    EXPECT_EQ(loop_steps,
              (kChainLength + RUNTIME_DISPATCH_NESTING_LIMIT - 1) / RUNTIME_DISPATCH_NESTING_LIMIT + 0u);
    // The last step ends at the break pc and not by an unwind, so there is one unwind fewer than
    // there are steps.
    EXPECT_EQ(g_runtime_nesting_unwinds, loop_steps - 1u);
    EXPECT_TRUE(support().misses.empty());
}

// The parameter picks the link: false transfers through runtime_dispatch, true calls the next
// routine directly. Both must meet the same limit and counts.
INSTANTIATE_TEST_SUITE_P(Transfers, NestingLimit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DirectTailCalls" : "Dispatches"; });

}  // namespace
