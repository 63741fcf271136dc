/*
 * Passes the multiplier operand to the armv4t timing function, turning the C flag into a bool.
 */
#include "armv4t/cycles.h"
#include "runtime/abi/timing.h"

extern "C" uint32_t runtime_mul_cycles(uint32_t rs_value, uint32_t is_signed, uint32_t base) {
    return armv4t::mul_wait_cycles(rs_value, is_signed != 0, base);
}
