#pragma once
// The decoded instruction record shared by both decoders, the instruction
// text, the interpreter and the C code generator. ARM and Thumb instructions
// are expressed with the same operations, so consumers handle one set.

#include <cstring>

#include "armv4t/types.h"

namespace armv4t {

// The sixteen ARM condition codes in architectural order. 14 is "always";
// 15 is "never" on ARMv4T (an instruction with it is skipped).
enum class Cond : u8 {
    EQ = 0, NE, CS, CC, MI, PL, VS, VC, HI, LS, GE, LT, GT, LE, AL, NV
};

// Operations; the values are stable (tables and generated text rely on them).
// 1..16 are the ARM data-processing opcodes in opcode order (opcode n is n + 1).
enum class IrOp : u16 {
    UND = 0,
    AND, EOR, SUB, RSB, ADD, ADC, SBC, RSC, TST, TEQ, CMP, CMN, ORR, MOV, BIC, MVN,
    B = 17, BL, BX, BLX, BL_HI, BL_LO,
    LDR = 23, STR, LDRB, STRB, LDRH, STRH, LDRSB, LDRSH,
    LDM = 31, STM,
    SWP = 33, SWPB,
    MUL = 35, MLA, UMULL, UMLAL, SMULL, SMLAL,
    SWI = 41, MRS, MSR,
};

inline constexpr u16 kIrOpCount = 44;

// Shift types of operand 2 and of register offsets. RRX is the ARM encoding
// ROR #0.
enum ShiftType : u8 { kShiftLsl = 0, kShiftLsr = 1, kShiftAsr = 2, kShiftRor = 3, kShiftRrx = 4 };

// imm_carry value meaning "the shifter leaves the carry flag unchanged".
inline constexpr u32 kImmCarryUnchanged = 2;

struct Op2 {
    bool is_reg;       // false: immediate; true: register, possibly shifted
    u32 imm;           // immediate, already rotated (Thumb: the plain, scaled value)
    u32 imm_carry;     // 0 or 1, or kImmCarryUnchanged
    u8 rm;             // register to be shifted
    u8 shift_type;     // ShiftType
    bool shift_by_reg; // amount from register number shift_amount
    u8 shift_amount;   // immediate amount 0..31 (LSR/ASR 0 means 32) or the amount register

    friend bool operator==(const Op2&, const Op2&) = default;
};

struct Instr {
    u32 pc;
    bool thumb;
    u32 raw;
    Cond cond;
    IrOp op;
    bool set_flags;
    u8 rd;
    u8 rn;
    u8 rs;
    u8 rm;
    Op2 op2;
    u8 mem_rn;
    bool mem_pre;
    bool mem_up;
    bool mem_writeback;
    bool mem_byte;
    bool mem_offset_is_reg;
    u32 mem_imm_offset;
    u8 mem_rm;
    u8 mem_shift_type;
    u8 mem_shift_amount;
    u8 blk_rn;
    bool blk_pre;
    bool blk_up;
    bool blk_psr_user;
    bool blk_writeback;
    bool blk_load;
    u16 blk_list;
    u32 target;
    bool link;
    bool exchange;
    u32 swi_comment;
    u8 psr_mask;
    bool psr_spsr;
    bool is_branch;
    bool is_call;
    bool is_return;
    bool is_indirect;
    bool writes_pc;
    bool is_undefined;

    friend bool operator==(const Instr&, const Instr&) = default;
};

// An all-zero record (padding included, so equal decodes are equal byte for
// byte) with the fields every decoder fills.
inline Instr blank_instr(u32 raw, u32 pc, bool thumb, Cond cond) {
    Instr in;
    std::memset(&in, 0, sizeof in);
    in.pc = pc;
    in.thumb = thumb;
    in.raw = raw;
    in.cond = cond;
    return in;
}

}  // namespace armv4t
