// Condition, shift and flag helpers that translated routines and overlays
// call. The semantics are the instruction core's (armv4t/alu_semantics.h and
// the condition table); a differential test keeps both equal. The rules are
// the inline ones of the header, which translated code also uses directly.

#include "runtime/abi/flags.h"

#include "armv4t/interpreter/condition_table.h"

namespace {

// The instruction core's table is indexed by cpsr bits 31..28 as they
// stand, as the header's is.
constexpr bool header_masks_match_core() {
    for (uint32_t cond = 0; cond < 16; ++cond) {
        if (kArmCpsrConditionMasks[cond] != armv4t::kConditionTable[cond]) return false;
    }
    return true;
}
static_assert(header_masks_match_core(),
              "kArmCpsrConditionMasks must be the instruction core's condition table");

}  // namespace

extern "C" {

uint32_t arm_cond_passes(uint32_t cond) {
    return arm_cond_passes_inline(cond);
}

uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, int carry) {
    return arm_shift_lsl_inline(value, amount, carry);
}

uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, int carry) {
    return arm_shift_lsr_inline(value, amount, carry);
}

uint32_t arm_shift_asr(int32_t value, uint32_t amount, int carry) {
    return arm_shift_asr_inline(value, amount, carry);
}

uint32_t arm_shift_ror(uint32_t value, uint32_t amount, int carry) {
    return arm_shift_ror_inline(value, amount, carry);
}

uint32_t arm_set_nz(uint32_t result) {
    return arm_set_nz_inline(result);
}

uint32_t arm_set_nzc_logic(uint32_t result, uint32_t carry) {
    return arm_set_nzc_logic_inline(result, carry);
}

uint32_t arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result) {
    return arm_set_nzcv_add_inline(a, b, result);
}

uint32_t arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    return arm_set_nzcv_adc_inline(a, b, carry_in, result);
}

uint32_t arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result) {
    return arm_set_nzcv_sub_inline(a, b, result);
}

uint32_t arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result) {
    return arm_set_nzcv_sbc_inline(a, b, carry_in, result);
}

}  // extern "C"
