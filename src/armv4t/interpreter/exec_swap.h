#pragma once
// Swaps: SWP and SWPB. No access cycles are counted; the base cost is all.

#include "armv4t/interpreter/exec_common.h"

namespace armv4t::interp {

// The old value is read first and the destination written last, so Rm = Rd
// stores the register's old value.
template <IrOp kOp, class BusT>
ARMV4T_INLINE ExecOutcome exec_swap(CPUState& s, BusT& bus, const Instr& in) {
    const u32 addr = s.r[in.rn];
    u32 old;
    if constexpr (kOp == IrOp::SWP) {
        old = alu::rotate_loaded_word(bus.read32(addr & ~3u), addr);
        bus.write32(addr & ~3u, s.r[in.rm]);
    } else {
        old = bus.read8(addr);
        bus.write8(addr, static_cast<u8>(s.r[in.rm]));
    }
    bool wrote_pc = false;
    write_reg(s, in, in.rd, old, wrote_pc);
    return {wrote_pc, 0};
}

}  // namespace armv4t::interp
