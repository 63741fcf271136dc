#pragma once
// Block transfers: LDM and STM of ARM, and Thumb PUSH, POP, LDMIA, STMIA.

#include <bit>

#include "armv4t/interpreter/exec_common.h"

namespace armv4t::interp {

// The value a block store writes for R15: (pc + 4 with bit 1 cleared in
// Thumb, pc + 8 in ARM) + 4.
ARMV4T_INLINE u32 pc_store_value(const Instr& in) {
    return (in.thumb ? ((in.pc + 4) & ~2u) : in.pc + 8) + 4;
}

// R15 loaded by LDM/POP: the T bit is unchanged, so the value is aligned for
// the current instruction set (bits 1..0 cleared in ARM, bit 0 in Thumb);
// with the S bit outside User and System mode it is an exception return.
ARMV4T_INLINE void load_pc(CPUState& s, const Instr& in, u32 word) {
    if (in.blk_psr_user && !is_user_or_system(s.cpsr.mode)) {
        exception_return(s, word & ~1u);
    } else {
        s.r[15] = word & pc_write_mask(in);
    }
}

template <class BusT>
ARMV4T_INLINE ExecOutcome exec_block_empty(CPUState& s, BusT& bus, const Instr& in) {
    // An empty list transfers R15 alone and moves the base as for 16 registers.
    const u32 base = s.r[in.blk_rn];
    const u32 addr = in.blk_up ? (in.blk_pre ? base + 4 : base) : (in.blk_pre ? base - 64 : base - 60);
    const u32 new_base = in.blk_up ? base + 64 : base - 64;
    const u32 cycles = bus.access_cycles(addr & ~3u, 4, false);
    bool wrote_pc = false;
    if (in.blk_load) {
        const u32 word = bus.read32(addr & ~3u);
        if (in.blk_writeback) write_reg(s, in, in.blk_rn, new_base, wrote_pc);
        load_pc(s, in, word);
        return {true, cycles};
    }
    bus.write32(addr & ~3u, pc_store_value(in));
    if (in.blk_writeback) write_reg(s, in, in.blk_rn, new_base, wrote_pc);
    return {wrote_pc, cycles};
}

// Registers go to ascending addresses, the lowest register at the lowest one.
struct BlockSpan {
    u32 first;     // address of the first (lowest) register
    u32 new_base;  // the write-back value
};

// The number of registers in a list, without a call: the baseline x86-64
// target has no population-count instruction.
ARMV4T_INLINE u32 list_count(u32 list) {
    list = list - ((list >> 1) & 0x5555u);
    list = (list & 0x3333u) + ((list >> 2) & 0x3333u);
    list = (list + (list >> 4)) & 0x0F0Fu;
    return (list + (list >> 8)) & 0x1Fu;
}

ARMV4T_INLINE BlockSpan block_span(const CPUState& s, const Instr& in) {
    const u32 n = list_count(in.blk_list);
    const u32 base = s.r[in.blk_rn];
    if (in.blk_up) return {in.blk_pre ? base + 4 : base, base + 4 * n};
    return {in.blk_pre ? base - 4 * n : base - 4 * n + 4, base - 4 * n};
}

template <class BusT>
ARMV4T_INLINE ExecOutcome exec_ldm(CPUState& s, BusT& bus, const Instr& in) {
    u32 list = in.blk_list;
    if (list == 0) return exec_block_empty(s, bus, in);
    const BlockSpan span = block_span(s, in);
    u32 addr = span.first;
    const u32 new_base = span.new_base;
    const bool loads_pc = list & 0x8000;
    const bool user_bank = in.blk_psr_user && !loads_pc;
    u32 cycles = 0;
    bool seq = false;
    u32 pc_word = 0;
    while (list) {
        const u32 r = static_cast<u32>(std::countr_zero(list));
        list &= list - 1;
        const u32 word = bus.read32(addr & ~3u);
        cycles += bus.access_cycles(addr & ~3u, 4, seq);
        seq = true;
        addr += 4;
        if (r == 15) {
            pc_word = word;
        } else if (user_bank) {
            user_reg(s, r) = word;
        } else {
            s.r[r] = word;
        }
    }
    bool wrote_pc = false;
    if (in.blk_writeback && !(in.blk_list & (1u << in.blk_rn)))
        write_reg(s, in, in.blk_rn, new_base, wrote_pc);
    if (loads_pc) {
        load_pc(s, in, pc_word);
        wrote_pc = true;
    }
    return {wrote_pc, cycles};
}

template <class BusT>
ARMV4T_INLINE ExecOutcome exec_stm(CPUState& s, BusT& bus, const Instr& in) {
    u32 list = in.blk_list;
    if (list == 0) return exec_block_empty(s, bus, in);
    const BlockSpan span = block_span(s, in);
    u32 addr = span.first;
    const u32 new_base = span.new_base;
    // A base that is not the lowest listed register stores the written-back value.
    const bool base_stores_new = in.blk_writeback && (in.blk_list & ((1u << in.blk_rn) - 1));
    u32 cycles = 0;
    bool seq = false;
    while (list) {
        const u32 r = static_cast<u32>(std::countr_zero(list));
        list &= list - 1;
        u32 value;
        if (r == 15) {
            value = pc_store_value(in);
        } else if (r == in.blk_rn && base_stores_new) {
            value = new_base;
        } else if (in.blk_psr_user) {
            value = user_reg(s, r);
        } else {
            value = s.r[r];
        }
        bus.write32(addr & ~3u, value);
        cycles += bus.access_cycles(addr & ~3u, 4, seq);
        seq = true;
        addr += 4;
    }
    bool wrote_pc = false;
    if (in.blk_writeback) write_reg(s, in, in.blk_rn, new_base, wrote_pc);
    return {wrote_pc, cycles};
}

}  // namespace armv4t::interp
