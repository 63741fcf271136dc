// Word and halfword stores at unaligned addresses in save memory: the 8-bit
// chip sees the whole address and takes the byte lane it selects, so the
// translated store must hand the bus the address as computed, as the
// interpreter does. Each store runs once as a compiled routine against the
// runtime and once in the interpreter, on machines with SRAM.

#include <gtest/gtest.h>

#include <memory>

#include "armv4t/arm_codegen/arm_codegen.h"
#include "armv4t/arm_decoder.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/support/c_module.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::CModule;
using halvex::runtime::testing::MachineTest;

struct Store {
    const char* name;
    bool thumb;
    uint32_t word;
    uint32_t base;    // R0
    uint32_t offset;  // SRAM offset of the byte written
    uint8_t byte;     // of R1 = 0x44332211
};

// ARM str/strh r1, [r0, #imm] and Thumb str/strh r1, [r0, #imm].
constexpr Store kStores[] = {
    {"str_lane0", false, 0xE5801000, 0x0E000010, 0x10, 0x11},
    {"str_lane1", false, 0xE5801001, 0x0E000010, 0x11, 0x22},
    {"str_lane2", false, 0xE5801002, 0x0E000010, 0x12, 0x33},
    {"str_lane3", false, 0xE5801003, 0x0E000010, 0x13, 0x44},
    {"strh_lane0", false, 0xE1C010B0, 0x0E000020, 0x20, 0x11},
    {"strh_lane1", false, 0xE1C010B1, 0x0E000020, 0x21, 0x22},
    {"thumb_str_lane3", true, 0x6001, 0x0E000033, 0x33, 0x44},
    {"thumb_strh_lane1", true, 0x8001, 0x0E000041, 0x41, 0x22},
};

armv4t::Instr decode(const Store& s) {
    return s.thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(s.word), 0x08000100)
                   : armv4t::ArmDecoder::decode(s.word, 0x08000100);
}

class UnalignedStore : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        bus.save.configure_sram(gba::GbaSave::kSram32K);
    }
};

TEST_F(UnalignedStore, TranslatedStoreToSramWritesTheByteTheInterpreterWrites) {
    if (!CModule::compiler_available()) GTEST_SKIP() << "no C compiler (tcc or cc) on PATH";
    std::string text = "#include \"runtime/abi/overlay_runtime_arm.h\"\n\n";
    for (const Store& s : kStores) {
        armv4t::CodegenCtx ctx;
        ctx.thumb = s.thumb;
        text += std::string("void ") + s.name + "(void) {\n" +
                armv4t::ArmCodegen::emit_instr(decode(s), ctx, nullptr) + "}\n\n";
    }
    std::string error;
    const auto module = CModule::build(text, &error);
    ASSERT_TRUE(module) << error;

    for (const Store& s : kStores) {
        // The interpreter, on a machine of its own.
        const auto reference = std::make_unique<gba::GbaBus>();
        reference->save.configure_sram(gba::GbaSave::kSram32K);
        armv4t::CPUState cpu{};
        cpu.cpsr.mode = armv4t::kModeSystem;
        cpu.cpsr.t = s.thumb;
        cpu.r[0] = s.base;
        cpu.r[1] = 0x44332211;
        cpu.r[15] = 0x08000100;
        uint32_t cycles = 1;
        armv4t::Interpreter::step(cpu, *reference, decode(s), &cycles);

        // The compiled routine, against the runtime and the active machine.
        bus.save.configure_sram(gba::GbaSave::kSram32K);
        g_cpu.cpsr = ARM_MODE_SYS | (s.thumb ? CPSR_T_BIT : 0u);
        g_cpu.R[0] = s.base;
        g_cpu.R[1] = 0x44332211;
        g_cpu.R[15] = 0x08000100;
        const auto routine = reinterpret_cast<void (*)()>(module->symbol(s.name));
        ASSERT_NE(routine, nullptr) << s.name;
        routine();

        const std::vector<uint8_t> translated = bus.save.sram_bytes();
        EXPECT_EQ(translated, reference->save.sram_bytes()) << s.name;
        EXPECT_EQ(translated[s.offset], s.byte) << s.name;
        int written = 0;
        for (const uint8_t b : translated) written += b != 0xFF;
        EXPECT_EQ(written, 1) << s.name << ": one byte, the one its address selects";
    }
}

}  // namespace
