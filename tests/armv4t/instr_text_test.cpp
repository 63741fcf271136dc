// Instruction text and cycle tables.

#include <gtest/gtest.h>

#include "armv4t/arm_decoder.h"
#include "armv4t/cycles.h"
#include "armv4t/instr_text.h"
#include "armv4t/thumb_decoder.h"

namespace armv4t {
namespace {

// One instruction and its expected text. For Thumb only the low 16 bits of the word are used. The
// address is both the first column of the text and the base for branch targets.
struct TextCase {
    u32 word;
    bool thumb;
    u32 pc;
    const char* text;
};

class InstrText : public ::testing::TestWithParam<TextCase> {};

TEST_P(InstrText, Formats) {
    const TextCase& c = GetParam();
    // The text is made from the decoded record, so a failure here can come from the decoder as
    // well as from the formatter.
    const Instr in = c.thumb ? ThumbDecoder::decode(static_cast<u16>(c.word), c.pc) : ArmDecoder::decode(c.word, c.pc);
    EXPECT_EQ(format_ir(in), c.text);
}

// Each text is the address, A or T for the instruction set, then the name with its condition and S
// suffix. Immediates are printed after rotation: field 0x4FF is 0xFF rotated right by 8, so
// 0xff000000. Branches print absolute targets: BL at 0x100 with offset 0 gives 0x108. The second
// half of a Thumb BL prints target 0, as its destination depends on R14 at run time. Swaps, long
// multiplies and undefined words print the raw word instead of operands.
INSTANTIATE_TEST_SUITE_P(
    Examples, InstrText,
    ::testing::Values(
        TextCase{0xE0810102, false, 0, "00000000 A add r0,r1,r2,lsl #2"},
        TextCase{0x10410102, false, 0x100, "00000100 A subne r0,r1,r2,lsl #2"},
        TextCase{0xE1A00001, false, 0, "00000000 A mov r0,r1"},
        TextCase{0xE1A00061, false, 0, "00000000 A mov r0,r1,rrx"},
        TextCase{0xE1A00211, false, 0, "00000000 A mov r0,r1,lsl r2"},
        TextCase{0xE1A00021, false, 0, "00000000 A mov r0,r1,lsr #0"},  // LSR #32 prints as stored
        TextCase{0xE3A000FF, false, 0, "00000000 A mov r0,#0xff"},
        TextCase{0xE3B004FF, false, 0, "00000000 A movs r0,#0xff000000"},
        TextCase{0xE1510002, false, 0, "00000000 A cmps r1,r2"},
        TextCase{0xE5310004, false, 0, "00000000 A ldr r0,[r1,#-0x4]!"},
        TextCase{0xE4910004, false, 0, "00000000 A ldr r0,[r1],#0x4"},
        TextCase{0xE5910000, false, 0, "00000000 A ldr r0,[r1]"},
        TextCase{0xE10100B2, false, 0, "00000000 A strh r0,[r1,-r2]"},
        TextCase{0xE7B1A1C2, false, 0, "00000000 A ldr r10,[r1,+r2]!"},  // the offset's shift is not printed
        TextCase{0xE8BD8030, false, 0, "00000000 A ldm r13!,{r4,r5,r15}"},
        TextCase{0xE8C00002, false, 0, "00000000 A stm r0^,{r1}"},
        TextCase{0xE8BD0000, false, 0, "00000000 A ldm r13!,{}"},
        TextCase{0xE129F000, false, 0, "00000000 A msr cpsr_cf,r0"},
        TextCase{0xE120F000, false, 0, "00000000 A msr cpsr_,r0"},
        TextCase{0xE368F20F, false, 0, "00000000 A msr spsr_f,#0xf0000000"},
        TextCase{0xE14F3000, false, 0, "00000000 A mrs r3,spsr"},
        TextCase{0xE1010092, false, 0, "00000000 A swp raw=0xe1010092"},
        TextCase{0xE0810392, false, 0, "00000000 A umull raw=0xe0810392"},
        TextCase{0xE0E10392, false, 0, "00000000 A smlal raw=0xe0e10392"},
        TextCase{0xE0000291, false, 0, "00000000 A mul r0,r1,r2"},
        TextCase{0xE0345192, false, 0, "00000000 A mlas r4,r2,r1,r5"},
        TextCase{0xEB000000, false, 0x100, "00000100 A bl 0x00000108"},
        TextCase{0xE12FFF1E, false, 0, "00000000 A bx r14"},
        TextCase{0xEF00AB12, false, 0, "00000000 A swi #0xab12"},
        TextCase{0x5E000000, false, 0x20, "00000020 A UNDpl raw=0x5e000000"},
        TextCase{0xFA000000, false, 0, "00000000 A bnv 0x00000008"},
        TextCase{0x1D4A, true, 0, "00000000 T adds r2,r1,#0x5"},
        TextCase{0xF000, true, 0x100, "00000100 T bl.hi 0x00000104"},
        TextCase{0xF810, true, 0x102, "00000102 T bl.lo 0x00000000"},
        TextCase{0xD0FE, true, 0x100, "00000100 T beq 0x00000100"},
        TextCase{0xB510, true, 0, "00000000 T stm r13!,{r4,r14}"},
        TextCase{0x4348, true, 0, "00000000 T muls r0,r0,r1"},
        TextCase{0x41D3, true, 0, "00000000 T movs r3,r3,ror r2"},
        TextCase{0xE800, true, 0x10, "00000010 T UND raw=0x0000e800"}));

TEST(InstrText, CondAndOpNames) {
    EXPECT_STREQ(cond_text(Cond::EQ), "eq");
    EXPECT_STREQ(cond_text(Cond::LE), "le");
    EXPECT_STREQ(cond_text(Cond::AL), "");
    EXPECT_STREQ(cond_text(Cond::NV), "nv");
    // Conditions fill 0 to 15, so 16 is the first value outside the range and must give the
    // placeholder text.
    EXPECT_STREQ(cond_text(static_cast<Cond>(16)), "??");
    EXPECT_STREQ(ir_op_name(IrOp::UND), "UND");
    EXPECT_STREQ(ir_op_name(IrOp::BL_HI), "bl.hi");
    EXPECT_STREQ(ir_op_name(IrOp::MSR), "msr");
    EXPECT_STREQ(ir_op_name(static_cast<IrOp>(44)), "?");
}

TEST(InstrText, UnprintableRecordsFallBackToRaw) {
    // The top digit of this word would mean NE, but the record says "always" and no condition is
    // printed: the formatter goes by the record, not by the raw word. The steps below keep
    // changing this same record, so their order matters.
    Instr in = blank_instr(0x12345678, 0x8, false, Cond::AL);  // "UND" without the undefined flag
    EXPECT_EQ(format_ir(in), "00000008 A UND raw=0x12345678");
    in.op = static_cast<IrOp>(200);
    EXPECT_EQ(format_ir(in), "00000008 A ? raw=0x12345678");
    // A shift type outside 0..4 prints "?".
    in.op = IrOp::MOV;
    // The shift is printed only for a register operand, so this flag has to be set for the bad
    // type to show. Both registers print as r0 because the blank record leaves them zero.
    in.op2.is_reg = true;
    in.op2.shift_type = 7;
    in.op2.shift_amount = 3;
    EXPECT_EQ(format_ir(in), "00000008 A mov r0,r0,? #3");
}

// These are costs before memory waits and before the extra cycles for loading R15: LDM starts at
// 2, and the bus charges come on top. Values without an entry of their own, such as 99, cost 1.
TEST(Cycles, BaseCosts) {
    EXPECT_EQ(instr_cycle_base(IrOp::B), 3u);
    EXPECT_EQ(instr_cycle_base(IrOp::BX), 3u);
    EXPECT_EQ(instr_cycle_base(IrOp::BLX), 3u);
    EXPECT_EQ(instr_cycle_base(IrOp::SWP), 3u);
    EXPECT_EQ(instr_cycle_base(IrOp::SWI), 3u);
    EXPECT_EQ(instr_cycle_base(IrOp::LDRSH), 2u);
    EXPECT_EQ(instr_cycle_base(IrOp::LDM), 2u);
    EXPECT_EQ(instr_cycle_base(IrOp::STM), 1u);
    EXPECT_EQ(instr_cycle_base(IrOp::SMLAL), 1u);
    EXPECT_EQ(instr_cycle_base(IrOp::UND), 1u);
    EXPECT_EQ(instr_cycle_base(static_cast<IrOp>(99)), 1u);
    // A Thumb BL pair costs 4 before memory effects.
    EXPECT_EQ(instr_cycle_base(IrOp::BL_HI), 1u);
    EXPECT_EQ(instr_cycle_base(IrOp::BL_LO), 3u);
}

TEST(Cycles, MultiplierEarlyTermination) {
    struct Case { u32 rs; bool is_signed; u32 extra; };
    // The extra cycles are the number of low bytes that matter, 1 to 4. Leading zero bytes are
    // dropped, and for a signed multiply leading 0xFF bytes as well. So 0xFFFFFF80 costs 1 signed
    // but 4 unsigned, and 0xFF800000 signed costs 3. 0x7FFFFFFF costs 4 even when signed, because
    // its top byte is neither 0x00 nor 0xFF.
    const Case cases[] = {
        {0xFFFFFF80, true, 1}, {0xFFFFFF80, false, 4}, {0x1234, true, 2}, {0x1234, false, 2},
        {0, true, 1}, {0xFF, false, 1}, {0x100, false, 2}, {0xFFFF8000, true, 2}, {0xFF800000, true, 3},
        {0x00FFFFFF, false, 3}, {0x01000000, false, 4}, {0x80000000, true, 4}, {0x7FFFFFFF, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rs);
        // The last argument is a base that is added unchanged, so the expected value is 2 plus the
        // extra cycles of the case.
        EXPECT_EQ(mul_wait_cycles(c.rs, c.is_signed, 2), 2 + c.extra);
    }
}

}  // namespace
}  // namespace armv4t
