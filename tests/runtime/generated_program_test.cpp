// Routines emitted by the code generator for a small assembled program
// (fixtures/call_return.s), compiled and run against the real dispatch,
// call-return stack and exchange: each scenario runs from one top-level
// dispatch and ends with an empty call-return stack and the expected R15.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"
#include "runtime/diag/self_heal.h"
#include "runtime/support/c_module.h"
#include "runtime/support/guest_code.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"
#include "translator/routine_emitter.h"
#include "translator/runtime_contract.h"

namespace {

using armv4t::codegen_test::find_program;
using armv4t::codegen_test::run_tool;
using armv4t::codegen_test::ScratchDir;
using halvex::runtime::testing::CModule;
using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::support;
using halvex::runtime::testing::TestTables;
using halvex::runtime::testing::trace_events;

// Turns an assembled ARM and Thumb program into host code and runs it: fixed slices of the image
// are decoded into planned routines, emitted as one C text, compiled into a module and registered
// by address and state in a dispatch table. kRoutines drives both the emitting and the
// registering, and routine_name gives both sides the same symbol. The image also lies on the guest
// bus, so code that has no routine can still be interpreted. Each test prepares registers, enters
// through run_from and then compares the registers, the call-return stack and the recorded misses.
constexpr uint32_t kBase = 0x08000000;

// One slice of the image. A Thumb BL counts as two instructions: {0x100, true, 4} covers
// 0x08000100 to 0x08000107, a BL of two halfwords and two more instructions.
struct RoutineSpec {
    uint32_t offset;
    bool thumb;
    uint32_t length;  // instructions
};

// Entries of the program, as the translator would have found them.
constexpr RoutineSpec kRoutines[] = {
    {0x100, true, 4},  {0x200, true, 1},  {0x204, false, 2}, {0x300, true, 1},
    {0x310, false, 1}, {0x400, true, 3},  {0x500, true, 5},  {0x600, true, 1},
    {0x800, false, 1}, {0x900, false, 4}, {0x980, false, 2}, {0xB00, true, 3},
};

// The emitted definition, the name map and the symbol lookup must agree on this string. Thumb code
// at 0x08000100 becomes r_08000100_t.
std::string routine_name(uint32_t pc, bool thumb) {
    char name[32];
    std::snprintf(name, sizeof name, "r_%08X_%c", pc, thumb ? 't' : 'a');
    return name;
}

// Assembles the fixture into a flat image loaded at kBase; empty when the
// ARM toolchain is missing (the reason goes to *why).
std::vector<uint8_t> assemble(std::string* why) {
    const std::string as = find_program("arm-none-eabi-as");
    const std::string objcopy = find_program("arm-none-eabi-objcopy");
    if (as.empty() || objcopy.empty()) {
        *why = "arm-none-eabi-as or arm-none-eabi-objcopy is not on PATH";
        return {};
    }
    ScratchDir dir;
    const std::string src = std::string(HALVEX_SOURCE_DIR) + "/tests/runtime/fixtures/call_return.s";
    const auto a = run_tool({as, "-mcpu=arm7tdmi", "-o", dir.file("p.o"), src}, dir.file("as.log"));
    // The raw binary has no headers, so file offset 0x100 is guest address 0x08000100, which is
    // how the offsets in kRoutines index the image.
    const auto c =
        run_tool({objcopy, "-O", "binary", dir.file("p.o"), dir.file("p.bin")}, dir.file("oc.log"));
    // objcopy runs even after a failed assembly, so both exit codes are tested and both outputs go
    // into the reason.
    if (a.exit_code != 0 || c.exit_code != 0) {
        *why = "assembling failed:\n" + a.output + c.output;
        return {};
    }
    std::ifstream in(dir.file("p.bin"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The routines in the translated shape, through the translator's emitter.
std::string emit_program(const std::vector<uint8_t>& image) {
    // The map is complete before the first routine is emitted, so a call to a routine later in the
    // table can be resolved by name too.
    halvex::RoutineNames names;
    for (const RoutineSpec& r : kRoutines)
        names[halvex::routine_key(kBase + r.offset, r.thumb)] = routine_name(kBase + r.offset, r.thumb);
    std::string text = std::string("#include \"") + halvex::kRoutineContractHeader + "\"\n\n";
    // Prototypes for the whole table come first, because C code may call a routine that is defined
    // further down.
    for (const RoutineSpec& r : kRoutines)
        text += "void " + routine_name(kBase + r.offset, r.thumb) + "(void);\n";
    for (const RoutineSpec& r : kRoutines) {
        const uint32_t size = r.thumb ? 2 : 4;
        halvex::PlannedRoutine routine;
        routine.name = routine_name(kBase + r.offset, r.thumb);
        routine.entry = kBase + r.offset;
        routine.thumb = r.thumb;
        // The end is exclusive: two ARM instructions at 0x08000204 end at 0x0800020C.
        routine.end = routine.entry + r.length * size;
        for (uint32_t i = 0; i < r.length; ++i) {
            const uint32_t off = r.offset + i * size;
            uint32_t word = 0;
            // Only size bytes are copied, so for Thumb the upper half keeps the zero it was
            // initialised with. at() throws if the offset lies past the assembled image.
            std::memcpy(&word, &image.at(off), size);
            routine.instrs.push_back(
                r.thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(word), kBase + off)
                        : armv4t::ArmDecoder::decode(word, kBase + off));
        }
        // Only the last instruction decides this: unless it leaves the routine, execution runs on
        // past the end.
        routine.falls_through = !halvex::leaves_routine(routine.instrs.back());
        halvex::emit_routine(text, routine, names, nullptr);
    }
    return text;
}

class GeneratedProgram : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        std::string why;
        const std::vector<uint8_t> image = assemble(&why);
        // A skip returns from SetUp and the test body does not run, but TearDown still does, with
        // tables_ null.
        if (image.empty()) GTEST_SKIP() << why;
        if (!CModule::compiler_available()) GTEST_SKIP() << "no C compiler (tcc or cc) on PATH";
        bus.load(kBase, image.data(), image.size());
        std::string error;
        module_ = CModule::build(emit_program(image), &error);
        ASSERT_TRUE(module_) << error;
        std::vector<StaticDispatchEntry> cart;
        for (const RoutineSpec& r : kRoutines) {
            const auto fn = reinterpret_cast<RuntimeRoutine>(
                module_->symbol(routine_name(kBase + r.offset, r.thumb).c_str()));
            ASSERT_NE(fn, nullptr);
            // The state is stored apart from the address, which stays even for Thumb entries.
            cart.push_back({kBase + r.offset, r.thumb ? 1u : 0u, fn});
        }
        tables_ = std::make_unique<TestTables>(cart);
        g_cpu.cpsr = ARM_MODE_SYS;
        g_cpu.R[13] = 0x03007F00;
    }
    // The tables hold pointers into the compiled module, so they go first; module_ lives until the
    // fixture is destroyed.
    void TearDown() override {
        tables_.reset();
        RuntimeTest::TearDown();
    }

    // The T bit is set from the argument and not from bit 0 of pc, so a test can pass an odd
    // address in ARM state.
    void run_from(uint32_t pc, bool thumb) {
        g_cpu.cpsr = thumb ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
        g_cpu.R[15] = pc;
        runtime_dispatch(pc);
    }

    std::unique_ptr<CModule> module_;
    std::unique_ptr<TestTables> tables_;
};

TEST_F(GeneratedProgram, ThumbBlIntoArmReturnsWithBxLr) {
    run_from(0x08000100, true);
    EXPECT_EQ(g_cpu.R[15], 0x08000300u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(g_cpu.R[0], 42u);
    EXPECT_EQ(g_cpu.R[1], 1u);
    EXPECT_TRUE(g_cpu.cpsr & CPSR_T_BIT);
    // The BL at 0x08000100 is 4 bytes long, and bit 0 marks the return as Thumb, which is what
    // lets the ARM callee's BX LR switch back.
    EXPECT_EQ(g_cpu.R[14], 0x08000105u);
    EXPECT_TRUE(support().misses.empty());
    // bl (1 + 3), bx pc 3, mov 1, bx lr 3, movs 1, b 3, then b . at the end 3.
    EXPECT_EQ(g_runtime_cycles, 18u);
}

TEST_F(GeneratedProgram, PopPcTwoLevelsUpUnwindsBothCalls) {
    // Tracing must be on before the run, or the call event searched for below is not recorded.
    g_runtime_trace_enabled = 1;
    run_from(0x08000400, true);
    EXPECT_EQ(g_cpu.R[15], 0x08000300u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(g_cpu.R[2], 0u) << "t_b's code after its call never ran";
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    bool below_top = false;
    for (const auto& e : trace_events()) below_top |= e.type == RUNTIME_TRACE_CALL && e.aux == 5;
    EXPECT_TRUE(below_top);
    EXPECT_TRUE(support().misses.empty());
}

TEST_F(GeneratedProgram, OddTargetReachesTheArmEntryAndKnownCalleesAreCalledByName) {
    g_cpu.R[0] = 0x03000010;
    // Bit 0 of the stored target is set, yet the ARM routine at 0x08000900 must run and the T bit
    // must stay clear.
    bus.write32(0x03000010, 0x08000901);
    run_from(0x08000801, false);
    EXPECT_EQ(g_cpu.R[15], 0x08000310u);
    EXPECT_EQ(g_cpu.R[3], 10u);
    EXPECT_EQ(g_cpu.R[4], 5u);
    EXPECT_EQ(g_cpu.R[5], 6u);
    // The last call was the BL at 0x08000904, the second instruction of that routine.
    EXPECT_EQ(g_cpu.R[14], 0x08000908u);
    EXPECT_FALSE(g_cpu.cpsr & CPSR_T_BIT);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_TRUE(support().misses.empty());
}

// The callee without a routine is interpreted back to its return address
// (the call's entry is popped) and the BX into untranslated work-RAM code is
// interpreted until it reaches a translated routine.
TEST_F(GeneratedProgram, CallWithoutARoutineIsBridgedBackToItsCaller) {
    support().claim_misses = false;
    halvex::runtime::testing::load_ram_jump(bus, 0x02000000, 0x08000301);
    g_cpu.R[0] = 0x02000001;
    run_from(0x08000B00, true);
    EXPECT_EQ(g_cpu.R[6], 9u);
    EXPECT_EQ(g_cpu.R[7], 3u);
    EXPECT_EQ(g_cpu.R[15], 0x08000300u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    const auto log = halvex::runtime::self_heal_snapshot();
    // The snapshot is not in the order of first arrival: the callee at 0x08000C00 is reached
    // before the jump into work RAM but is listed second.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].pc, 0x02000000u);
    EXPECT_EQ(log[1].pc, 0x08000C00u);
}

}  // namespace
