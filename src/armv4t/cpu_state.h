#pragma once
// The interpreter's register file, its status word, register banking by
// processor mode, the abstract guest-memory interface and the result code of
// one interpreted instruction.

#include <cstring>

#include "armv4t/types.h"

namespace armv4t {

inline constexpr u32 kModeUser = 0x10;
inline constexpr u32 kModeFiq = 0x11;
inline constexpr u32 kModeIrq = 0x12;
inline constexpr u32 kModeSupervisor = 0x13;
inline constexpr u32 kModeAbort = 0x17;
inline constexpr u32 kModeUndefined = 0x1B;
inline constexpr u32 kModeSystem = 0x1F;

// Status word: n, z, c, v, i, f, t in bits 0..6, mode in bits 8..12. Bits 7
// and 13..15 belong to no field; every write leaves them as they were. This
// is not the architectural layout (see psr_to_arm / psr_from_arm).
struct CPSR {
    u16 n : 1;
    u16 z : 1;
    u16 c : 1;
    u16 v : 1;
    u16 i : 1;
    u16 f : 1;
    u16 t : 1;
    u16 : 1;
    u16 mode : 5;
    u16 : 3;
};
static_assert(sizeof(CPSR) == 2);

struct CPUState {
    u32 r[16];          // as the current mode sees them; R15 = the executing instruction's address
    CPSR cpsr;
    u32 r13_bank[6];    // the current bank's slot is stale
    u32 r14_bank[6];
    u32 spsr_bank[6];   // ARM layout
    u32 user_r8_r12[5]; // stale while the mode is not FIQ
    u32 fiq_r8_r12[5];  // stale while the mode is FIQ
    bool thumb;         // instruction set of the next instruction; equals the T bit
};

// Bank index of a mode: FIQ 1, IRQ 2, Supervisor 3, Abort 4, Undefined 5;
// User, System and every other value 0.
constexpr u32 bank_index(u32 mode) {
    switch (mode & 0x1F) {
        case kModeFiq: return 1;
        case kModeIrq: return 2;
        case kModeSupervisor: return 3;
        case kModeAbort: return 4;
        case kModeUndefined: return 5;
        default: return 0;
    }
}

constexpr bool is_user_or_system(u32 mode) { return mode == kModeUser || mode == kModeSystem; }

// Raw access to the 16-bit status word, unnamed bits included.
inline u16 psr_bits(const CPSR& p) {
    u16 w;
    std::memcpy(&w, &p, sizeof w);
    return w;
}
inline void set_psr_bits(CPSR& p, u16 w) { std::memcpy(&p, &w, sizeof w); }

// The flags as a nibble in the status word's order: n bit 0, z 1, c 2, v 3.
inline u32 psr_nzcv(const CPSR& p) { return psr_bits(p) & 0xFu; }
inline void set_psr_nzcv(CPSR& p, u32 nzcv) {
    set_psr_bits(p, static_cast<u16>((psr_bits(p) & ~0xFu) | (nzcv & 0xFu)));
}

// The status in the ARM layout: N 31, Z 30, C 29, V 28, I 7, F 6, T 5, mode
// 4..0; every other bit 0.
inline u32 psr_to_arm(const CPSR& p) {
    return (u32{p.n} << 31) | (u32{p.z} << 30) | (u32{p.c} << 29) | (u32{p.v} << 28) | (u32{p.i} << 7) |
           (u32{p.f} << 6) | (u32{p.t} << 5) | u32{p.mode};
}

// Sets the status from the ARM layout (the other ARM bits are dropped) and
// the register file's thumb flag from bit 5. No register bank changes.
inline void psr_from_arm(CPUState& s, u32 value) {
    CPSR& p = s.cpsr;
    p.n = (value >> 31) & 1;
    p.z = (value >> 30) & 1;
    p.c = (value >> 29) & 1;
    p.v = (value >> 28) & 1;
    p.i = (value >> 7) & 1;
    p.f = (value >> 6) & 1;
    p.t = (value >> 5) & 1;
    p.mode = value & 0x1F;
    s.thumb = (value >> 5) & 1;
}

// Moves the banked registers when the mode changes from `from` to `to`: R13
// and R14 through the bank slots, R8..R12 through the FIQ or User copies.
inline void switch_register_bank(CPUState& s, u32 from, u32 to) {
    const u32 a = bank_index(from);
    const u32 b = bank_index(to);
    s.r13_bank[a] = s.r[13];
    s.r14_bank[a] = s.r[14];
    s.r[13] = s.r13_bank[b];
    s.r[14] = s.r14_bank[b];
    u32* save = (from & 0x1F) == kModeFiq ? s.fiq_r8_r12 : s.user_r8_r12;
    const u32* load = (to & 0x1F) == kModeFiq ? s.fiq_r8_r12 : s.user_r8_r12;
    std::memcpy(save, &s.r[8], 5 * sizeof(u32));
    std::memcpy(&s.r[8], load, 5 * sizeof(u32));
}

// Guest memory. The interpreter reads halfwords at addresses with bit 0
// clear and words with bits 1..0 clear and rotates or masks data itself; a
// single STR or STRH passes its address as computed, so a bus aligns a store
// where its memory ignores the low address bits.
class Bus {
public:
    virtual ~Bus() = default;
    virtual u8 read8(u32 addr) = 0;
    virtual u16 read16(u32 addr) = 0;
    virtual u32 read32(u32 addr) = 0;
    virtual void write8(u32 addr, u8 value) = 0;
    virtual void write16(u32 addr, u16 value) = 0;
    virtual void write32(u32 addr, u32 value) = 0;
    // Guest cycles of one access of `width` bytes (1, 2 or 4); `seq` when it
    // follows the previous access of the same burst.
    virtual u32 access_cycles(u32 addr, u8 width, bool seq) const {
        (void)addr;
        (void)width;
        (void)seq;
        return 1;
    }
};

enum class StepResult : u8 {
    Executed = 0,        // ran or was skipped by its condition; R15 advanced by 4 or 2
    Branched = 1,        // wrote R15; R15 holds the next address
    Swi = 3,             // nothing changed; the caller performs the interrupt
    Undefined = 4,       // nothing changed
    NotImplemented = 5,  // nothing changed
};

}  // namespace armv4t
