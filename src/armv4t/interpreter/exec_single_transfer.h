#pragma once
// Single and halfword transfers: LDR, STR, LDRB, STRB, LDRH, STRH, LDRSB, LDRSH.

#include "armv4t/interpreter/exec_common.h"

namespace armv4t::interp {

struct TransferAddress {
    u32 access;  // the address of the access, before alignment
    u32 moved;   // base plus or minus the offset (the write-back value)
};

// Base (R15: pc + 8 in ARM, word-aligned pc + 4 in Thumb) and offset (the
// register read as stored, shifted by an immediate amount).
ARMV4T_INLINE TransferAddress transfer_address(const CPUState& s, const Instr& in) {
    const u32 base = in.mem_rn == 15 ? (in.thumb ? ((in.pc + 4) & ~3u) : in.pc + 8) : s.r[in.mem_rn];
    u32 offset = in.mem_imm_offset;
    if (in.mem_offset_is_reg) {
        offset =
            alu::shift_by_immediate(in.mem_shift_type, s.r[in.mem_rm], in.mem_shift_amount, s.cpsr.c).value;
    }
    const u32 moved = in.mem_up ? base + offset : base - offset;
    return {in.mem_pre ? moved : base, moved};
}

// The bus access of a single load at `addr`: the value for the register,
// and the access's width in `width`. Shared by the general step and the
// narrow executors of straight-line code.
template <IrOp kOp, class BusT>
ARMV4T_INLINE u32 load_access(BusT& bus, u32 addr, u8& width) {
    u32 w;
    if constexpr (kOp == IrOp::LDR) {
        w = alu::rotate_loaded_word(bus.read32(addr & ~3u), addr);
        width = 4;
    } else if constexpr (kOp == IrOp::LDRB) {
        w = bus.read8(addr);
        width = 1;
    } else if constexpr (kOp == IrOp::LDRH) {
        // Odd address: the halfword below, rotated right by 8 within 32 bits.
        w = (addr & 1) ? std::rotr(u32{bus.read16(addr - 1)}, 8) : u32{bus.read16(addr)};
        width = 2;
    } else if constexpr (kOp == IrOp::LDRSB) {
        w = static_cast<u32>(static_cast<s32>(static_cast<s8>(bus.read8(addr))));
        width = 1;
    } else {
        // LDRSH from an odd address loads the sign-extended byte there.
        w = (addr & 1) ? static_cast<u32>(static_cast<s32>(static_cast<s8>(bus.read8(addr))))
                       : static_cast<u32>(static_cast<s32>(static_cast<s16>(bus.read16(addr))));
        width = 2;
    }
    return w;
}

// The bus access of a single store of `value` at `addr`; its width.
template <IrOp kOp, class BusT>
ARMV4T_INLINE u8 store_access(BusT& bus, u32 addr, u32 value) {
    u8 width;
    // Stores hand the bus the address as computed: memories with a 16- or
    // 32-bit bus ignore its low bits, while the 8-bit save memory takes the
    // byte lane they select.
    if constexpr (kOp == IrOp::STR) {
        bus.write32(addr, value);
        width = 4;
    } else if constexpr (kOp == IrOp::STRB) {
        bus.write8(addr, static_cast<u8>(value));
        width = 1;
    } else {
        bus.write16(addr, static_cast<u16>(value));
        width = 2;
    }
    return width;
}

template <IrOp kOp, class BusT>
ARMV4T_INLINE ExecOutcome exec_load(CPUState& s, BusT& bus, const Instr& in) {
    const TransferAddress a = transfer_address(s, in);
    const u32 addr = a.access;
    u8 width;
    const u32 w = load_access<kOp>(bus, addr, width);
    const u32 cycles = bus.access_cycles(addr, width, false);
    bool wrote_pc = false;
    // The loaded value wins over the write-back when the base is the destination.
    if (in.mem_writeback && in.mem_rn != in.rd) write_reg(s, in, in.mem_rn, a.moved, wrote_pc);
    write_reg(s, in, in.rd, w, wrote_pc);
    return {wrote_pc, cycles};
}

template <IrOp kOp, class BusT>
ARMV4T_INLINE ExecOutcome exec_store(CPUState& s, BusT& bus, const Instr& in) {
    const TransferAddress a = transfer_address(s, in);
    const u32 addr = a.access;
    const u32 value = in.rd == 15 ? in.pc + 12 : s.r[in.rd];
    const u8 width = store_access<kOp>(bus, addr, value);
    const u32 cycles = bus.access_cycles(addr, width, false);
    bool wrote_pc = false;
    if (in.mem_writeback) write_reg(s, in, in.mem_rn, a.moved, wrote_pc);
    return {wrote_pc, cycles};
}

}  // namespace armv4t::interp
