// Thumb decoder: formats, fields and control-flow flags.

#include <gtest/gtest.h>

#include "armv4t/thumb_decoder.h"

namespace armv4t {
namespace {

// The shift formats become MOV with a shifted register operand, so they share the record shape of
// the ARM barrel shifter.
TEST(ThumbDecoder, ShiftsByImmediate) {
    const Instr lsr = ThumbDecoder::decode(0x0808, 0);  // LSR R0, R1, #32
    EXPECT_EQ(lsr.op, IrOp::MOV);
    EXPECT_TRUE(lsr.set_flags);
    EXPECT_TRUE(lsr.op2.is_reg);
    EXPECT_EQ(lsr.op2.rm, 1);
    EXPECT_EQ(lsr.op2.shift_type, kShiftLsr);
    // The amount is kept as encoded and has to be read together with the type: 0 under LSR means a
    // shift by 32, while 0 under the LSL below means no shift.
    EXPECT_EQ(lsr.op2.shift_amount, 0);
    const Instr lsl = ThumbDecoder::decode(0x0008, 0);  // LSL R0, R1, #0
    EXPECT_EQ(lsl.op2.shift_type, kShiftLsl);
    EXPECT_EQ(lsl.op2.shift_amount, 0);
    // Called directly with bits 12..11 = 11 the format function answers undefined.
    EXPECT_TRUE(ThumbDecoder::fmt1_shift_imm(0x1800, 0).is_undefined);
}

// Thumb ALU operations are expressed as the ARM operation with the same effect, so NEG becomes a
// reverse subtract from 0.
TEST(ThumbDecoder, AluForms) {
    const Instr neg = ThumbDecoder::decode(0x4248, 0);  // NEG R0, R1
    EXPECT_EQ(neg.op, IrOp::RSB);
    EXPECT_EQ(neg.rd, 0);
    EXPECT_EQ(neg.rn, 1);
    EXPECT_FALSE(neg.op2.is_reg);
    EXPECT_EQ(neg.op2.imm, 0u);
    // The constant 0 involves no rotation, so it is marked as supplying no shifter carry.
    EXPECT_EQ(neg.op2.imm_carry, kImmCarryUnchanged);
    EXPECT_TRUE(neg.set_flags);

    const Instr mul = ThumbDecoder::decode(0x4348, 0);  // MUL R0, R1
    EXPECT_EQ(mul.op, IrOp::MUL);
    EXPECT_EQ(mul.rd, 0);
    EXPECT_EQ(mul.rn, 0);
    EXPECT_EQ(mul.rs, 1);
    // Thumb multiplies the destination by Rs, so R0 appears both as rd and as the operand rm.
    EXPECT_EQ(mul.rm, 0);
    EXPECT_TRUE(mul.set_flags);

    const Instr ror = ThumbDecoder::decode(0x41D3, 0);  // ROR R3, R2
    EXPECT_EQ(ror.op, IrOp::MOV);
    EXPECT_EQ(ror.rd, 3);
    EXPECT_EQ(ror.op2.rm, 3);
    EXPECT_EQ(ror.op2.shift_type, kShiftRor);
    EXPECT_TRUE(ror.op2.shift_by_reg);
    // With shift_by_reg set, shift_amount holds a register number (R2 here) and not a count.
    EXPECT_EQ(ror.op2.shift_amount, 2);

    const Instr add3 = ThumbDecoder::decode(0x1D4A, 0);  // ADD R2, R1, #5
    EXPECT_EQ(add3.op, IrOp::ADD);
    EXPECT_EQ(add3.rd, 2);
    EXPECT_EQ(add3.rn, 1);
    EXPECT_EQ(add3.op2.imm, 5u);

    const Instr cmp = ThumbDecoder::decode(0x2BFF, 0);  // CMP R3, #255
    EXPECT_EQ(cmp.op, IrOp::CMP);
    EXPECT_EQ(cmp.rn, 3);
    EXPECT_EQ(cmp.op2.imm, 255u);
}

// These forms leave the flags alone, unlike the Thumb adds on low registers, so set_flags has to
// stay clear.
TEST(ThumbDecoder, AddressArithmetic) {
    const Instr add_pc = ThumbDecoder::decode(0xA002, 0);  // ADD R0, PC, #8
    EXPECT_EQ(add_pc.op, IrOp::ADD);
    EXPECT_EQ(add_pc.rn, 15);
    // The low byte counts words: 2 in 0xA002 becomes 2 * 4 = 8 bytes.
    EXPECT_EQ(add_pc.op2.imm, 8u);
    EXPECT_FALSE(add_pc.set_flags);
    // Bit 7 is the sign and picks the operation, so the immediate stays positive: 0xB082 has bit 7
    // set and 2 in the bits below it, giving SUB with 2 * 4 = 8.
    const Instr sub_sp = ThumbDecoder::decode(0xB082, 0);  // ADD SP, #-8
    EXPECT_EQ(sub_sp.op, IrOp::SUB);
    EXPECT_EQ(sub_sp.rd, 13);
    EXPECT_EQ(sub_sp.rn, 13);
    EXPECT_EQ(sub_sp.op2.imm, 8u);
    EXPECT_FALSE(sub_sp.set_flags);
}

// Push and pop become block transfers on R13: a push decrements before storing and a pop
// increments after loading, which makes a full descending stack.
TEST(ThumbDecoder, PushPop) {
    const Instr push = ThumbDecoder::decode(0xB510, 0);  // PUSH {R4, LR}
    EXPECT_EQ(push.op, IrOp::STM);
    // The low byte lists R0..R7, and bit 8 adds one more register: LR (bit 14) for a push, PC (bit
    // 15) for a pop.
    EXPECT_EQ(push.blk_list, (1u << 4) | (1u << 14));
    EXPECT_TRUE(push.blk_pre && !push.blk_up && push.blk_writeback);
    EXPECT_EQ(push.blk_rn, 13);
    const Instr pop_pc = ThumbDecoder::decode(0xBD10, 0);  // POP {R4, PC}
    EXPECT_EQ(pop_pc.op, IrOp::LDM);
    EXPECT_EQ(pop_pc.blk_list, (1u << 4) | (1u << 15));
    // Loading R15 turns the pop into control flow. The target comes from the stack at run time,
    // hence both indirect and return.
    EXPECT_TRUE(pop_pc.is_branch && pop_pc.is_return && pop_pc.is_indirect && pop_pc.writes_pc);
    EXPECT_TRUE(pop_pc.blk_load && !pop_pc.blk_pre && pop_pc.blk_up);
    const Instr pop = ThumbDecoder::decode(0xBC10, 0);  // POP {R4}
    EXPECT_FALSE(pop.is_branch || pop.is_return || pop.is_indirect || pop.writes_pc);
}

TEST(ThumbDecoder, HiRegisterOperations) {
    const Instr mov_pc = ThumbDecoder::decode(0x46F7, 0);  // MOV PC, LR
    EXPECT_EQ(mov_pc.op, IrOp::MOV);
    EXPECT_EQ(mov_pc.rd, 15);
    // MOV does not use a first operand, yet rn still repeats the destination number.
    EXPECT_EQ(mov_pc.rn, 15);
    EXPECT_EQ(mov_pc.op2.rm, 14);
    EXPECT_FALSE(mov_pc.set_flags);
    EXPECT_TRUE(mov_pc.is_branch && mov_pc.is_indirect && mov_pc.writes_pc);
    // MOV PC, LR counts as an indirect branch but not as a return; BX LR below does count as one.
    EXPECT_FALSE(mov_pc.is_return);

    const Instr bx = ThumbDecoder::decode(0x4770, 0);  // BX LR
    EXPECT_EQ(bx.op, IrOp::BX);
    EXPECT_TRUE(bx.is_return && bx.exchange);
    // Bit 7 (H1) is set here and the word still decodes as BX, with bit 6 lifting the register
    // field 6 to R14.
    const Instr bx_h1 = ThumbDecoder::decode(0x47F0, 0);
    EXPECT_EQ(bx_h1.op, IrOp::BX);
    EXPECT_EQ(bx_h1.rm, 14);

    const Instr cmp_pc = ThumbDecoder::decode(0x45F7, 0);  // CMP PC, LR
    EXPECT_EQ(cmp_pc.op, IrOp::CMP);
    EXPECT_TRUE(cmp_pc.set_flags);
    EXPECT_EQ(cmp_pc.rn, 15);
    // R15 is only read by the compare, so the record must not be taken for a branch.
    EXPECT_FALSE(cmp_pc.is_branch || cmp_pc.writes_pc);

    const Instr add_lo = ThumbDecoder::decode(0x4408, 0);  // ADD R0, R1 with both low: accepted
    EXPECT_EQ(add_lo.op, IrOp::ADD);
    EXPECT_EQ(add_lo.op2.rm, 1);
}

// Short branch targets are pc + 4 plus twice the signed offset field.
TEST(ThumbDecoder, Branches) {
    // Condition 14 is decoded as an always-taken branch; offset 0 gives 0x100 + 4 = 0x104.
    const Instr al = ThumbDecoder::decode(0xDE00, 0x100);
    EXPECT_EQ(al.op, IrOp::B);
    EXPECT_EQ(al.cond, Cond::AL);
    EXPECT_EQ(al.target, 0x104u);
    const Instr swi = ThumbDecoder::decode(0xDF12, 0x100);
    EXPECT_EQ(swi.op, IrOp::SWI);
    EXPECT_EQ(swi.swi_comment, 0x12u);
    // The offset byte 0xFE is -2, so the target is 0x100 + 4 - 4 = 0x100.
    const Instr beq = ThumbDecoder::decode(0xD0FE, 0x100);  // BEQ to itself
    EXPECT_EQ(beq.cond, Cond::EQ);
    EXPECT_EQ(beq.target, 0x100u);
    const Instr b = ThumbDecoder::decode(0xE7FE, 0x100);
    EXPECT_EQ(b.target, 0x100u);
    EXPECT_TRUE(b.is_branch);

    // The first half yields pc + 4 plus its signed offset shifted left by 12, the intermediate
    // value that the second half completes.
    const Instr hi = ThumbDecoder::decode(0xF000, 0x100);
    EXPECT_EQ(hi.op, IrOp::BL_HI);
    EXPECT_EQ(hi.target, 0x104u);
    EXPECT_TRUE(hi.link && hi.is_branch && hi.is_call);
    const Instr hi_neg = ThumbDecoder::decode(0xF7FF, 0x100);  // upper offset -1
    EXPECT_EQ(hi_neg.target, 0x104u - 0x1000u);
    const Instr lo = ThumbDecoder::decode(0xF810, 0x102);
    EXPECT_EQ(lo.op, IrOp::BL_LO);
    EXPECT_EQ(lo.swi_comment, 0x20u);
    // The destination depends on what the first half left in LR, so no target is known at decode
    // time. The byte offset, 0x10 * 2 = 0x20, travels in swi_comment instead.
    EXPECT_EQ(lo.target, 0u);
    EXPECT_TRUE(lo.link && lo.is_branch && lo.is_call);
}

TEST(ThumbDecoder, UndefinedHalfwords) {
    const u16 words[] = {0xE800, 0xEFFF, 0xBE00, 0xB100, 0xB200, 0xB800, 0xBA00, 0xB600, 0xBF00};
    for (u16 w : words) {
        SCOPED_TRACE(w);
        // Comparing whole records shows that nothing but is_undefined differs from a blank record,
        // so no field of a rejected format leaks through.
        Instr expect = blank_instr(w, 0x40, true, Cond::AL);
        expect.is_undefined = true;
        EXPECT_EQ(ThumbDecoder::decode(w, 0x40), expect);
    }
}

TEST(ThumbDecoder, Transfers) {
    const Instr ldrb = ThumbDecoder::decode(0x7948, 0);  // LDRB R0, [R1, #5]
    EXPECT_EQ(ldrb.op, IrOp::LDRB);
    EXPECT_EQ(ldrb.mem_imm_offset, 5u);
    // The byte width of this form shows in op alone, while the register-offset STRB below also
    // sets mem_byte; code that needs the width cannot rely on mem_byte by itself.
    EXPECT_FALSE(ldrb.mem_byte);
    const Instr ldr = ThumbDecoder::decode(0x6948, 0);  // LDR R0, [R1, #20]
    EXPECT_EQ(ldr.op, IrOp::LDR);
    // The offset field is 5, as in the LDRB above, but it is scaled by the transfer size: 5 * 4 =
    // 20.
    EXPECT_EQ(ldr.mem_imm_offset, 20u);
    EXPECT_TRUE(ldr.mem_pre && ldr.mem_up && !ldr.mem_writeback);

    const Instr strb_reg = ThumbDecoder::decode(0x5488, 0);  // STRB R0, [R1, R2]
    EXPECT_EQ(strb_reg.op, IrOp::STRB);
    EXPECT_TRUE(strb_reg.mem_byte && strb_reg.mem_offset_is_reg);
    EXPECT_EQ(strb_reg.mem_rm, 2);
    // This and the next three words differ only in bits 11 and 10, which choose between signed and
    // unsigned, halfword and byte, load and store.
    EXPECT_EQ(ThumbDecoder::decode(0x5E88, 0).op, IrOp::LDRSH);  // LDSH R0, [R1, R2]
    EXPECT_EQ(ThumbDecoder::decode(0x5688, 0).op, IrOp::LDRSB);
    EXPECT_EQ(ThumbDecoder::decode(0x5A88, 0).op, IrOp::LDRH);
    EXPECT_EQ(ThumbDecoder::decode(0x5288, 0).op, IrOp::STRH);

    const Instr pc_rel = ThumbDecoder::decode(0x4B02, 0);  // LDR R3, [PC, #8]
    EXPECT_EQ(pc_rel.mem_rn, 15);
    EXPECT_EQ(pc_rel.rd, 3);
    EXPECT_EQ(pc_rel.mem_imm_offset, 8u);
    const Instr sp_rel = ThumbDecoder::decode(0x9A01, 0);  // LDR R2, [SP, #4]
    EXPECT_EQ(sp_rel.mem_rn, 13);
    EXPECT_EQ(sp_rel.mem_imm_offset, 4u);
    // Halfword offsets are scaled by 2, so a field of 1 gives 2.
    const Instr ldrh = ThumbDecoder::decode(0x8848, 0);  // LDRH R0, [R1, #2]
    EXPECT_EQ(ldrh.op, IrOp::LDRH);
    EXPECT_EQ(ldrh.mem_imm_offset, 2u);

    const Instr ldmia = ThumbDecoder::decode(0xC90C, 0);  // LDMIA R1!, {R2, R3}
    EXPECT_EQ(ldmia.op, IrOp::LDM);
    EXPECT_EQ(ldmia.blk_rn, 1);
    EXPECT_EQ(ldmia.blk_list, 0x0Cu);
    EXPECT_TRUE(ldmia.blk_up && !ldmia.blk_pre && ldmia.blk_writeback && ldmia.blk_load);
    EXPECT_FALSE(ldmia.is_branch);
}

}  // namespace
}  // namespace armv4t
