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

// The status register in the ARM layout, as the runtime's register file
// holds it: mode in bits 4..0, T 5, F 6, I 7, V 28, C 29, Z 30, N 31. Bits
// 8..27 belong to no field; the interpreter leaves them as they are and
// never reports them (psr_to_arm). The bit-field order is the x86-64
// (little-endian, low bits first) allocation g++ makes.
struct CPSR {
    u32 mode : 5;
    u32 t : 1;
    u32 f : 1;
    u32 i : 1;
    u32 : 20;
    u32 v : 1;
    u32 c : 1;
    u32 z : 1;
    u32 n : 1;
};
static_assert(sizeof(CPSR) == 4);

// The bits of the status word that carry a field.
inline constexpr u32 kPsrFieldMask = 0xF00000FFu;

// The register file: 45 words in the runtime's order (registers, status,
// R13, R14 and SPSR banks, User and FIQ R8..R12), so the runtime and the
// interpreter work on one record. The instruction set is the T bit. The
// type may alias the runtime's C record of the same layout.
struct __attribute__((may_alias)) CPUState {
    u32 r[16];  // as the current mode sees them; R15 = the executing instruction's address
    CPSR cpsr;
    u32 r13_bank[6];  // the current bank's slot is stale
    u32 r14_bank[6];
    u32 spsr_bank[6];    // ARM layout
    u32 user_r8_r12[5];  // stale while the mode is not FIQ
    u32 fiq_r8_r12[5];   // stale while the mode is FIQ
};
static_assert(sizeof(CPUState) == 45 * sizeof(u32));

// Bank index of a mode: FIQ 1, IRQ 2, Supervisor 3, Abort 4, Undefined 5;
// User, System and every other value 0.
constexpr u32 bank_index(u32 mode) {
    switch (mode & 0x1F) {
        case kModeFiq:
            return 1;
        case kModeIrq:
            return 2;
        case kModeSupervisor:
            return 3;
        case kModeAbort:
            return 4;
        case kModeUndefined:
            return 5;
        default:
            return 0;
    }
}

constexpr bool is_user_or_system(u32 mode) {
    return mode == kModeUser || mode == kModeSystem;
}

// Raw access to the status word, the unnamed bits included.
inline u32 psr_bits(const CPSR& p) {
    u32 w;
    std::memcpy(&w, &p, sizeof w);
    return w;
}
inline void set_psr_bits(CPSR& p, u32 w) {
    std::memcpy(&p, &w, sizeof w);
}

// The flags as a nibble in their ARM order: v bit 0, c 1, z 2, n 3.
inline u32 psr_nzcv(const CPSR& p) {
    return psr_bits(p) >> 28;
}
inline void set_psr_nzcv(CPSR& p, u32 nzcv) {
    set_psr_bits(p, (psr_bits(p) & 0x0FFFFFFFu) | (nzcv << 28));
}

// The status in the ARM layout with every bit outside the fields 0.
inline u32 psr_to_arm(const CPSR& p) {
    return psr_bits(p) & kPsrFieldMask;
}

// Sets the status, and with it the instruction set, from the ARM layout
// (the bits outside the fields are dropped). No register bank changes.
inline void psr_from_arm(CPUState& s, u32 value) {
    set_psr_bits(s.cpsr, value & kPsrFieldMask);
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
