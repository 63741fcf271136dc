#pragma once
// Base cycle costs of operations and the multiplier's internal cycles.

#include "armv4t/encoding_table.h"
#include "armv4t/instr.h"

namespace armv4t {

// Fixed part of an operation's cost: 3 for branches, swaps and SWI, 2 for
// loads and LDM, 1 for everything else (values outside the enumeration too).
namespace detail {
struct OpBaseCycles {
    u8 base[kIrOpCount];
};
constexpr OpBaseCycles build_op_base_cycles() {
    OpBaseCycles t{};
    for (u16 i = 0; i < kIrOpCount; ++i) t.base[i] = static_cast<u8>(cycle_class_base(kOpTable[i].cycles));
    return t;
}
inline constexpr OpBaseCycles kOpBaseCycles = build_op_base_cycles();
}  // namespace detail

inline u32 instr_cycle_base(IrOp op) {
    const auto i = static_cast<u16>(op);
    return i < kIrOpCount ? detail::kOpBaseCycles.base[i] : 1;
}

// base plus the number of 8-bit steps the multiplier needs for the Rs value:
// it stops early once the remaining high bits are all zeros (or, signed, all
// ones).
inline u32 mul_wait_cycles(u32 rs, bool is_signed, u32 base) {
    if (is_signed) {
        const u32 x = (rs & 0x80000000u) ? ~rs : rs;
        if ((x >> 8) == 0) return base + 1;
        if ((x >> 16) == 0) return base + 2;
        if ((x >> 24) == 0) return base + 3;
        return base + 4;
    }
    if (rs < (1u << 8)) return base + 1;
    if (rs < (1u << 16)) return base + 2;
    if (rs < (1u << 24)) return base + 3;
    return base + 4;
}

}  // namespace armv4t
