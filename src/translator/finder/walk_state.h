#pragma once
// What the control-flow walk knows about the registers and the stack along
// the straight line it has walked. Every table is fixed-size; whatever an
// instruction may change is forgotten.

#include <cstdint>

#include "translator/finder/finder_types.h"

namespace halvex {

struct RegisterFacts {
    struct Constant {
        bool known = false;
        std::uint32_t value = 0;
    };
    // The register holds the base register's value plus the offset.
    struct Alias {
        bool known = false;
        std::uint8_t base = 0;
        std::int32_t offset = 0;
    };
    // The word at base register + offset holds a known value.
    struct StackSlot {
        bool valid = false;
        std::uint8_t base = 0;
        std::int32_t offset = 0;
        std::uint32_t value = 0;
    };
    // Inclusive upper bound of the register's value.
    struct Bound {
        bool known = false;
        std::uint32_t bound = 0;
    };
    // The register holds the source register shifted left by `shift`.
    struct ScaledIndex {
        bool valid = false;
        std::uint8_t shift = 0;
        bool bound_known = false;
        std::uint32_t bound = 0;
        std::uint8_t source = 255;
    };
    // The register holds base + index * stride.
    struct TablePointer {
        bool valid = false;
        std::uint32_t base = 0;
        std::uint32_t stride = 0;
        bool bound_known = false;
        std::uint32_t bound = 0;
    };

    static constexpr int kSlots = 8;

    Constant constant[16];
    Alias alias[16];
    StackSlot slots[kSlots];
    Bound bound[16];
    ScaledIndex scaled[16];
    TablePointer table[16];
    // Registers some alias or slot may be based on (a bit per register, a
    // superset): forgetting a register no alias or slot names skips the
    // search through them, which the walk does at every instruction.
    std::uint16_t alias_bases = 0;
    std::uint16_t slot_bases = 0;

    bool known(std::uint8_t reg) const { return reg < 15 && constant[reg].known; }

    // Forgets what an instruction writing `reg` invalidates. A branch keeps
    // the bound it has just set.
    void forget(std::uint8_t reg, bool keep_bound) {
        if (reg >= 16) return;
        constant[reg] = {};
        alias[reg] = {};
        scaled[reg] = {};
        table[reg] = {};
        if (!keep_bound) bound[reg] = {};
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << reg);
        if ((slot_bases & bit) != 0) {
            for (StackSlot& s : slots) {
                if (s.valid && s.base == reg) s = {};
            }
            slot_bases = static_cast<std::uint16_t>(slot_bases & ~bit);
        }
        if ((alias_bases & bit) != 0) {
            for (Alias& a : alias) {
                if (a.known && a.base == reg) a = {};
            }
            alias_bases = static_cast<std::uint16_t>(alias_bases & ~bit);
        }
    }

    void set_alias(std::uint8_t reg, const Alias& a) {
        alias[reg].known = a.known;
        alias[reg].base = a.base;
        alias[reg].offset = a.offset;
        if (a.base < 16) alias_bases = static_cast<std::uint16_t>(alias_bases | 1u << a.base);
    }

    // (reg, offset) expressed against the register reg aliases, if any.
    void rebase(std::uint8_t reg, std::int32_t offset, std::uint8_t* base, std::int32_t* off) const {
        if (reg < 16 && alias[reg].known) {
            *base = alias[reg].base;
            *off = alias[reg].offset + offset;
        } else {
            *base = reg;
            *off = offset;
        }
    }

    const StackSlot* find_slot(std::uint8_t base, std::int32_t offset) const {
        for (const StackSlot& s : slots) {
            if (s.valid && s.base == base && s.offset == offset) return &s;
        }
        return nullptr;
    }

    void store_slot(std::uint8_t base, std::int32_t offset, std::uint32_t value) {
        StackSlot* target = nullptr;
        for (StackSlot& s : slots) {
            if (s.valid && s.base == base && s.offset == offset) {
                target = &s;
                break;
            }
        }
        if (target == nullptr) {
            for (StackSlot& s : slots) {
                if (!s.valid) {
                    target = &s;
                    break;
                }
            }
        }
        if (target == nullptr) target = &slots[0];
        *target = {true, base, offset, value};
        if (base < 16) slot_bases = static_cast<std::uint16_t>(slot_bases | 1u << base);
    }

    void clear_slot(std::uint8_t base, std::int32_t offset) {
        for (StackSlot& s : slots) {
            if (s.valid && s.base == base && s.offset == offset) s = {};
        }
    }

    void clear_slots() {
        for (StackSlot& s : slots) s = {};
    }
};

struct WalkState {
    CpuMode mode = CpuMode::Arm;
    std::uint32_t size = 4;
    std::uint32_t addr = 0;  // the instruction being walked
    // Combined target of a Thumb long branch whose first half is being
    // walked; 0 when there is none.
    std::uint32_t long_branch_target = 0;
    RegisterFacts facts;

    struct PendingCompare {
        bool active = false;
        std::uint8_t reg = 0;
        std::uint32_t imm = 0;
        std::uint32_t addr = 0;
    } compare;

    // An entry loaded from a table, waiting for the instruction that jumps
    // through it.
    struct PendingLoad {
        bool active = false;
        std::uint8_t reg = 0;
        std::uint32_t base = 0;
        std::uint32_t entry_size = 4;
        std::uint32_t count = 0;
    } load;

    // The pc value an instruction reads: ARM addr + 8; Thumb word-aligned
    // addr + 4 for loads and address arithmetic.
    std::uint32_t pc_aligned() const { return mode == CpuMode::Arm ? addr + 8 : (addr + 4) & ~3u; }
    // Thumb data-processing reads addr + 4 unaligned.
    std::uint32_t pc_operand() const { return mode == CpuMode::Arm ? addr + 8 : addr + 4; }
    // The value a store of r15 writes.
    std::uint32_t pc_stored() const { return mode == CpuMode::Arm ? addr + 12 : (addr + 4) & ~3u; }
    // Thumb when bit 0 of a code address is set, else the function's set.
    CpuMode mode_of(std::uint32_t value) const { return (value & 1) != 0 ? CpuMode::Thumb : mode; }
};

}  // namespace halvex
