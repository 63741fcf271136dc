#ifndef HALVEX_RUNTIME_FLAGS_H
#define HALVEX_RUNTIME_FLAGS_H
/* Condition, shift and flag helpers on g_cpu.cpsr (N 31, Z 30, C 29, V 28).
 * C and C++. */

#include <stdint.h>

#include "arm_cpu_state.h"
#include "force_inline.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the condition (low 4 bits of cond) holds on the current flags. */
uint32_t arm_cond_passes(uint32_t cond);

/* Register-shift rules; the amount is used whole (ROR reduces it mod 32).
 * C is written only when set_carry is nonzero. */
uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int set_carry);
uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int set_carry);
uint32_t arm_shift_asr(int32_t value, uint32_t amount, int set_carry);
uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int set_carry);

/* Each changes only bits 28-31 and returns the new cpsr. */
uint32_t arm_set_nz(uint32_t result);
uint32_t arm_set_nzc_logic(uint32_t result, uint32_t carry);
uint32_t arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result);
uint32_t arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
uint32_t arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result);
uint32_t arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);

/* The rules themselves, inline: the functions above are these, and the
 * header of translated code sends its calls here. */

/* Bit (cpsr >> 28) of entry cond is set when the condition holds on those
 * flags (the instruction core's condition table, checked where the
 * out-of-line helpers are defined). */
#ifdef __cplusplus
static constexpr uint16_t kArmCpsrConditionMasks[16] = {
#else
static const uint16_t kArmCpsrConditionMasks[16] = {
#endif
    0xF0F0u, 0x0F0Fu, 0xCCCCu, 0x3333u, 0xFF00u, 0x00FFu, 0xAAAAu, 0x5555u,
    0x0C0Cu, 0xF3F3u, 0xAA55u, 0x55AAu, 0x0A05u, 0xF5FAu, 0xFFFFu, 0x0000u,
};

RUNTIME_INLINE uint32_t arm_cond_passes_inline(uint32_t cond) {
    return ((uint32_t)kArmCpsrConditionMasks[cond & 0xFu] >> (g_cpu.cpsr >> 28)) & 1u;
}

RUNTIME_INLINE void arm_set_carry_inline(uint32_t c) {
    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_C_BIT) | (c ? CPSR_C_BIT : 0u);
}

RUNTIME_INLINE uint32_t arm_shift_lsl_inline(uint32_t value, uint32_t amount, int set_carry) {
    uint32_t r = 0;
    uint32_t c = 0;
    if (amount == 0) return value;
    if (amount < 32) {
        r = value << amount;
        c = (value >> (32 - amount)) & 1u;
    } else if (amount == 32) {
        c = value & 1u;
    }
    if (set_carry) arm_set_carry_inline(c);
    return r;
}

RUNTIME_INLINE uint32_t arm_shift_lsr_inline(uint32_t value, uint32_t amount, int set_carry) {
    uint32_t r = 0;
    uint32_t c = 0;
    if (amount == 0) return value;
    if (amount < 32) {
        r = value >> amount;
        c = (value >> (amount - 1)) & 1u;
    } else if (amount == 32) {
        c = value >> 31;
    }
    if (set_carry) arm_set_carry_inline(c);
    return r;
}

/* Right shifts of negative values are arithmetic on every compiler this
 * builds with (and defined so in C++20). */
RUNTIME_INLINE uint32_t arm_shift_asr_inline(int32_t value, uint32_t amount, int set_carry) {
    uint32_t r;
    uint32_t c;
    if (amount == 0) return (uint32_t)value;
    r = (uint32_t)(value >> (amount < 32 ? amount : 31u));
    c = amount < 32 ? ((uint32_t)value >> (amount - 1)) & 1u : r & 1u;
    if (set_carry) arm_set_carry_inline(c);
    return r;
}

RUNTIME_INLINE uint32_t arm_shift_ror_inline(uint32_t value, uint32_t amount, int set_carry) {
    const uint32_t n = amount & 31u;
    uint32_t r;
    if (amount == 0) return value;
    r = n == 0 ? value : (value >> n) | (value << (32u - n));
    if (set_carry) arm_set_carry_inline(r >> 31);
    return r;
}

/* N and Z from the result, C and V as given (0 or 1); returns the new cpsr. */
RUNTIME_INLINE uint32_t arm_set_flags_inline(uint32_t result, uint32_t c, uint32_t v) {
    const uint32_t f = (result & CPSR_N_BIT) | (uint32_t)(result == 0) << 30 | (uint32_t)(c != 0) << 29 |
                       (uint32_t)(v != 0) << 28;
    g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT)) | f;
    return g_cpu.cpsr;
}

RUNTIME_INLINE uint32_t arm_add_overflow_inline(uint32_t a, uint32_t b, uint32_t result) {
    return (~(a ^ b) & (a ^ result)) >> 31;
}

RUNTIME_INLINE uint32_t arm_sub_overflow_inline(uint32_t a, uint32_t b, uint32_t result) {
    return ((a ^ b) & (a ^ result)) >> 31;
}

RUNTIME_INLINE uint32_t arm_set_nz_inline(uint32_t result) {
    return arm_set_flags_inline(result, (g_cpu.cpsr & CPSR_C_BIT) != 0, (g_cpu.cpsr & CPSR_V_BIT) != 0);
}

RUNTIME_INLINE uint32_t arm_set_nzc_logic_inline(uint32_t result, uint32_t carry) {
    return arm_set_flags_inline(result, carry != 0, (g_cpu.cpsr & CPSR_V_BIT) != 0);
}

RUNTIME_INLINE uint32_t arm_set_nzcv_add_inline(uint32_t a, uint32_t b, uint32_t result) {
    return arm_set_flags_inline(result, result < a, arm_add_overflow_inline(a, b, result));
}

RUNTIME_INLINE uint32_t arm_set_nzcv_adc_inline(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    const uint64_t wide = (uint64_t)a + (uint64_t)b + (uint64_t)carry_in;
    return arm_set_flags_inline(result, (wide >> 32) != 0, arm_add_overflow_inline(a, b, result));
}

RUNTIME_INLINE uint32_t arm_set_nzcv_sub_inline(uint32_t a, uint32_t b, uint32_t result) {
    return arm_set_flags_inline(result, a >= b, arm_sub_overflow_inline(a, b, result));
}

RUNTIME_INLINE uint32_t arm_set_nzcv_sbc_inline(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    const uint64_t wide = (uint64_t)a + (uint64_t)(~b) + (uint64_t)carry_in;
    return arm_set_flags_inline(result, (wide >> 32) != 0, arm_sub_overflow_inline(a, b, result));
}

/* The same rules on a copy of the status register: each returns `cpsr`
 * with the flags the operation sets, for code that keeps the flags in a
 * local while it runs. */
RUNTIME_INLINE uint32_t arm_flags_with(uint32_t cpsr, uint32_t result, uint32_t c, uint32_t v) {
    return (cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT)) | (result & CPSR_N_BIT) |
           (uint32_t)(result == 0) << 30 | (uint32_t)(c != 0) << 29 | (uint32_t)(v != 0) << 28;
}

RUNTIME_INLINE uint32_t arm_flags_nz(uint32_t cpsr, uint32_t result) {
    return arm_flags_with(cpsr, result, cpsr & CPSR_C_BIT, cpsr & CPSR_V_BIT);
}

RUNTIME_INLINE uint32_t arm_flags_logic(uint32_t cpsr, uint32_t result, uint32_t carry) {
    return arm_flags_with(cpsr, result, carry, cpsr & CPSR_V_BIT);
}

RUNTIME_INLINE uint32_t arm_flags_add(uint32_t cpsr, uint32_t a, uint32_t b, uint32_t result) {
    return arm_flags_with(cpsr, result, result < a, arm_add_overflow_inline(a, b, result));
}

RUNTIME_INLINE uint32_t arm_flags_adc(uint32_t cpsr, uint32_t a, uint32_t b, uint32_t carry_in,
                                      uint32_t result) {
    const uint64_t wide = (uint64_t)a + (uint64_t)b + (uint64_t)carry_in;
    return arm_flags_with(cpsr, result, (wide >> 32) != 0, arm_add_overflow_inline(a, b, result));
}

RUNTIME_INLINE uint32_t arm_flags_sub(uint32_t cpsr, uint32_t a, uint32_t b, uint32_t result) {
    return arm_flags_with(cpsr, result, a >= b, arm_sub_overflow_inline(a, b, result));
}

RUNTIME_INLINE uint32_t arm_flags_sbc(uint32_t cpsr, uint32_t a, uint32_t b, uint32_t carry_in,
                                      uint32_t result) {
    const uint64_t wide = (uint64_t)a + (uint64_t)(~b) + (uint64_t)carry_in;
    return arm_flags_with(cpsr, result, (wide >> 32) != 0, arm_sub_overflow_inline(a, b, result));
}

/* Whether condition `cond` holds on the flags of `cpsr`. */
RUNTIME_INLINE uint32_t arm_cond_holds(uint32_t cpsr, uint32_t cond) {
    return ((uint32_t)kArmCpsrConditionMasks[cond & 0xFu] >> (cpsr >> 28)) & 1u;
}

#ifdef __cplusplus
}
#endif

#endif
