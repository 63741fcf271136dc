#ifndef HALVEX_RUNTIME_FLAGS_H
#define HALVEX_RUNTIME_FLAGS_H
/* Condition, shift and flag helpers on g_cpu.cpsr (N 31, Z 30, C 29, V 28).
 * C and C++. */

#include <stdint.h>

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

#ifdef __cplusplus
}
#endif

#endif
