// Condition, shift and flag helpers: the numeric cases of their definition,
// and agreement with the instruction core's shifter and adder.

#include "runtime/abi/flags.h"

#include <gtest/gtest.h>

#include <random>

#include "armv4t/alu_semantics.h"
#include "armv4t/interpreter/condition_table.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::RuntimeTest;

constexpr uint32_t N = CPSR_N_BIT, Z = CPSR_Z_BIT, C = CPSR_C_BIT, V = CPSR_V_BIT;
// The four flags fill bits 31 to 28 of cpsr; the complement of this mask is what the helpers must
// leave alone.
constexpr uint32_t kFlags = N | Z | C | V;

// The order matters: NumericCases treats Add and everything after it as flag helpers, which return
// the new cpsr, and everything before it as helpers that return a value.
enum class Helper { Cond, Lsl, Lsr, Asr, Ror, Add, Adc, Sub, Sbc, Nz, Logic };

struct Case {
    const char* what;
    Helper helper;
    uint32_t flags_before;  // N/Z/C/V bits of cpsr before the call
    // The meaning depends on the helper. Shifts take value, amount and set_carry; Add and Sub take
    // two operands and their result; Adc and Sbc put the carry before the result; Logic takes a
    // result and a carry.
    uint32_t a, b, c, d;    // arguments in order
    uint32_t result;        // helper result (for flag helpers: ignored)
    uint32_t flags_after;
};

class FlagHelpers : public RuntimeTest {};

TEST_F(FlagHelpers, NumericCases) {
    // Conditions use the low four bits, so 0x10 acts as 0, EQ. Shift amounts are not cut to a
    // byte: LSL by 32 moves bit 0 of the value into C, by 33 or 256 it leaves C clear, and ASR
    // past 31 fills with the sign. ROR 33 acts as ROR 1 and turns 2 into 1, with C from bit 31 of
    // the result. For subtraction C means no borrow: 5 - 5 sets it, 0 - 1 clears it.
    const Case cases[] = {
        {"cond 14 always", Helper::Cond, 0, 14, 0, 0, 0, 1, 0},
        {"cond 14 any flags", Helper::Cond, kFlags, 14, 0, 0, 0, 1, kFlags},
        {"cond 15 never", Helper::Cond, 0, 15, 0, 0, 0, 0, 0},
        {"cond 15 any flags", Helper::Cond, kFlags, 15, 0, 0, 0, 0, kFlags},
        {"cond 0x10 is EQ", Helper::Cond, Z, 0x10, 0, 0, 0, 1, Z},
        {"cond 0x1E is AL", Helper::Cond, 0, 0x1E, 0, 0, 0, 1, 0},
        {"cond 0xFFFFFFF1 is NE", Helper::Cond, Z, 0xFFFFFFF1u, 0, 0, 0, 0, Z},
        {"GT needs N == V and not Z", Helper::Cond, N | V, 12, 0, 0, 0, 1, N | V},
        {"LE with N != V", Helper::Cond, N, 13, 0, 0, 0, 1, N},
        {"HI needs C and not Z", Helper::Cond, C | Z, 8, 0, 0, 0, 0, C | Z},
        {"LSL 32", Helper::Lsl, 0, 1, 32, 1, 0, 0, C},
        {"LSL 33", Helper::Lsl, C, 1, 33, 1, 0, 0, 0},
        {"LSL 0 keeps C", Helper::Lsl, C, 5, 0, 1, 0, 5, C},
        {"LSL 1 carry from bit 31", Helper::Lsl, 0, 0x80000001u, 1, 1, 0, 2, C},
        {"LSL without set_carry", Helper::Lsl, 0, 1, 32, 0, 0, 0, 0},
        {"LSR 32", Helper::Lsr, 0, 0x80000000u, 32, 1, 0, 0, C},
        {"LSR 33", Helper::Lsr, C, 0x80000000u, 33, 1, 0, 0, 0},
        {"LSR 4", Helper::Lsr, 0, 0x18u, 4, 1, 0, 1, C},
        {"ASR 40", Helper::Asr, 0, 0x80000000u, 40, 1, 0, 0xFFFFFFFFu, C},
        {"ASR 32 positive", Helper::Asr, C, 0x7FFFFFFFu, 32, 1, 0, 0, 0},
        {"ASR 256 not masked", Helper::Asr, 0, 0x80000000u, 256, 1, 0, 0xFFFFFFFFu, C},
        {"ROR 32", Helper::Ror, 0, 0x80000001u, 32, 1, 0, 0x80000001u, C},
        {"ROR 0 keeps C", Helper::Ror, C, 0x2u, 0, 1, 0, 0x2u, C},
        {"ROR 33 is ROR 1", Helper::Ror, C, 0x2u, 33, 1, 0, 0x1u, 0},
        {"LSL 256 not masked", Helper::Lsl, C, 1, 256, 1, 0, 0, 0},
        {"add 0xFFFFFFFF + 1", Helper::Add, 0, 0xFFFFFFFFu, 1, 0, 0, 0, Z | C},
        {"add 0x7FFFFFFF + 1", Helper::Add, 0, 0x7FFFFFFFu, 1, 0x80000000u, 0, 0, N | V},
        {"sub 5 - 5", Helper::Sub, 0, 5, 5, 0, 0, 0, Z | C},
        {"sub 0 - 1", Helper::Sub, 0, 0, 1, 0xFFFFFFFFu, 0, 0, N},
        {"sub 0x80000000 - 1", Helper::Sub, 0, 0x80000000u, 1, 0x7FFFFFFFu, 0, 0, C | V},
        {"sbc 0 - 0 borrow", Helper::Sbc, 0, 0, 0, 0, 0xFFFFFFFFu, 0, N},
        {"sbc 0 - 0 carry", Helper::Sbc, 0, 0, 0, 1, 0, 0, Z | C},
        {"adc 0xFFFFFFFF + 0 + 1", Helper::Adc, 0, 0xFFFFFFFFu, 0, 1, 0, 0, Z | C},
        {"adc keeps V rule", Helper::Adc, 0, 0x7FFFFFFFu, 0, 1, 0x80000000u, 0, N | V},
        {"nz keeps C and V", Helper::Nz, C | V, 0, 0, 0, 0, 0, Z | C | V},
        {"logic sets C from carry", Helper::Logic, V, 0x80000000u, 1, 0, 0, 0, N | C | V},
        {"logic clears C", Helper::Logic, C, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The low bits get a known nonzero pattern, so a helper that clears or overwrites anything
        // outside the flags is caught by the last check of the loop.
        g_cpu.cpsr = k.flags_before | 0x1Fu;
        uint32_t r = 0;
        switch (k.helper) {
            case Helper::Cond:
                r = arm_cond_passes(k.a);
                break;
            case Helper::Lsl:
                r = arm_shift_lsl(k.a, k.b, static_cast<int>(k.c));
                break;
            case Helper::Lsr:
                r = arm_shift_lsr(k.a, k.b, static_cast<int>(k.c));
                break;
            case Helper::Asr:
                r = arm_shift_asr(static_cast<int32_t>(k.a), k.b, static_cast<int>(k.c));
                break;
            case Helper::Ror:
                r = arm_shift_ror(k.a, k.b, static_cast<int>(k.c));
                break;
            case Helper::Add:
                // The caller works out the result and passes it in; the helper derives the flags
                // from it and the operands. A row therefore has to carry the right sum or
                // difference.
                r = arm_set_nzcv_add(k.a, k.b, k.c);
                break;
            case Helper::Adc:
                r = arm_set_nzcv_adc(k.a, k.b, k.c, k.d);
                break;
            case Helper::Sub:
                r = arm_set_nzcv_sub(k.a, k.b, k.c);
                break;
            case Helper::Sbc:
                r = arm_set_nzcv_sbc(k.a, k.b, k.c, k.d);
                break;
            case Helper::Nz:
                r = arm_set_nz(k.a);
                break;
            case Helper::Logic:
                r = arm_set_nzc_logic(k.a, k.b);
                break;
        }
        // Relies on the order of the enumerators. For these helpers the result column is not
        // compared.
        const bool flag_helper = k.helper >= Helper::Add;
        if (flag_helper) {
            EXPECT_EQ(r, g_cpu.cpsr) << "flag helpers return the new cpsr";
        } else {
            EXPECT_EQ(r, k.result);
        }
        EXPECT_EQ(g_cpu.cpsr & kFlags, k.flags_after);
        EXPECT_EQ(g_cpu.cpsr & ~kFlags, 0x1Fu) << "only bits 28-31 change";
    }
}

// Every condition against every flag combination: the cpsr-ordered table
// must agree with the instruction core's.
TEST_F(FlagHelpers, ConditionsMatchTheInterpreter) {
    for (uint32_t cond = 0; cond < 16; ++cond) {
        for (uint32_t hi = 0; hi < 16; ++hi) {
            // Puts the four flags straight into bits 31 to 28. With hi = 9 the cpsr is 0x90000000,
            // which is N and V set, Z and C clear.
            g_cpu.cpsr = hi << 28;
            armv4t::CPSR p{};
            // The instruction core keeps each flag in its own field, so hi is taken apart in the
            // same order: bit 3 is N, bit 2 Z, bit 1 C and bit 0 V.
            p.n = (hi >> 3) & 1;
            p.z = (hi >> 2) & 1;
            p.c = (hi >> 1) & 1;
            p.v = hi & 1;
            // The helper returns an integer, so it is reduced to true or false before the
            // comparison. Condition 15 is part of the loop, so both sides must agree on it too.
            EXPECT_EQ(arm_cond_passes(cond) != 0, armv4t::condition_passes(cond, armv4t::psr_nzcv(p)))
                << "cond " << cond << " flags " << hi;
        }
    }
}

// Register-specified shifts (amount 0-255) and the adder agree with the
// instruction core's semantics on random operands.
TEST_F(FlagHelpers, ShiftsAndAdderMatchTheInterpreter) {
    // The fixed seed gives the same operands on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t value = rng();
        // Every fourth round keeps the amount in 0 to 39, crowding the cases around 0, 31, 32 and
        // 33 where the carry rules change. The other rounds cover the full byte, 0 to 255.
        const uint32_t amount = (i % 4 == 0) ? rng() % 40 : rng() & 0xFF;
        const uint32_t type = rng() % 4;
        const bool carry_in = rng() & 1;
        // The incoming carry has to be in cpsr before the shift, because a shift by 0 leaves C as
        // it was.
        g_cpu.cpsr = carry_in ? C : 0;
        uint32_t r = 0;
        // The type numbers are shared with shift_by_register, which gets the same value below, so
        // the order LSL, LSR, ASR, ROR must match on both sides.
        switch (type) {
            case 0:
                r = arm_shift_lsl(value, amount, 1);
                break;
            case 1:
                r = arm_shift_lsr(value, amount, 1);
                break;
            case 2:
                r = arm_shift_asr(static_cast<int32_t>(value), amount, 1);
                break;
            default:
                r = arm_shift_ror(value, amount, 1);
                break;
        }
        const auto want = armv4t::alu::shift_by_register(type, value, amount, carry_in);
        ASSERT_EQ(r, want.value) << "type " << type << " amount " << amount;
        ASSERT_EQ((g_cpu.cpsr & C) != 0, want.carry) << "type " << type << " amount " << amount;

        // Every third round uses equal operands. Two random 32-bit words almost never match, so
        // without this the zero result and the Z flag of subtraction would go nearly untested.
        const uint32_t a = rng(), b = (i % 3 == 0) ? a : rng();
        const auto add = armv4t::alu::add_with_carry(a, b, carry_in);
        // The carry comes from the saved carry_in and not from cpsr, whose C bit the shift above
        // may have changed.
        arm_set_nzcv_adc(a, b, carry_in, add.value);
        // Each flag helper overwrites the flags of the one before it, so the checks must follow
        // their own call directly.
        ASSERT_EQ((g_cpu.cpsr & C) != 0, add.carry);
        ASSERT_EQ((g_cpu.cpsr & V) != 0, add.overflow);
        // The carry is an inverted borrow. With a equal to b, carry 1 gives 0 and sets Z, while
        // carry 0 gives 0xFFFFFFFF and sets N.
        const auto sub = armv4t::alu::subtract_with_carry(a, b, carry_in);
        arm_set_nzcv_sbc(a, b, carry_in, sub.value);
        ASSERT_EQ((g_cpu.cpsr & C) != 0, sub.carry);
        ASSERT_EQ((g_cpu.cpsr & V) != 0, sub.overflow);
        ASSERT_EQ((g_cpu.cpsr & N) != 0, (sub.value >> 31) != 0);
        ASSERT_EQ((g_cpu.cpsr & Z) != 0, sub.value == 0);
        // An addition without carry must give the flags of an add with carry whose carry in is 0.
        const auto plain_add = armv4t::alu::add_with_carry(a, b, false);
        arm_set_nzcv_add(a, b, plain_add.value);
        ASSERT_EQ((g_cpu.cpsr & C) != 0, plain_add.carry);
        ASSERT_EQ((g_cpu.cpsr & V) != 0, plain_add.overflow);
        // A plain subtraction is a subtract with carry whose carry in is 1, that is, no borrow: 5
        // - 5 stays 0. Passing false here would make every result one too low.
        const auto plain_sub = armv4t::alu::subtract_with_carry(a, b, true);
        arm_set_nzcv_sub(a, b, plain_sub.value);
        ASSERT_EQ((g_cpu.cpsr & C) != 0, plain_sub.carry);
        ASSERT_EQ((g_cpu.cpsr & V) != 0, plain_sub.overflow);
    }
}

}  // namespace
