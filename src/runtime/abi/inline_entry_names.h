/*
 * Function-like macros replace a name only where an argument list follows, so taking an entry
 * point's address still yields the out-of-line function. Defined before the fast paths, they would
 * turn each fallback call there into a call to itself.
 */
#ifndef HALVEX_RUNTIME_INLINE_ENTRY_NAMES_H
#define HALVEX_RUNTIME_INLINE_ENTRY_NAMES_H
/* Sends the generated text's calls of the per-instruction entry points to
 * their inline fast paths (inline_entry_points.h), under the entry points'
 * own names. Included once those fast paths are defined. C and C++. */

#define runtime_should_yield() runtime_should_yield_inline()
#define runtime_tick(cycles) runtime_tick_inline(cycles)
/* A sequential word access at 0x08000000 reads table entry 32 + 2 + 1 = 35. */
#define runtime_mem_cycles(address, width_bytes, sequential) \
    runtime_mem_cycles_inline(address, width_bytes, sequential)
#define bus_read_u32(addr) bus_read_u32_inline(addr)
#define bus_read_u16(addr) bus_read_u16_inline(addr)
#define bus_read_u8(addr) bus_read_u8_inline(addr)
#define bus_write_u32(addr, value) bus_write_u32_inline(addr, value)
#define bus_write_u16(addr, value) bus_write_u16_inline(addr, value)
#define bus_write_u8(addr, value) bus_write_u8_inline(addr, value)
#define arm_cond_passes(cond) arm_cond_passes_inline(cond)
/* An amount of 0 returns the value and leaves C alone, even with set_carry nonzero. */
#define arm_shift_lsl(value, amount, set_carry) arm_shift_lsl_inline(value, amount, set_carry)
#define arm_shift_lsr(value, amount, set_carry) arm_shift_lsr_inline(value, amount, set_carry)
#define arm_shift_asr(value, amount, set_carry) arm_shift_asr_inline(value, amount, set_carry)
#define arm_shift_ror(value, amount, set_carry) arm_shift_ror_inline(value, amount, set_carry)
#define arm_set_nz(result) arm_set_nz_inline(result)
#define arm_set_nzc_logic(result, carry) arm_set_nzc_logic_inline(result, carry)
#define arm_set_nzcv_add(a, b, result) arm_set_nzcv_add_inline(a, b, result)
#define arm_set_nzcv_adc(a, b, carry_in, result) arm_set_nzcv_adc_inline(a, b, carry_in, result)
#define arm_set_nzcv_sub(a, b, result) arm_set_nzcv_sub_inline(a, b, result)
/* A carry_in of 1 means no borrow: 5 - 5 sets C with carry_in 1 and clears it with 0. */
#define arm_set_nzcv_sbc(a, b, carry_in, result) arm_set_nzcv_sbc_inline(a, b, carry_in, result)

#endif
