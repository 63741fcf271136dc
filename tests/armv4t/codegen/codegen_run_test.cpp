// Compiled generated functions on the test runtime, for what a function's
// context adds to single instructions: loops inside the function with idle
// probes, calls by name with the call-return protocol, run-time immediates,
// the return checks of BX, MOV PC, LR and POP {PC}, and the yield check.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "armv4t/arm_decoder.h"
#include "armv4t/codegen/support/guest_function.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"
#include "support/flat_bus.h"

namespace armv4t::codegen_test {
namespace {

struct TestFunction {
    bool thumb;
    u32 start;
    std::vector<u32> words;
    std::map<u32, std::string> names;  // routine names by target address
    std::vector<u32> idle;             // branch addresses with an idle probe
    std::vector<u32> imm_override;     // ALU instructions with a run-time immediate
    bool bx_may_return = false;
};

enum Function { kLoop, kCallReturns, kCallLeaves, kThumbImm, kBxLr, kBxR0MayReturn, kPop, kMovPcLr, kCount };

const TestFunction kFunctions[kCount] = {
    // mov r0,#5 / loop: subs r0,r0,#1 / bne loop / add r1,r1,#1
    {false, 0x08000100, {0xE3A00005, 0xE2500001, 0x1AFFFFFD, 0xE2811001}, {}, {0x08000108}, {}},
    // bl 0x08001000 / add r1,r1,#1
    {false, 0x08000200, {0xEB00037E, 0xE2811001}, {{0x08001000, "routine_returns"}}, {}, {}},
    // bl 0x08002000 / add r1,r1,#1
    {false, 0x08000300, {0xEB00073E, 0xE2811001}, {{0x08002000, "routine_leaves"}}, {}, {}},
    // Thumb movs r0,#5
    {true, 0x08000400, {0x2005}, {}, {}, {0x08000400}},
    {false, 0x08000500, {0xE12FFF1E}, {}, {}, {}},        // bx lr
    {false, 0x08000600, {0xE12FFF10}, {}, {}, {}, true},  // bx r0, marked as a possible return
    {true, 0x08000700, {0xBD10}, {}, {}, {}},             // pop {r4,pc}
    {false, 0x08000800, {0xE1A0F00E}, {}, {}, {}},        // mov pc,lr
};

// Two routines the calls reach by name: one comes back to its return
// address, the other goes on elsewhere.
constexpr const char* kCallees =
    "void routine_returns(void) { g_cpu.R[0] = 42u; g_cpu.R[15] = g_cpu.R[14] & ~1u; }\n"
    "void routine_leaves(void) { g_cpu.R[15] = 0x08003000u; }\n\n";

std::vector<Instr> decode(const TestFunction& fn) {
    std::vector<Instr> instrs;
    u32 pc = fn.start;
    for (const u32 w : fn.words) {
        instrs.push_back(fn.thumb ? ThumbDecoder::decode(static_cast<u16>(w), pc) : ArmDecoder::decode(w, pc));
        pc += fn.thumb ? 2 : 4;
    }
    return instrs;
}

// The function as the translator writes it: labels at loop targets, the
// instruction blocks, and the fall-through to the next address.
std::string function_body(const TestFunction& fn) {
    const std::vector<Instr> instrs = decode(fn);
    std::unordered_map<u64, std::string> names;
    for (const auto& [target, name] : fn.names) names[(u64{target} << 1) | fn.thumb] = name;
    const std::unordered_set<u32> idle(fn.idle.begin(), fn.idle.end());
    const std::unordered_set<u32> imm(fn.imm_override.begin(), fn.imm_override.end());
    CodegenCtx ctx = function_ctx(instrs);
    ctx.func_names = &names;
    ctx.idle_backedges = &idle;
    ctx.alu_imm_override_pcs = &imm;
    ctx.bx_may_return = fn.bx_may_return;
    std::string body;
    for (const Instr& in : instrs) body += label_line(instrs, in) + instruction_block(in, ctx);
    const u32 end = ctx.func_end;
    char tail[160];
    std::snprintf(tail, sizeof tail,
                  "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n    runtime_dispatch(0x%08Xu);\n"
                  "    return;\n",
                  end, end, end);
    return body + tail;
}

// The functions, built once for all tests into one module (the callees
// in front of them).
struct RunModule {
    ModuleSet set;
    std::string error;
    bool ok = false;

    RunModule() {
        std::vector<std::string> bodies;
        for (const TestFunction& fn : kFunctions) bodies.push_back(function_body(fn));
        ok = set.build(bodies, bodies.size(), ModuleCompiler{"gcc", "-O1"}, &error, kCallees);
    }
};

const RunModule& run_module() {
    static const RunModule module;
    return module;
}

class CodegenRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (find_program("gcc").empty()) GTEST_SKIP() << "gcc is not on PATH";
        const RunModule& built = run_module();
        ASSERT_TRUE(built.ok) << built.error;
        m_ = built.set.module(0);
        memory_.assign(TEST_BUS_SIZE, 0);
        m_.bus->mem = memory_.data();
    }

    // Resets the runtime's record and the registers (System mode, the
    // given instruction set) and runs function f.
    void run(Function f, const std::function<void(ArmCpuState&, CodegenTestProbe&)>& setup = {}) {
        codegen_test_reset_probe(m_.probe);
        std::memset(m_.cpu, 0, sizeof *m_.cpu);
        m_.cpu->cpsr = 0x1Fu | (kFunctions[f].thumb ? CPSR_T_BIT : 0u);
        m_.cpu->R[13] = 0x03007F00;
        *m_.trace_enabled = 1;
        *m_.insn_trace = 0;
        *m_.thumb_alu_imm_override = nullptr;
        if (setup) setup(*m_.cpu, *m_.probe);
        m_.entries[f]();
        test_bus_undo(m_.bus);
    }

    const ArmCpuState& cpu() const { return *m_.cpu; }
    const CodegenTestProbe& probe() const { return *m_.probe; }

    CodegenTestModule m_{};
    std::vector<u8> memory_;
};

// The interpreter's cycle count for running a function's instructions from
// its start until R15 leaves them.
u64 interpreter_cycles(const TestFunction& fn) {
    const std::vector<Instr> instrs = decode(fn);
    CPUState s{};
    s.cpsr.mode = kModeSystem;
    s.r[15] = fn.start;
    testing::FlatBus bus(4096);
    u64 total = 0;
    for (;;) {
        const u32 index = (s.r[15] - fn.start) / (fn.thumb ? 2 : 4);
        if (s.r[15] < fn.start || index >= instrs.size()) return total;
        u32 cycles = 0;
        Interpreter::step(s, bus, instrs[index], &cycles);
        total += cycles;
    }
}

TEST_F(CodegenRun, LoopInsideTheFunctionStaysInTheRoutineWithIdleProbes) {
    run(kLoop, [](ArmCpuState& c, CodegenTestProbe&) { c.R[1] = 10; });
    EXPECT_EQ(cpu().R[0], 0u);
    EXPECT_EQ(cpu().R[1], 11u);
    EXPECT_EQ(cpu().R[15], 0x08000110u);
    EXPECT_EQ(probe().exit_kind, u32{kExitDispatch});  // only the fall-through leaves
    EXPECT_EQ(probe().exits, 1u);
    EXPECT_EQ(probe().exit_value, 0x08000110u);
    EXPECT_EQ(probe().idle_backedges, 4u);  // four taken back edges
    EXPECT_EQ(probe().last_idle_target, 0x08000104u);
    EXPECT_EQ(probe().trace_events, 4u);
    const u32 branch_event[5] = {RUNTIME_TRACE_BRANCH, 0x08000108, 0x08000104, 0, 0};
    EXPECT_EQ(std::memcmp(probe().last_trace, branch_event, sizeof branch_event), 0);
    EXPECT_EQ(probe().cycles, interpreter_cycles(kFunctions[kLoop]));
}

TEST_F(CodegenRun, YieldLeavesBeforeTheInstructionRuns) {
    run(kLoop, [](ArmCpuState&, CodegenTestProbe& p) { p.yield_at = 0x08000100; });
    EXPECT_EQ(cpu().R[15], 0x08000100u);
    EXPECT_EQ(probe().cycles, 0u);
    EXPECT_EQ(probe().exits, 0u);

    run(kLoop, [](ArmCpuState&, CodegenTestProbe& p) { p.yield_at = 0x08000108; });
    EXPECT_EQ(cpu().R[15], 0x08000108u);  // names the instruction that did not run
    EXPECT_EQ(cpu().R[0], 4u);
    EXPECT_EQ(probe().cycles, 2u);
}

TEST_F(CodegenRun, CallByNameGoesOnAfterANormalReturn) {
    run(kCallReturns);
    EXPECT_EQ(cpu().R[0], 42u);
    EXPECT_EQ(cpu().R[1], 1u);  // the instruction after the call ran
    EXPECT_EQ(cpu().R[14], 0x08000204u);
    EXPECT_EQ(probe().pushes, 1u);
    EXPECT_EQ(probe().last_push, 0x08000204u);
    EXPECT_EQ(probe().cancels, 0u);
    EXPECT_EQ(probe().cycles, 3u + 1u);  // the call's 3, then 0 after it, then the add
}

TEST_F(CodegenRun, CallByNameUnwindsWhenTheCalleeGoesElsewhere) {
    run(kCallLeaves);
    EXPECT_EQ(cpu().R[15], 0x08003000u);
    EXPECT_EQ(cpu().R[1], 0u);  // the rest of the routine did not run
    EXPECT_EQ(probe().cancels, 1u);
    EXPECT_EQ(probe().last_cancel, 0x08000304u);
    EXPECT_EQ(probe().exits, 0u);
    EXPECT_EQ(probe().cycles, 3u);
}

extern "C" u32 immediate_plus_one(u32 pc, u32 imm) { return pc == 0x08000400 ? imm + 1 : 0; }

TEST_F(CodegenRun, RunTimeImmediateGoesThroughTheOverride) {
    run(kThumbImm);
    EXPECT_EQ(cpu().R[0], 5u);
    run(kThumbImm, [this](ArmCpuState&, CodegenTestProbe&) { *m_.thumb_alu_imm_override = immediate_plus_one; });
    EXPECT_EQ(cpu().R[0], 6u);
}

TEST_F(CodegenRun, ReturnChecksLeaveWithoutDispatch) {
    struct Case {
        Function f;
        u32 lr;
        u32 r15;       // R15 after the return
        bool thumb;    // the instruction set after it
    };
    const Case cases[] = {
        {kBxLr, 0x08000A01, 0x08000A00, true},
        {kBxR0MayReturn, 0x08000B00, 0x08000B00, false},
        {kPop, 0x08000C01, 0x08000C00, true},
        {kMovPcLr, 0x08000D00, 0x08000D00, false},
    };
    for (const Case& c : cases) {
        for (const u32 answer : {1u, 0u}) {
            SCOPED_TRACE(::testing::Message() << "function " << c.f << ", should_return " << answer);
            run(c.f, [&](ArmCpuState& cpu, CodegenTestProbe& p) {
                cpu.R[14] = cpu.R[0] = c.lr;
                p.should_return = answer;
                test_bus_write(m_.bus, 0x03007F04, 4, c.lr);  // the word POP loads into R15
            });
            EXPECT_EQ(cpu().R[15], c.r15);
            EXPECT_EQ((cpu().cpsr & CPSR_T_BIT) != 0, c.thumb);
            EXPECT_EQ(probe().return_queries, 1u);
            EXPECT_EQ(probe().last_return_query, c.r15);
            EXPECT_EQ(probe().exits, answer ? 0u : 1u);
        }
    }
}

}  // namespace
}  // namespace armv4t::codegen_test
