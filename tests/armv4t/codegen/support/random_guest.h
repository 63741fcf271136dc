#pragma once
// Random instructions and guest states for the equivalence tests: words are
// drawn row by row from the encoding table, values lean towards the edges of
// the arithmetic and the shifter, modes cover every bank.

#include "armv4t/arm_decoder.h"
#include "armv4t/cpu_state.h"
#include "armv4t/encoding_table.h"
#include "armv4t/thumb_decoder.h"
#include "support/random.h"

namespace armv4t::codegen_test {

using armv4t::testing::Rng;

// A value with a bias towards 0, small numbers (shift amounts around 32),
// the sign boundary, all ones and powers of two.
inline u32 random_value(Rng& rng) {
    switch (rng.below(8)) {
        case 0: return rng.below(40);
        case 1: return 0xFFFFFFFFu - rng.below(4);
        case 2: return 0x80000000u + rng.below(4) - 2;
        case 3: return 1u << rng.below(32);
        case 4: return 256 * rng.below(3) + rng.below(40);  // a register-shift count beyond 255
        default: return rng.next();
    }
}

// A mode value: every banked mode, User and System, now and then one that
// names no mode.
inline u32 random_mode(Rng& rng) {
    static constexpr u32 kModes[] = {kModeUser, kModeFiq, kModeIrq, kModeSupervisor, kModeAbort, kModeUndefined,
                                     kModeSystem, kModeSystem, kModeUser};
    if (rng.chance(32)) return rng.below(32);
    return kModes[rng.below(static_cast<u32>(std::size(kModes)))];
}

// A status word in the ARM layout with only the interpreter's fields.
inline u32 random_psr(Rng& rng, bool thumb) {
    return (rng.below(16) << 28) | (rng.below(4) << 6) | (thumb ? 0x20u : 0u) | random_mode(rng);
}

// A guest state about to run `in` (R15 at its address, T matching it).
inline CPUState random_state(Rng& rng, const Instr& in) {
    CPUState s;
    std::memset(&s, 0, sizeof s);
    for (u32& r : s.r) r = random_value(rng);
    for (u32& r : s.r13_bank) r = random_value(rng);
    for (u32& r : s.r14_bank) r = random_value(rng);
    for (u32& r : s.user_r8_r12) r = random_value(rng);
    for (u32& r : s.fiq_r8_r12) r = random_value(rng);
    for (u32& r : s.spsr_bank) r = random_psr(rng, rng.chance(2));
    s.r[15] = in.pc;
    psr_from_arm(s, random_psr(rng, in.thumb));
    return s;
}

// A word of a random row of the ARM encoding table, with a random condition
// (mostly "always").
inline u32 random_arm_word(Rng& rng) {
    const ArmEncoding& e = kArmEncodings[rng.below(static_cast<u32>(kArmEncodingCount))];
    u32 word = (rng.next() & ~e.mask) | e.match;
    const u32 cond = rng.chance(2) ? 0xEu : rng.below(16);
    return (word & 0x0FFFFFFFu) | (cond << 28);
}

inline u16 random_thumb_halfword(Rng& rng) {
    const ThumbEncoding& e = kThumbEncodings[rng.below(static_cast<u32>(kThumbEncodingCount))];
    return static_cast<u16>((rng.next() & ~u32{e.mask}) | e.match);
}

}  // namespace armv4t::codegen_test
