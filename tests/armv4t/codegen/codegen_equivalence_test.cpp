// Generated C against the interpreter: random instructions of every class,
// each from its own random guest state, compiled against the runtime core and
// run over the same flat bus as Interpreter::step. Registers, banks, status,
// memory writes and charged cycles must agree. The bulk is built with tcc
// (fast); a smaller sample with gcc -O2, so that code the optimiser is free
// to rearrange is checked too.

#include <gtest/gtest.h>

#include "armv4t/codegen/support/equivalence.h"
#include "armv4t/codegen/support/guest_function.h"
#include "armv4t/codegen/support/random_guest.h"
#include "armv4t/instr_text.h"

namespace armv4t::codegen_test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr u32 kScale = 10;
#else
constexpr u32 kScale = 1;
#endif

const ModuleCompiler kTcc{"tcc", ""};
const ModuleCompiler kGccO2{"gcc", "-O2"};

struct Case {
    Instr in;
    CPUState start;
    bool trace;
};

std::vector<u8> random_memory(Rng& rng) {
    std::vector<u8> memory(TEST_BUS_SIZE);
    for (std::size_t i = 0; i < memory.size(); i += 8) {
        const u64 v = rng.next64();
        std::memcpy(&memory[i], &v, 8);
    }
    return memory;
}

// Draws instructions (unpredictable forms aside) until `straight` of them
// cannot write R15, keeping the others too; compiles each as a function of
// its own and compares every one with the interpreter.
void expect_equivalent(bool thumb, u32 straight, const ModuleCompiler& compiler, u64 seed) {
    Rng rng(seed);
    std::vector<Case> cases;
    for (u32 n = 0; n < straight;) {
        const u32 offset = rng.below(1u << 20);
        const Instr in = thumb ? ThumbDecoder::decode(random_thumb_halfword(rng), 0x08000000u + 2 * offset)
                               : ArmDecoder::decode(random_arm_word(rng), 0x08000000u + 4 * offset);
        if (is_unpredictable(in)) continue;
        n += !may_write_pc(in);
        cases.push_back({in, random_state(rng, in), rng.chance(2)});
    }

    std::vector<std::string> bodies;
    bodies.reserve(cases.size());
    for (const Case& c : cases) {
        CodegenCtx ctx;
        ctx.thumb = thumb;
        ctx.func_start = c.in.pc;
        ctx.func_end = c.in.pc + (thumb ? 2 : 4);
        bodies.push_back(instruction_block(c.in, ctx));
    }
    ModuleSet modules;
    std::string error;
    // Modules of 100 functions keep gcc's per-file costs small.
    ASSERT_TRUE(modules.build(bodies, 100, compiler, &error)) << error;

    std::vector<u8> memory = random_memory(rng);
    EquivalenceChecker checker(memory.data());
    u32 failures = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string report = checker.check({c.in}, c.start, modules.entry(i), c.trace);
        if (report.empty()) continue;
        if (failures++ == 0) ADD_FAILURE() << report;
    }
    EXPECT_EQ(failures, 0u) << "of " << cases.size() << " instructions differ from the interpreter";
}

// 100,000 instructions that cannot write R15, with the branching ones drawn
// alongside.
TEST(CodegenEquivalence, RandomArmInstructions) { expect_equivalent(false, 60'000 / kScale, kTcc, 0xE0A1); }
TEST(CodegenEquivalence, RandomThumbInstructions) { expect_equivalent(true, 40'000 / kScale, kTcc, 0x7B0B); }

TEST(CodegenEquivalence, RandomArmInstructionsWithGccO2) { expect_equivalent(false, 1'000 / kScale, kGccO2, 0x0A2); }
TEST(CodegenEquivalence, RandomThumbInstructionsWithGccO2) { expect_equivalent(true, 600 / kScale, kGccO2, 0x7A2); }

// Records without a lowering stop in runtime_unimplemented_op with their
// operation's name (the interpreter: not implemented); undefined words stop
// with "undefined" when their condition passes and, like every instruction,
// are skipped when it fails.
TEST(CodegenEquivalence, StopsForUndefinedAndUnloweredForms) {
    Instr blx = blank_instr(0, 0x08000100, false, Cond::AL);
    blx.op = IrOp::BLX;
    Instr und = blank_instr(0, 0x08000104, false, Cond::EQ);  // "UND" without the undefined flag
    const std::vector<Instr> instrs = {
        blx,
        und,
        ArmDecoder::decode(0xE7F000F0, 0x08000108),     // undefined space, always
        ArmDecoder::decode(0x07F000F0, 0x0800010C),     // the same, EQ
        ArmDecoder::decode(0xFE000000, 0x08000110),     // coprocessor, NV
        ThumbDecoder::decode(0xB100, 0x08000114),       // Thumb undefined
    };
    std::vector<std::string> bodies;
    for (const Instr& in : instrs) bodies.push_back(instruction_block(in, function_ctx({in})));
    ModuleSet modules;
    std::string error;
    ASSERT_TRUE(modules.build(bodies, bodies.size(), kTcc, &error)) << error;

    Rng rng(0x57);
    std::vector<u8> memory = random_memory(rng);
    EquivalenceChecker checker(memory.data());
    for (std::size_t i = 0; i < instrs.size(); ++i) {
        for (const u32 z : {0u, 1u}) {  // EQ fails, then passes
            CPUState start = random_state(rng, instrs[i]);
            start.cpsr.z = z;
            EXPECT_EQ(checker.check({instrs[i]}, start, modules.entry(i), true), "")
                << format_ir(instrs[i]);
        }
    }
}

}  // namespace
}  // namespace armv4t::codegen_test
