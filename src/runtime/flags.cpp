// Condition, shift and flag helpers that translated routines and overlays
// call. The semantics are the instruction core's (armv4t/alu_semantics.h and
// the condition table); a differential test keeps both equal.

#include "runtime/flags.h"

#include <array>
#include <bit>

#include "armv4t/interpreter/condition_table.h"
#include "runtime/arm_cpu_state.h"

namespace {

constexpr uint32_t kFlagMask = CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT;

// The instruction core's table is indexed by the flags in its own order
// (N bit 0 .. V bit 3); cpsr bits 31..28 hold them reversed.
constexpr std::array<uint16_t, 16> build_cpsr_condition_table() {
    std::array<uint16_t, 16> t{};
    for (uint32_t cond = 0; cond < 16; ++cond) {
        for (uint32_t hi = 0; hi < 16; ++hi) {
            // Reverses the four flag bits. Z alone is hi = 4 in cpsr order and becomes 2 in the
            // core's order.
            const uint32_t nzcv =
                ((hi >> 3) & 1) | (((hi >> 2) & 1) << 1) | (((hi >> 1) & 1) << 2) | ((hi & 1) << 3);
            if (armv4t::condition_passes(cond, nzcv)) t[cond] = static_cast<uint16_t>(t[cond] | (1u << hi));
        }
    }
    return t;
}
constexpr std::array<uint16_t, 16> kCpsrConditionTable = build_cpsr_condition_table();

inline void set_carry(uint32_t c) {
    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_C_BIT) | (c ? CPSR_C_BIT : 0u);
}

// Replaces all four flags at once, so a caller that wants to keep C or V has to pass in its
// current value, as arm_set_nz does.
inline uint32_t set_flags(uint32_t result, bool c, bool v) {
    uint32_t f = result & CPSR_N_BIT;
    if (result == 0) f |= CPSR_Z_BIT;
    if (c) f |= CPSR_C_BIT;
    if (v) f |= CPSR_V_BIT;
    g_cpu.cpsr = (g_cpu.cpsr & ~kFlagMask) | f;
    return g_cpu.cpsr;
}

// Signed overflow needs operands of equal sign and a result of the other sign: 0x7FFFFFFF + 1 =
// 0x80000000 overflows.
inline bool add_overflow(uint32_t a, uint32_t b, uint32_t result) {
    return ((~(a ^ b) & (a ^ result)) >> 31) != 0;
}
// For a subtraction the operand signs have to differ and the result's sign has to leave that of a:
// 0x80000000 - 1 = 0x7FFFFFFF overflows.
inline bool sub_overflow(uint32_t a, uint32_t b, uint32_t result) {
    return (((a ^ b) & (a ^ result)) >> 31) != 0;
}

}  // namespace

extern "C" {

uint32_t arm_cond_passes(uint32_t cond) {
    return (kCpsrConditionTable[cond & 0xFu] >> (g_cpu.cpsr >> 28)) & 1u;
}

uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int carry) {
    // An amount of 0 leaves C alone even when carry is set.
    if (amount == 0) return value;
    uint32_t r = 0;
    uint32_t c = 0;
    if (amount < 32) {
        r = value << amount;
        c = (value >> (32 - amount)) & 1u;
    } else if (amount == 32) {
        c = value & 1u;
    }
    if (carry) set_carry(c);
    return r;
}

uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int carry) {
    if (amount == 0) return value;
    uint32_t r = 0;
    uint32_t c = 0;
    if (amount < 32) {
        r = value >> amount;
        c = (value >> (amount - 1)) & 1u;
    } else if (amount == 32) {
        c = value >> 31;
    }
    if (carry) set_carry(c);
    return r;
}

uint32_t arm_shift_asr(int32_t value, uint32_t amount, int carry) {
    if (amount == 0) return static_cast<uint32_t>(value);
    // From 32 up the sign fills the whole word, so a shift by 31 gives the result and any of its
    // bits is the carry.
    const uint32_t r = static_cast<uint32_t>(value >> (amount < 32 ? amount : 31));
    const uint32_t c = amount < 32 ? (static_cast<uint32_t>(value) >> (amount - 1)) & 1u : r & 1u;
    if (carry) set_carry(c);
    return r;
}

uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int carry) {
    if (amount == 0) return value;
    // An amount of 32 rotates by 0 and returns the value unchanged, yet C still takes bit 31.
    const uint32_t r = std::rotr(value, static_cast<int>(amount & 31u));
    if (carry) set_carry(r >> 31);
    return r;
}

uint32_t arm_set_nz(uint32_t result) {
    return set_flags(result, (g_cpu.cpsr & CPSR_C_BIT) != 0, (g_cpu.cpsr & CPSR_V_BIT) != 0);
}

uint32_t arm_set_nzc_logic(uint32_t result, uint32_t carry) {
    return set_flags(result, carry != 0, (g_cpu.cpsr & CPSR_V_BIT) != 0);
}

uint32_t arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result) {
    // An unsigned sum wrapped exactly when it is below an operand. This holds only without a carry
    // in.
    return set_flags(result, result < a, add_overflow(a, b, result));
}

uint32_t arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    // Needs 64 bits: 5 + 0xFFFFFFFF + 1 gives 5 again, which is not below a although it carried.
    const uint64_t wide = uint64_t{a} + uint64_t{b} + uint64_t{carry_in};
    return set_flags(result, (wide >> 32) != 0, add_overflow(a, b, result));
}

uint32_t arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result) {
    // C means no borrow: 5 - 5 sets it, 3 - 5 clears it.
    return set_flags(result, a >= b, sub_overflow(a, b, result));
}

uint32_t arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    // Subtraction as a + ~b + carry: 5 - 5 with carry 0 gives 0xFFFFFFFF and leaves C clear, a
    // borrow.
    const uint64_t wide = uint64_t{a} + uint64_t{~b} + uint64_t{carry_in};
    return set_flags(result, (wide >> 32) != 0, sub_overflow(a, b, result));
}

}  // extern "C"
