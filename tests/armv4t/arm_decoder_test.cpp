// ARM decoder: class recognition, field filling and control-flow flags.

#include <gtest/gtest.h>

#include "armv4t/arm_decoder.h"

namespace armv4t {
namespace {

TEST(ArmDecoder, BxLrIsAReturn) {
    const Instr in = ArmDecoder::decode(0xE12FFF1E, 0x100);
    EXPECT_EQ(in.op, IrOp::BX);
    EXPECT_EQ(in.rm, 14);
    EXPECT_EQ(in.cond, Cond::AL);
    EXPECT_TRUE(in.exchange && in.is_branch && in.is_indirect && in.is_return);
    EXPECT_FALSE(in.writes_pc || in.link || in.is_call);
}

TEST(ArmDecoder, BranchTargets) {
    const Instr bl = ArmDecoder::decode(0xEB000000, 0x100);
    EXPECT_EQ(bl.op, IrOp::BL);
    EXPECT_EQ(bl.target, 0x108u);
    EXPECT_TRUE(bl.link && bl.is_call && bl.is_branch);
    const Instr self = ArmDecoder::decode(0xEAFFFFFE, 0x100);
    EXPECT_EQ(self.op, IrOp::B);
    EXPECT_EQ(self.target, 0x100u);
    EXPECT_TRUE(self.is_branch);
    EXPECT_FALSE(self.link || self.is_call);
    // Wraps at 32 bits.
    EXPECT_EQ(ArmDecoder::decode(0xEAFFFFFD, 0x0).target, 0xFFFFFFFCu);
    // Condition 15 stays a B/BL with condition 15 (later cores' BLX).
    const Instr nv = ArmDecoder::decode(0xFA000000, 0x100);
    EXPECT_EQ(nv.op, IrOp::B);
    EXPECT_EQ(nv.cond, Cond::NV);
}

TEST(ArmDecoder, RotatedImmediates) {
    struct Case { u32 word; u32 imm; u32 carry; };
    const Case cases[] = {
        {0xE3A00101, 0x40000000, 0},                 // imm8 1, rotate 1
        {0xE3A00102, 0x80000000, 1},                 // imm8 2, rotate 1
        {0xE3A000FF, 255, kImmCarryUnchanged},       // rotate 0
        {0xE3A004FF, 0xFF000000, 1},
    };
    for (const Case& c : cases) {
        const Instr in = ArmDecoder::decode(c.word, 0);
        SCOPED_TRACE(c.word);
        EXPECT_EQ(in.op, IrOp::MOV);
        EXPECT_FALSE(in.op2.is_reg);
        EXPECT_EQ(in.op2.imm, c.imm);
        EXPECT_EQ(in.op2.imm_carry, c.carry);
    }
}

TEST(ArmDecoder, ShiftEncodings) {
    struct Case { u32 word; u8 type; u8 amount; bool by_reg; };
    const Case cases[] = {
        {0xE1A00060, kShiftRrx, 0, false},  // MOV R0, R0, RRX
        {0xE1A00020, kShiftLsr, 0, false},  // MOV R0, R0, LSR #32
        {0xE1A00040, kShiftAsr, 0, false},  // MOV R0, R0, ASR #32
        {0xE1A00000, kShiftLsl, 0, false},  // MOV R0, R0
        {0xE1A000E0, kShiftRor, 1, false},  // MOV R0, R0, ROR #1
        {0xE1A00211, kShiftLsl, 2, true},   // MOV R0, R1, LSL R2
    };
    for (const Case& c : cases) {
        const Instr in = ArmDecoder::decode(c.word, 0);
        SCOPED_TRACE(c.word);
        EXPECT_TRUE(in.op2.is_reg);
        EXPECT_EQ(in.op2.shift_type, c.type);
        EXPECT_EQ(in.op2.shift_amount, c.amount);
        EXPECT_EQ(in.op2.shift_by_reg, c.by_reg);
        EXPECT_EQ(in.op2.imm_carry, 0u);
    }
}

TEST(ArmDecoder, PsrTransfers) {
    const Instr mrs = ArmDecoder::decode(0xE10F0000, 0);
    EXPECT_EQ(mrs.op, IrOp::MRS);
    EXPECT_EQ(mrs.rd, 0);
    EXPECT_FALSE(mrs.psr_spsr);

    const Instr msr = ArmDecoder::decode(0xE129F000, 0);  // MSR CPSR_fc, R0
    EXPECT_EQ(msr.op, IrOp::MSR);
    EXPECT_EQ(msr.psr_mask, 9);
    EXPECT_TRUE(msr.op2.is_reg);
    EXPECT_EQ(msr.op2.rm, 0);
    EXPECT_FALSE(msr.psr_spsr);

    const Instr msr_imm = ArmDecoder::decode(0xE368F20F, 0);  // MSR SPSR_f, #0xF0000000
    EXPECT_EQ(msr_imm.op, IrOp::MSR);
    EXPECT_EQ(msr_imm.psr_mask, 8);
    EXPECT_TRUE(msr_imm.psr_spsr);
    EXPECT_FALSE(msr_imm.op2.is_reg);
    EXPECT_EQ(msr_imm.op2.imm, 0xF0000000u);

    // The later register branch with link (BX pattern, bits 7..4 = 0011) is an MSR CPSR of all fields.
    const Instr blx = ArmDecoder::decode(0xE12FFF31, 0);
    EXPECT_EQ(blx.op, IrOp::MSR);
    EXPECT_EQ(blx.psr_mask, 15);
    EXPECT_TRUE(blx.op2.is_reg);
    EXPECT_EQ(blx.op2.rm, 1);
    EXPECT_FALSE(blx.is_branch);

    // A test opcode with S = 0 is a PSR transfer, with or without I.
    EXPECT_EQ(ArmDecoder::decode(0xE3000000, 0).op, IrOp::MRS);  // TST-shaped, I = 1, bit 21 = 0
}

TEST(ArmDecoder, UndefinedWordsKeepOnlyTheCommonFields) {
    const u32 words[] = {
        0x5E000000,  // coprocessor data operation, condition PL
        0xEC100000,  // coprocessor data transfer
        0xEE100010,  // coprocessor register transfer
        0x17F000F0,  // undefined-instruction space, condition NE
        0xE1C000D0,  // doubleword load shape, L = 0, SH = 2
        0xE1C000F0,  // doubleword store shape, L = 0, SH = 3
        0xE1000090 | (1u << 22) | (1u << 21),  // 1001 with bits 27..23 = 00010 and bits 21..20 != 00
    };
    for (u32 w : words) {
        SCOPED_TRACE(w);
        const Instr in = ArmDecoder::decode(w, 0x200);
        Instr expect = blank_instr(w, 0x200, false, static_cast<Cond>(w >> 28));
        expect.is_undefined = true;
        EXPECT_EQ(in, expect);
        EXPECT_EQ(std::memcmp(&in, &expect, sizeof in), 0);
    }
}

TEST(ArmDecoder, HalfwordTransferShapes) {
    EXPECT_EQ(ArmDecoder::decode(0xE1D000D0, 0).op, IrOp::LDRSB);
    EXPECT_EQ(ArmDecoder::decode(0xE1D000F0, 0).op, IrOp::LDRSH);
    EXPECT_EQ(ArmDecoder::decode(0xE1D000B0, 0).op, IrOp::LDRH);
    EXPECT_EQ(ArmDecoder::decode(0xE1C000B0, 0).op, IrOp::STRH);
    // LDRH R0, [R1, #0x34]: the split immediate.
    const Instr in = ArmDecoder::decode(0xE1D103B4, 0);
    EXPECT_EQ(in.mem_imm_offset, 0x34u);
    EXPECT_FALSE(in.mem_offset_is_reg);
    EXPECT_TRUE(in.mem_pre && in.mem_up && !in.mem_writeback);
    // Post-indexed always writes back.
    EXPECT_TRUE(ArmDecoder::decode(0xE0D100B4, 0).mem_writeback);
}

TEST(ArmDecoder, ControlFlowFlags) {
    struct Case { u32 word; bool branch, ret, indirect, writes_pc; };
    const Case cases[] = {
        {0xE8BD8000, true, true, true, true},      // LDMIA SP!, {PC}
        {0xE8BD0000, true, true, true, true},      // LDMIA SP!, {}
        {0xE8BD4000, false, false, false, false},  // LDMIA SP!, {LR}
        {0xE59FF000, true, false, true, true},     // LDR PC, [PC]
        {0xE5DFF000, true, false, true, true},     // LDRB PC, [PC]
        {0xE1DFF0B0, false, false, false, false},  // LDRH PC, [PC]
        {0xE1A0F00E, true, false, true, true},     // MOV PC, LR
        {0xE15F000E, false, false, false, false},  // CMP PC, LR with Rd field 0
        {0xE15FF00E, false, false, false, false},  // CMP with Rd field 15
        {0xE92D8000, false, false, false, false},  // STMDB SP!, {PC}
        {0xEF000000, false, false, false, false},  // SWI
        {0xE00F0291, false, false, false, false},  // MUL PC, R1, R2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const Instr in = ArmDecoder::decode(c.word, 0);
        EXPECT_EQ(in.is_branch, c.branch);
        EXPECT_EQ(in.is_return, c.ret);
        EXPECT_EQ(in.is_indirect, c.indirect);
        EXPECT_EQ(in.writes_pc, c.writes_pc);
        EXPECT_FALSE(in.link || in.is_call || in.exchange);
    }
}

TEST(ArmDecoder, TransferAndMultiplyFields) {
    const Instr ldr = ArmDecoder::decode(0xE7B1A1C2, 0);  // LDR R10, [R1, R2, ASR #3]!
    EXPECT_EQ(ldr.op, IrOp::LDR);
    EXPECT_EQ(ldr.rd, 10);
    EXPECT_EQ(ldr.mem_rn, 1);
    EXPECT_TRUE(ldr.mem_offset_is_reg && ldr.mem_pre && ldr.mem_up && ldr.mem_writeback);
    EXPECT_EQ(ldr.mem_rm, 2);
    EXPECT_EQ(ldr.mem_shift_type, kShiftAsr);
    EXPECT_EQ(ldr.mem_shift_amount, 3);
    EXPECT_EQ(ArmDecoder::decode(0xE6910062, 0).mem_shift_type, kShiftRrx);  // LDR R0, [R1], R2, RRX

    const Instr mla = ArmDecoder::decode(0xE0345192, 0);  // MLAS R4, R2, R1, R5
    EXPECT_EQ(mla.op, IrOp::MLA);
    EXPECT_TRUE(mla.set_flags);
    EXPECT_EQ(mla.rd, 4);
    EXPECT_EQ(mla.rn, 5);
    EXPECT_EQ(mla.rs, 1);
    EXPECT_EQ(mla.rm, 2);

    const Instr smlal = ArmDecoder::decode(0xE0E10392, 0);  // SMLAL R0, R1, R2, R3
    EXPECT_EQ(smlal.op, IrOp::SMLAL);
    EXPECT_EQ(smlal.rd, 1);
    EXPECT_EQ(smlal.rn, 0);
    EXPECT_EQ(smlal.rs, 3);
    EXPECT_EQ(smlal.rm, 2);
    EXPECT_EQ(ArmDecoder::decode(0xE0810392, 0).op, IrOp::UMULL);
    EXPECT_EQ(ArmDecoder::decode(0xE0A10392, 0).op, IrOp::UMLAL);
    EXPECT_EQ(ArmDecoder::decode(0xE0C10392, 0).op, IrOp::SMULL);

    const Instr swpb = ArmDecoder::decode(0xE1410092, 0);  // SWPB R0, R2, [R1]
    EXPECT_EQ(swpb.op, IrOp::SWPB);
    EXPECT_EQ(swpb.rd, 0);
    EXPECT_EQ(swpb.rn, 1);
    EXPECT_EQ(swpb.rm, 2);

    const Instr stm = ArmDecoder::decode(0xE9601F00, 0);  // STMDB R0!, {R8-R12}^
    EXPECT_EQ(stm.op, IrOp::STM);
    EXPECT_EQ(stm.blk_rn, 0);
    EXPECT_TRUE(stm.blk_pre && !stm.blk_up && stm.blk_psr_user && stm.blk_writeback && !stm.blk_load);
    EXPECT_EQ(stm.blk_list, 0x1F00);

    const Instr swi = ArmDecoder::decode(0xEF123456, 0);
    EXPECT_EQ(swi.op, IrOp::SWI);
    EXPECT_EQ(swi.swi_comment, 0x123456u);
}

}  // namespace
}  // namespace armv4t
