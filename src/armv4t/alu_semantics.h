#pragma once
// Shifter, adder and load-rotation semantics of ARMv4T as plain inline
// functions. The interpreter uses them; the C helpers that generated code
// calls implement the same rules, and a differential test keeps both equal.

#include <bit>

#include "armv4t/types.h"

namespace armv4t::alu {

struct ShiftResult {
    u32 value;
    bool carry;
};

// Shift by an immediate amount (0..31) of type 0 LSL, 1 LSR, 2 ASR, 3 ROR,
// 4 RRX. LSR and ASR by 0 mean by 32; LSL and ROR by 0 leave value and carry.
inline ShiftResult shift_by_immediate(u32 type, u32 value, u32 amount, bool carry_in) {
    switch (type) {
        case 0:
            if (amount == 0) return {value, carry_in};
            return {value << amount, ((value >> (32 - amount)) & 1) != 0};
        case 1:
            if (amount == 0) return {0, (value >> 31) != 0};
            return {value >> amount, ((value >> (amount - 1)) & 1) != 0};
        case 2:
            if (amount == 0) return {static_cast<u32>(static_cast<s32>(value) >> 31), (value >> 31) != 0};
            return {static_cast<u32>(static_cast<s32>(value) >> amount), ((value >> (amount - 1)) & 1) != 0};
        case 3:
            if (amount == 0) return {value, carry_in};
            {
                const u32 r = std::rotr(value, static_cast<int>(amount));
                return {r, (r >> 31) != 0};
            }
        case 4:
            return {(u32{carry_in} << 31) | (value >> 1), (value & 1) != 0};
        default:
            return {value, carry_in};
    }
}

// Shift by the low byte of a register (amount 0..255). An amount of 0 leaves
// value and carry for every type.
inline ShiftResult shift_by_register(u32 type, u32 value, u32 amount, bool carry_in) {
    amount &= 0xFF;
    if (amount == 0) return {value, carry_in};
    switch (type) {
        case 0:
            if (amount < 32) return {value << amount, ((value >> (32 - amount)) & 1) != 0};
            if (amount == 32) return {0, (value & 1) != 0};
            return {0, false};
        case 1:
            if (amount < 32) return {value >> amount, ((value >> (amount - 1)) & 1) != 0};
            if (amount == 32) return {0, (value >> 31) != 0};
            return {0, false};
        case 2:
            if (amount < 32) {
                return {static_cast<u32>(static_cast<s32>(value) >> amount), ((value >> (amount - 1)) & 1) != 0};
            }
            return {static_cast<u32>(static_cast<s32>(value) >> 31), (value >> 31) != 0};
        case 3: {
            const u32 r = std::rotr(value, static_cast<int>(amount & 31));
            return {r, (r >> 31) != 0};
        }
        default:
            return {value, carry_in};
    }
}

struct AddResult {
    u32 value;
    bool carry;     // carry out of bit 31 (for subtractions: no borrow)
    bool overflow;  // signed overflow
};

// a + b + carry_in in 33-bit arithmetic.
inline AddResult add_with_carry(u32 a, u32 b, bool carry_in) {
    const u64 wide = u64{a} + u64{b} + u64{carry_in};
    const u32 r = static_cast<u32>(wide);
    return {r, (wide >> 32) != 0, (((a ^ r) & (b ^ r)) >> 31) != 0};
}

// a - b - (1 - carry_in): SUB and CMP pass carry_in true, SBC the C flag.
inline AddResult subtract_with_carry(u32 a, u32 b, bool carry_in) { return add_with_carry(a, ~b, carry_in); }

// The word a load from `addr` returns: the aligned word rotated right by 8
// times the low two address bits.
inline u32 rotate_loaded_word(u32 aligned_word, u32 addr) {
    return std::rotr(aligned_word, static_cast<int>((addr & 3) * 8));
}

}  // namespace armv4t::alu
