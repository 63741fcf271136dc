// Lock-step check of the code generator against the interpreter: the public
// ARM and Thumb test ROMs are cut into straight-line blocks (each ending at
// its first transfer of control), every block is emitted as one routine,
// compiled and run against the real runtime, and the interpreter runs the
// same instructions from the same state. Registers, banks, memory writes and
// cycles must agree.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include "armv4t/arm_codegen/arm_codegen.h"
#include "armv4t/arm_decoder.h"
#include "armv4t/instr_text.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"
#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/bridge/interp_cpu.h"
#include "runtime/support/c_module.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::CModule;
using halvex::runtime::testing::RuntimeTest;
using halvex::runtime::testing::support;
using halvex::runtime::testing::TestBus;

// Turns each ROM image into C functions, one per block, and runs every block from several random
// CPU states, first as compiled code and then through the interpreter. Both runs share one bus,
// one runtime CPU and one shadow cycle counter, so each run starts by attaching its own write log
// and zeroing the counter, and ends by undoing its writes. Only then do both sides see the same
// memory. The results meet as two Outcome values, which are compared after the runs that cannot be
// judged have been dropped.
constexpr uint32_t kRomBase = 0x08000000;
constexpr uint32_t kHeaderEnd = 0xC0;
// A block that reaches this length is closed without a transfer, and its routine then leaves
// through the dispatch tail.
constexpr size_t kMaxBlock = 12;
constexpr int kStatesPerBlock = 3;

struct Block {
    std::vector<armv4t::Instr> instrs;
    // Address just past the last instruction; the block must not be empty. A Thumb block whose
    // last instruction is at 0x080000C6 ends at 0x080000C8.
    uint32_t end() const { return instrs.back().pc + (instrs.back().thumb ? 2 : 4); }
};

// A file that cannot be opened gives an empty vector, which run_rom takes as a reason to skip.
std::vector<uint8_t> read_rom(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SWI and the second half of a Thumb BL are named explicitly, so they end a block whatever their
// branch flags say.
bool transfers_control(const armv4t::Instr& in) {
    return in.is_branch || in.writes_pc || in.op == armv4t::IrOp::SWI || in.op == armv4t::IrOp::BL_LO;
}

// Decodes the whole image in one instruction set and cuts it into blocks.
std::vector<Block> cut_blocks(const std::vector<uint8_t>& rom, bool thumb) {
    std::vector<Block> blocks;
    Block cur;
    const armv4t::CodegenCtx ctx = [&] {
        armv4t::CodegenCtx c;
        // A start above the end makes the function range empty. module_text sets the same range,
        // so the trial emission here and the real one agree.
        c.func_start = 0xFFFFFFFFu;  // no branch stays inside a block
        c.func_end = 0;
        c.thumb = thumb;
        return c;
    }();
    const uint32_t step = thumb ? 2 : 4;
    // Empty blocks are never stored, which lets the other helpers use front() and back()
    // unchecked. The reassignment gives the next block a fresh list after the move.
    auto close = [&] {
        if (!cur.instrs.empty()) blocks.push_back(std::move(cur));
        cur = Block{};
    };
    // The cartridge header (logo, title, codes) up to 0xC0 is data.
    for (uint32_t off = kHeaderEnd; off + step <= rom.size(); off += step) {
        uint32_t word = 0;
        // Copies two or four bytes into a zeroed word, so on a little-endian host a Thumb halfword
        // lands in the low half.
        std::memcpy(&word, &rom[off], step);
        const uint32_t pc = kRomBase + off;
        const armv4t::Instr in = thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(word), pc)
                                       : armv4t::ArmDecoder::decode(word, pc);
        bool unimplemented = false;
        // The emitted text is thrown away; only the flag matters. An instruction the generator
        // cannot emit, or an undefined one, splits the block and belongs to neither side, so the
        // instructions within a block stay contiguous.
        armv4t::ArmCodegen::emit_instr(in, ctx, &unimplemented);
        if (in.is_undefined || unimplemented) {
            close();
            continue;
        }
        cur.instrs.push_back(in);
        // The transfer itself is kept as the block's last instruction.
        if (transfers_control(in) || cur.instrs.size() == kMaxBlock) close();
    }
    close();
    return blocks;
}

// Names each function by its block's index, which is how run_rom finds it again. Unimplemented
// instructions were filtered out while cutting, so no flag is requested here.
std::string module_text(const std::vector<Block>& blocks, bool thumb) {
    armv4t::CodegenCtx ctx;
    ctx.func_start = 0xFFFFFFFFu;
    ctx.func_end = 0;
    ctx.thumb = thumb;
    std::ostringstream s;
    s << "#include \"runtime/abi/overlay_runtime_arm.h\"\n\n";
    for (size_t i = 0; i < blocks.size(); ++i) {
        s << "void block_" << i << "(void) {\n";
        for (const armv4t::Instr& in : blocks[i].instrs) {
            char label[32];
            std::snprintf(label, sizeof label, "L_%08X:;\n", in.pc);
            s << label << "    /* " << armv4t::format_ir(in) << " */\n    {\n"
              << armv4t::ArmCodegen::emit_instr(in, ctx, nullptr) << "    }\n";
        }
        char tail[160];
        // Reached when execution runs past the last instruction. Twelve ARM instructions from
        // 0x080000C0 leave R[15] at 0x080000F0, where the interpreter also stands after stepping
        // through them.
        std::snprintf(tail, sizeof tail,
                      "    g_cpu.R[15] = 0x%08Xu;\n    runtime_dispatch(0x%08Xu);\n    return;\n}\n\n",
                      blocks[i].end(), blocks[i].end());
        s << tail;
    }
    return s.str();
}

// Half of the values are word-aligned addresses inside the two RAM areas that SetUp fills, so
// loads and stores often hit real data. A quarter are 0 to 255, small enough to be useful as shift
// amounts or offsets, and the rest are arbitrary.
uint32_t random_value(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0:
            return 0x02000000u + (rng() & 0x3FFFCu);
        case 1:
            return 0x03000000u + (rng() & 0x7FFCu);
        case 2:
            return rng() & 0xFFu;
        default:
            return rng();
    }
}

// Draws flags, interrupt masks and mode at random, but the T bit follows the instruction set of
// the block. Saved status words get a random T bit, so restoring one can switch both mode and
// instruction set.
ArmCpuState random_state(std::mt19937& rng, uint32_t pc, bool thumb) {
    static constexpr uint32_t kModes[] = {ARM_MODE_USR, ARM_MODE_SYS, ARM_MODE_IRQ, ARM_MODE_SVC,
                                          ARM_MODE_FIQ};
    ArmCpuState s{};
    for (uint32_t& r : s.R) r = random_value(rng);
    for (int b = 0; b < 6; ++b) {
        s.r13_bank[b] = random_value(rng);
        s.r14_bank[b] = random_value(rng);
        s.spsr_bank[b] = (rng() & 0xF0000000u) | kModes[rng() % 5] | (rng() & 0x20u);
    }
    for (int i = 0; i < 5; ++i) {
        s.user_r8_r12[i] = random_value(rng);
        s.fiq_r8_r12[i] = random_value(rng);
    }
    s.cpsr = (rng() & 0xF0000000u) | (rng() & 0xC0u) | kModes[rng() % 5] | (thumb ? CPSR_T_BIT : 0u);
    // Must follow the register loop, which also puts a random value into R[15].
    s.R[15] = pc;
    return s;
}

struct Outcome {
    ArmCpuState cpu;
    std::vector<TestBus::Write> writes;
    uint64_t cycles = 0;
};

std::string describe(const Block& b) {
    std::string text;
    for (const auto& in : b.instrs) {
        char head[16];
        std::snprintf(head, sizeof head, "  %08X  ", in.pc);
        text += head + armv4t::format_ir(in) + "\n";
    }
    return text;
}

std::string diff(const Outcome& gen, const Outcome& ref) {
    std::ostringstream s;
    s << std::hex;
    const auto* g = reinterpret_cast<const uint32_t*>(&gen.cpu);
    const auto* r = reinterpret_cast<const uint32_t*>(&ref.cpu);
    // The state is read as 45 words: 16 registers, the CPSR, 18 banked R13, R14 and SPSR values,
    // and 10 banked R8 to R12 values. A change to ArmCpuState must change this bound too.
    for (int i = 0; i < 45; ++i) {
        if (g[i] != r[i])
            s << "  word " << std::dec << i << std::hex << ": generated 0x" << g[i] << " interpreter 0x"
              << r[i] << "\n";
    }
    if (gen.cycles != ref.cycles)
        s << std::dec << "  cycles: generated " << gen.cycles << " interpreter " << ref.cycles << "\n";
    // Prints only the counts, so equal numbers here mean that an address, a value or the order
    // differs.
    if (gen.writes != ref.writes)
        s << std::dec << "  writes: generated " << gen.writes.size() << " interpreter " << ref.writes.size()
          << "\n";
    return s.str();
}

class CodegenLockstep : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Shadow mode: the ticks count cycles while the devices stand still,
        // so no device event or interrupt enters a comparison.
        g_runtime_shadow_tick = 1;
        // No routine exists: transfers at a block's end reach the miss
        // handler, which leaves R[15] at the target.
        std::mt19937 rng(99);
        // Fixed seeds make the memory, like the start states, repeatable from run to run.
        for (uint32_t a = 0x02000000; a < 0x02040000; a += 4) bus.write32(a, rng());
        for (uint32_t a = 0x03000000; a < 0x03008000; a += 4) bus.write32(a, rng());
    }

    void run_rom(const std::string& relative, bool thumb);
};

void CodegenLockstep::run_rom(const std::string& relative, bool thumb) {
    const std::string path = std::string(HALVEX_TESTROMS_DIR) + "/" + relative;
    const std::vector<uint8_t> rom = read_rom(path);
    if (rom.empty()) GTEST_SKIP() << "test ROM not found: " << path;
    if (!CModule::compiler_available()) GTEST_SKIP() << "no C compiler (tcc or cc) on PATH";
    // Blocks may read the image as data, for example through PC-relative loads, so it must be on
    // the bus before any block runs.
    bus.load(kRomBase, rom.data(), rom.size());

    const std::vector<Block> blocks = cut_blocks(rom, thumb);
    std::string error;
    const auto module = CModule::build(module_text(blocks, thumb), &error);
    ASSERT_TRUE(module) << error;

    std::mt19937 rng(2024);
    std::map<std::string, int> classes;
    int mismatches = 0;
    int skipped = 0;
    uint64_t instructions = 0;
    for (size_t bi = 0; bi < blocks.size(); ++bi) {
        const Block& block = blocks[bi];
        const auto fn = reinterpret_cast<void (*)()>(module->symbol(("block_" + std::to_string(bi)).c_str()));
        ASSERT_NE(fn, nullptr);
        for (int k = 0; k < kStatesPerBlock; ++k) {
            const ArmCpuState start = random_state(rng, block.instrs.front().pc, thumb);

            // Generated routine against the runtime.
            Outcome gen;
            bus.attach_write_log(&gen.writes);
            g_cpu = start;
            g_runtime_shadow_cycles = 0;
            fn();
            gen.cpu = g_cpu;
            gen.cycles = g_runtime_shadow_cycles;
            // The log is detached before the undo, so nothing the undo does can be added to the
            // list it is working through.
            bus.attach_write_log(nullptr);
            bus.undo(gen.writes);
            EXPECT_EQ(runtime_call_stack_depth(), 0u);
            // Clears the stack even if the check above failed, so a leftover entry cannot affect
            // the next run.
            runtime_call_stack_restore(nullptr, 0);

            // The interpreter over the same instructions.
            Outcome ref;
            bus.attach_write_log(&ref.writes);
            armv4t::CPUState s = halvex::interp_state_of(start);
            g_runtime_shadow_cycles = 0;
            bool ran = true;
            bool unpredictable = false;
            for (const armv4t::Instr& in : block.instrs) {
                if (s.r[15] != in.pc) break;  // a transfer left the block
                // The SPSR of a mode that has none: the runtime reads and
                // writes its bank-0 copy, the interpreter the CPSR.
                if ((in.op == armv4t::IrOp::MRS || in.op == armv4t::IrOp::MSR) && in.psr_spsr &&
                    armv4t::bank_index(s.cpsr.mode) == 0) {
                    unpredictable = true;
                }
                // A base write-back into R15: the interpreter branches, the
                // generated store ignores it.
                if (in.op >= armv4t::IrOp::LDR && in.op <= armv4t::IrOp::LDRSH && in.mem_rn == 15 &&
                    (in.mem_writeback || !in.mem_pre)) {
                    unpredictable = true;
                }
                uint32_t cycles = 1;
                const armv4t::StepResult r = armv4t::Interpreter::step(s, bus, in, &cycles);
                if (r == armv4t::StepResult::Undefined || r == armv4t::StepResult::NotImplemented) {
                    ran = false;
                    break;
                }
                if (r == armv4t::StepResult::Swi) {
                    // As the bridge does: the runtime performs it.
                    g_cpu = halvex::arm_cpu_of(s);
                    g_cpu.R[15] = in.pc + (in.thumb ? 2 : 4);
                    runtime_swi(in.swi_comment);
                    s = halvex::interp_state_of(g_cpu);
                    break;
                }
                ref.cycles += cycles;
            }
            ref.cycles += g_runtime_shadow_cycles;
            ref.cpu = halvex::arm_cpu_of(s);
            bus.attach_write_log(nullptr);
            bus.undo(ref.writes);
            runtime_call_stack_restore(nullptr, 0);
            // Tested only after the writes are undone and the stack is emptied, so a dropped run
            // leaves nothing behind for the next one.
            if (!ran || unpredictable) {
                ++skipped;
                continue;
            }
            // The interpreter keeps only the defined status bits.
            gen.cpu.cpsr &= 0xF00000FFu;
            ref.cpu.cpsr &= 0xF00000FFu;
            const bool same = std::memcmp(&gen.cpu, &ref.cpu, sizeof gen.cpu) == 0 &&
                              gen.cycles == ref.cycles && gen.writes == ref.writes;
            // Every mismatch is counted, but only the first eight are printed in full; the final
            // check on the total still fails the test.
            if (!same && ++mismatches <= 8) {
                ADD_FAILURE() << "block at 0x" << std::hex << block.instrs.front().pc << " (state " << k
                              << ")\n"
                              << describe(block) << diff(gen, ref);
            }
        }
        // Counts each block once, not once per state, and includes blocks whose runs were skipped.
        instructions += block.instrs.size();
        for (const auto& in : block.instrs) ++classes[armv4t::ir_op_name(in.op)];
    }
    EXPECT_EQ(mismatches, 0);
    std::ostringstream cover;
    for (const auto& [name, n] : classes) cover << name << ":" << n << " ";
    std::printf("[lockstep] %s: %zu blocks, %llu instructions, %d runs skipped; classes %s\n",
                relative.c_str(), blocks.size(), static_cast<unsigned long long>(instructions), skipped,
                cover.str().c_str());
}

TEST_F(CodegenLockstep, ArmTestRom) {
    run_rom("jsmolka-gba-tests/arm/arm.gba", false);
}
// The whole image is decoded as Thumb, even the entry code, which a cartridge starts in ARM state.
// The comparison still holds there, because both sides work from the same decoded instructions.
TEST_F(CodegenLockstep, ThumbTestRom) {
    run_rom("jsmolka-gba-tests/thumb/thumb.gba", true);
}
TEST_F(CodegenLockstep, ForkArmTestRom) {
    run_rom("png183-gba-tests/arm/arm.gba", false);
}
TEST_F(CodegenLockstep, ForkThumbTestRom) {
    run_rom("png183-gba-tests/thumb/thumb.gba", true);
}
TEST_F(CodegenLockstep, PsrTestRom) {
    run_rom("png183-gba-tests/psr/psr.gba", false);
}

}  // namespace
