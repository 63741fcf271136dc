// Compiled generated functions on the runtime core (the flat test bus as its
// active machine), for what a function's
// context adds to single instructions: loops inside the function with idle
// probes, calls by name with the call-return protocol, run-time immediates,
// the return checks of BX, MOV PC, LR and POP {PC}, and the yield check.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "armv4t/arm_decoder.h"
#include "armv4t/codegen/support/codegen_module.h"
#include "armv4t/codegen/support/equivalence.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"
#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/core/idle_elision.h"
#include "runtime/support/runtime_support.h"
#include "support/flat_bus.h"

namespace armv4t::codegen_test {
namespace {

struct FunctionSpec {
    bool thumb;
    u32 start;
    std::vector<u32> words;
    std::map<u32, std::string> names;  // routine names by target address
    std::vector<u32> idle;             // branch addresses with an idle probe
    std::vector<u32> imm_override;     // ALU instructions with a run-time immediate
    bool bx_may_return = false;
};

enum Function { kLoop, kCallReturns, kCallLeaves, kThumbImm, kBxLr, kBxR0MayReturn, kPop, kMovPcLr, kCount };

const FunctionSpec kSpecs[kCount] = {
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

std::vector<Instr> decode(const FunctionSpec& spec) {
    std::vector<Instr> instrs;
    u32 pc = spec.start;
    for (const u32 w : spec.words) {
        instrs.push_back(spec.thumb ? ThumbDecoder::decode(static_cast<u16>(w), pc)
                                    : ArmDecoder::decode(w, pc));
        pc += spec.thumb ? 2 : 4;
    }
    return instrs;
}

// The function as the translator writes it: labels at loop targets, the
// instruction blocks, and the fall-through to the next address.
std::string function_body(const FunctionSpec& spec) {
    const std::vector<Instr> instrs = decode(spec);
    const u32 end = spec.start + static_cast<u32>(instrs.size()) * (spec.thumb ? 2 : 4);
    std::unordered_map<u64, std::string> names;
    for (const auto& [target, name] : spec.names) names[(u64{target} << 1) | spec.thumb] = name;
    const std::unordered_set<u32> idle(spec.idle.begin(), spec.idle.end());
    const std::unordered_set<u32> imm(spec.imm_override.begin(), spec.imm_override.end());
    CodegenCtx ctx;
    ctx.thumb = spec.thumb;
    ctx.func_start = spec.start;
    ctx.func_end = end;
    ctx.func_names = &names;
    ctx.idle_backedges = &idle;
    ctx.alu_imm_override_pcs = &imm;
    std::string body;
    for (const Instr& in : instrs) {
        for (const Instr& b : instrs) {
            if (b.op == IrOp::B && b.target == in.pc && b.pc > in.pc) {
                char label[24];
                std::snprintf(label, sizeof label, "L_%08X:\n", in.pc);
                body += label;
                break;
            }
        }
        ctx.bx_may_return = spec.bx_may_return;
        body += instruction_block(in, ctx);
    }
    char tail[160];
    std::snprintf(
        tail, sizeof tail,
        "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n    runtime_dispatch(0x%08Xu);\n"
        "    return;\n",
        end, end, end);
    return body + tail;
}

const ModuleSet* run_module() {
    static std::unique_ptr<ModuleSet> modules;
    static std::string error;
    if (!modules && error.empty()) {
        std::vector<std::string> bodies;
        for (const FunctionSpec& spec : kSpecs) bodies.push_back(function_body(spec));
        // One module: the callees are defined in front of the functions.
        auto built = std::make_unique<ModuleSet>();
        if (built->build(bodies, bodies.size(), ModuleCompiler{"gcc", "-O1"}, &error, kCallees)) {
            modules = std::move(built);
        }
    }
    return modules.get();
}

namespace rt = halvex::runtime::testing;

// What the runtime recorded of one run.
struct RunRecord {
    std::vector<u32> dispatched;  // every target reached dispatch (none has a routine)
    std::map<u32, halvex::runtime::IdleSite> idle_sites;
    std::vector<rt::TraceRecord> branches;  // branch trace events
    std::vector<rt::TraceRecord> calls;     // call-return stack events
    u64 cycles = 0;

    std::vector<u32> calls_with(std::initializer_list<u32> ops) const {
        std::vector<u32> pcs;
        for (const auto& e : calls) {
            for (const u32 op : ops) {
                if (e.aux == op) pcs.push_back(e.pc);
            }
        }
        return pcs;
    }
};

class CodegenRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (find_program("gcc").empty()) GTEST_SKIP() << "gcc is not on PATH";
        modules_ = run_module();
        ASSERT_NE(modules_, nullptr) << "the functions did not build";
        memory_.assign(TEST_BUS_SIZE, 0);
        machine_ = std::make_unique<gba::GbaMachine>(std::make_unique<InterpreterBus>(memory_.data()));
        bus_ = static_cast<InterpreterBus*>(&machine_->bus());
    }
    void TearDown() override { rt::reset_support(); }

    // Resets the runtime and the registers (System mode, the given
    // instruction set), lets `setup` prepare them, and runs function f with
    // tracing on.
    void run(Function f, const std::function<void(ArmCpuState&, rt::SupportState&)>& setup = {}) {
        rt::reset_support();
        rt::attach_machine(*machine_);
        g_cpu.cpsr = 0x1Fu | (kSpecs[f].thumb ? CPSR_T_BIT : 0u);
        g_cpu.R[13] = 0x03007F00;
        g_runtime_trace_enabled = 1;
        if (setup) setup(g_cpu, rt::support());
        modules_->entry(f)();
        test_bus_undo(&bus_->raw());
        record_ = RunRecord{};
        const rt::SupportState& s = rt::support();
        record_.dispatched = s.misses;
        record_.idle_sites.insert(halvex::runtime::g_idle_sites.begin(), halvex::runtime::g_idle_sites.end());
        for (const auto& e : rt::trace_events()) {
            if (e.type == RUNTIME_TRACE_BRANCH) record_.branches.push_back(e);
            if (e.type == RUNTIME_TRACE_CALL) record_.calls.push_back(e);
        }
        record_.cycles = g_runtime_cycles;
    }

    const ArmCpuState& cpu() const { return g_cpu; }
    const RunRecord& record() const { return record_; }

    const ModuleSet* modules_ = nullptr;
    std::vector<u8> memory_;
    std::unique_ptr<gba::GbaMachine> machine_;
    InterpreterBus* bus_ = nullptr;
    RunRecord record_;
};

// The interpreter's cycle count for running a function's instructions from
// its start until R15 leaves them.
u64 interpreter_cycles(const FunctionSpec& spec) {
    const std::vector<Instr> instrs = decode(spec);
    CPUState s{};
    s.cpsr.mode = kModeSystem;
    s.r[15] = spec.start;
    testing::FlatBus bus(4096);
    u64 total = 0;
    for (;;) {
        const u32 index = (s.r[15] - spec.start) / (spec.thumb ? 2 : 4);
        if (s.r[15] < spec.start || index >= instrs.size()) return total;
        u32 cycles = 0;
        Interpreter::step(s, bus, instrs[index], &cycles);
        total += cycles;
    }
}

TEST_F(CodegenRun, LoopInsideTheFunctionStaysInTheRoutineWithIdleProbes) {
    run(kLoop, [](ArmCpuState& c, rt::SupportState&) { c.R[1] = 10; });
    EXPECT_EQ(cpu().R[0], 0u);
    EXPECT_EQ(cpu().R[1], 11u);
    EXPECT_EQ(cpu().R[15], 0x08000110u);
    EXPECT_EQ(record().dispatched, std::vector<u32>{0x08000110u});  // only the fall-through leaves
    // The taken back edges reported the loop head; the last one (the fourth)
    // left its registers, and a loop that counts is never elided.
    ASSERT_EQ(record().idle_sites.size(), 1u);
    const auto& [head, site] = *record().idle_sites.begin();
    EXPECT_EQ(head, 0x08000104u);
    EXPECT_TRUE(site.valid);
    EXPECT_EQ(site.r[0], 1u);
    EXPECT_FALSE(site.period_valid);
    ASSERT_EQ(record().branches.size(), 4u);
    const rt::TraceRecord& b = record().branches.back();
    EXPECT_EQ(b.pc, 0x08000108u);
    EXPECT_EQ(b.addr, 0x08000104u);
    EXPECT_EQ(b.value, 0u);
    EXPECT_EQ(b.aux, 0u);
    EXPECT_EQ(record().cycles, interpreter_cycles(kSpecs[kLoop]));
}

TEST_F(CodegenRun, YieldLeavesBeforeTheInstructionRuns) {
    run(kLoop, [](ArmCpuState&, rt::SupportState&) { g_runtime_break_pc = 0x08000100; });
    EXPECT_EQ(cpu().R[15], 0x08000100u);
    EXPECT_EQ(record().cycles, 0u);
    EXPECT_TRUE(record().dispatched.empty());

    run(kLoop, [](ArmCpuState&, rt::SupportState&) { g_runtime_break_pc = 0x08000108; });
    EXPECT_EQ(cpu().R[15], 0x08000108u);  // names the instruction that did not run
    EXPECT_EQ(cpu().R[0], 4u);
    EXPECT_EQ(record().cycles, 2u);
}

TEST_F(CodegenRun, CallByNameGoesOnAfterANormalReturn) {
    run(kCallReturns);
    EXPECT_EQ(cpu().R[0], 42u);
    EXPECT_EQ(cpu().R[1], 1u);  // the instruction after the call ran
    EXPECT_EQ(cpu().R[14], 0x08000204u);
    EXPECT_EQ(record().calls_with({RUNTIME_CALL_PUSH}), std::vector<u32>{0x08000204u});
    EXPECT_TRUE(record().calls_with({RUNTIME_CALL_CANCEL}).empty());
    EXPECT_EQ(record().cycles, 3u + 1u);  // the call's 3, then 0 after it, then the add
}

TEST_F(CodegenRun, CallByNameUnwindsWhenTheCalleeGoesElsewhere) {
    run(kCallLeaves);
    EXPECT_EQ(cpu().R[15], 0x08003000u);
    EXPECT_EQ(cpu().R[1], 0u);  // the rest of the routine did not run
    EXPECT_EQ(record().calls_with({RUNTIME_CALL_CANCEL}), std::vector<u32>{0x08000304u});
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_TRUE(record().dispatched.empty());
    EXPECT_EQ(record().cycles, 3u);
}

extern "C" u32 immediate_plus_one(u32 pc, u32 imm) {
    return pc == 0x08000400 ? imm + 1 : 0;
}

TEST_F(CodegenRun, RunTimeImmediateGoesThroughTheOverride) {
    run(kThumbImm);
    EXPECT_EQ(cpu().R[0], 5u);
    run(kThumbImm,
        [](ArmCpuState&, rt::SupportState&) { g_runtime_thumb_alu_imm_override = immediate_plus_one; });
    EXPECT_EQ(cpu().R[0], 6u);
}

TEST_F(CodegenRun, ReturnChecksLeaveWithoutDispatch) {
    struct Case {
        Function f;
        u32 lr;
        u32 r15;     // R15 after the return
        bool thumb;  // the instruction set after it
    };
    const Case cases[] = {
        {kBxLr, 0x08000A01, 0x08000A00, true},
        {kBxR0MayReturn, 0x08000B00, 0x08000B00, false},
        {kPop, 0x08000C01, 0x08000C00, true},
        {kMovPcLr, 0x08000D00, 0x08000D00, false},
    };
    for (const Case& c : cases) {
        for (const bool pending : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "function " << c.f << ", return pending " << pending);
            run(c.f, [&](ArmCpuState& cpu, rt::SupportState&) {
                cpu.R[14] = cpu.R[0] = c.lr;
                // The return address is pending exactly when a call pushed it.
                if (pending) runtime_call_push_return(c.r15);
                test_bus_write(&bus_->raw(), 0x03007F04, 4, c.lr);  // the word POP loads into R15
            });
            EXPECT_EQ(cpu().R[15], c.r15);
            EXPECT_EQ((cpu().cpsr & CPSR_T_BIT) != 0, c.thumb);
            EXPECT_EQ(record().calls_with(
                          {RUNTIME_CALL_RETURN_TOP, RUNTIME_CALL_RETURN_BELOW, RUNTIME_CALL_RETURN_MISS}),
                      std::vector<u32>{c.r15});
            EXPECT_EQ(record().dispatched.size(), pending ? 0u : 1u);
            EXPECT_EQ(runtime_call_stack_depth(), 0u);
        }
    }
}

}  // namespace
}  // namespace armv4t::codegen_test
