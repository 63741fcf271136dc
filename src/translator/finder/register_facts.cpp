// How each instruction changes what the walk knows: constants, register
// moves, stack slots, bounds, scaled indices and table pointers. The rules
// read the facts as they stood before the instruction.

#include <bit>

#include "translator/finder/function_finder.h"
#include "translator/finder/walk_state.h"

namespace halvex {
namespace {

using armv4t::Instr;
using armv4t::IrOp;

bool is_single_transfer(IrOp op) {
    // Depends on the enumerators from LDR to LDRSH being contiguous; an operation inserted between
    // them would count as a transfer.
    return op >= IrOp::LDR && op <= IrOp::LDRSH;
}

bool is_long_multiply(IrOp op) {
    // The same dependence on enumerator order holds from UMULL to SMLAL.
    return op >= IrOp::UMULL && op <= IrOp::SMLAL;
}

}  // namespace

void FunctionFinder::apply_register_facts(WalkState& w, const Instr& in) {
    // The rules read the facts before the instruction: every new fact is
    // worked out first, then the destination is forgotten and the new facts
    // are written.
    RegisterFacts& facts = w.facts;
    const std::uint8_t rd = in.rd;

    struct SlotWrite {
        std::uint8_t base;
        std::int32_t offset;
        bool known;
        std::uint32_t value;
    };
    // Sixteen is enough: an STM stores at most 16 registers and an STR adds one entry.
    SlotWrite slot_writes[16];
    int slot_write_count = 0;
    bool clear_all_slots = false;
    bool clear_base_slots = false;  // STM write-back: slots based on the base register
    // Whatever the switch leaves unset here stays unknown, so an instruction without a rule simply
    // loses what was known about its destination.
    RegisterFacts::Constant new_constant;
    RegisterFacts::Alias new_alias;
    RegisterFacts::ScaledIndex new_scaled;
    RegisterFacts::TablePointer new_table;

    auto is_image_pointer = [&](std::uint8_t reg) {
        // A register with an unknown value is refused before its stale value is looked at.
        return facts.known(reg) && facts.constant[reg].value >= image_base &&
               facts.constant[reg].value - image_base < image_size;
    };
    const armv4t::Op2& op2 = in.op2;
    // A left shift by a constant is the one form that gives a fixed power-of-two stride.
    const bool lsl_by_imm = op2.is_reg && !op2.shift_by_reg && op2.shift_type == armv4t::kShiftLsl;

    // Logs stores to watched addresses without changing any fact. A register offset is skipped
    // because the address would not be known from the base alone.
    if (!watched_addresses.empty() && (in.op == IrOp::STR || in.op == IrOp::STRH || in.op == IrOp::STRB) &&
        !in.mem_offset_is_reg && facts.known(in.mem_rn)) {
        const std::uint32_t base = facts.constant[in.mem_rn].value;
        // Post-indexing stores at the base itself. With base 0x04000000 and #8, a pre-indexed
        // store goes to 0x04000008 when up and 0x03FFFFF8 when down.
        const std::uint32_t address = !in.mem_pre ? base
                                      : in.mem_up ? base + in.mem_imm_offset
                                                  : base - in.mem_imm_offset;
        if (watched_addresses.count(address) != 0) {
            const std::uint8_t width = in.op == IrOp::STR ? 4 : in.op == IrOp::STRH ? 2 : 1;
            const bool value_known = facts.known(rd);
            // An unknown value is logged as 0 with value_known false, so the flag must be read
            // before the value.
            watched_stores.push_back(
                {address, value_known ? facts.constant[rd].value : 0, value_known, width, w.addr, w.mode});
        }
    }

    switch (in.op) {
        case IrOp::MOV:
            // A write to r15 is a jump and leaves no register fact behind.
            if (rd == 15) break;
            if (!op2.is_reg) {
                new_constant = {true, op2.imm};
            } else if (lsl_by_imm && op2.shift_amount == 0) {
                const std::uint8_t rm = op2.rm;
                if (rm == 15) {
                    new_constant = {true, w.pc_aligned()};
                } else {
                    new_constant = facts.constant[rm];
                    // An alias of an alias points at the root register, so it does not depend on
                    // the register in between. If r7 aliases r13, a move from r7 to r0 makes r0 an
                    // alias of r13 too.
                    new_alias = facts.alias[rm].known ? facts.alias[rm] : RegisterFacts::Alias{true, rm, 0};
                    if (rm != rd) {
                        if (facts.scaled[rm].valid) new_scaled = facts.scaled[rm];
                        if (facts.table[rm].valid) new_table = facts.table[rm];
                    }
                }
            } else if (lsl_by_imm && op2.rm < 16) {
                // The bound stays in index units, not bytes: r1 = r0 LSL #2 with r0 bounded by 5
                // records shift 2, bound 5 and source r0.
                new_scaled = {true, op2.shift_amount, facts.bound[op2.rm].known, facts.bound[op2.rm].bound,
                              op2.rm};
            }
            break;
        case IrOp::ADD:
            if (rd == 15) break;
            if (!op2.is_reg) {
                if (in.rn == 15) {
                    new_constant = {true, w.pc_aligned() + op2.imm};
                } else if (facts.known(in.rn)) {
                    new_constant = {true, facts.constant[in.rn].value + op2.imm};
                }
            } else if (lsl_by_imm && op2.shift_amount > 0) {
                if (is_image_pointer(in.rn)) {
                    // LSL #2 gives a stride of 4, the stride detect_jump_table_load accepts. The
                    // index bound moves into the table pointer, from which the entry count is
                    // later taken.
                    new_table = {true, facts.constant[in.rn].value, 1u << op2.shift_amount,
                                 facts.bound[op2.rm].known, facts.bound[op2.rm].bound};
                }
            } else if (lsl_by_imm) {
                // Table base plus a scaled index, in either order.
                auto pointer = [&](std::uint8_t base_reg, std::uint8_t index_reg) {
                    if (!is_image_pointer(base_reg) || !facts.scaled[index_reg].valid) return false;
                    const RegisterFacts::ScaledIndex& index = facts.scaled[index_reg];
                    new_table = {true, facts.constant[base_reg].value, 1u << index.shift, false, 0};
                    // The bound noted at the shift comes first. Otherwise a bound now known for
                    // the source register is used, which covers a range check made after the
                    // shift.
                    if (index.bound_known) {
                        new_table.bound_known = true;
                        new_table.bound = index.bound;
                    } else if (index.source < 16 && facts.bound[index.source].known) {
                        new_table.bound_known = true;
                        new_table.bound = facts.bound[index.source].bound;
                    }
                    return true;
                };
                // The swapped order is tried only if the first one fails, so a match with rn as
                // the base wins.
                if (!pointer(in.rn, op2.rm)) pointer(op2.rm, in.rn);
            }
            break;
        case IrOp::SUB:
            if (rd != 15 && !op2.is_reg && in.rn != 15 && facts.known(in.rn)) {
                // Unsigned arithmetic wraps as the register would: 0 minus 4 becomes 0xFFFFFFFC.
                new_constant = {true, facts.constant[in.rn].value - op2.imm};
            }
            break;
        case IrOp::LDR:
            // A load becomes a constant only if its address is known and maps to image bytes. A
            // load from other memory leaves rd unknown.
            if (!in.mem_offset_is_reg && !in.mem_writeback && (in.mem_rn == 15 || facts.known(in.mem_rn))) {
                const std::uint32_t base = in.mem_rn == 15 ? w.pc_aligned() : facts.constant[in.mem_rn].value;
                const std::uint32_t address = in.mem_up ? base + in.mem_imm_offset : base - in.mem_imm_offset;
                if (can_read_at(address & ~3u, 4)) {
                    // An ARMv4T word load from an unaligned address rotates the aligned word. If
                    // the word is 0x12345678 and the address ends in 2, rotating by 16 gives
                    // 0x56781234.
                    const std::uint32_t value =
                        std::rotr(read_u32(address & ~3u), static_cast<int>(8 * (address & 3)));
                    if (rd != 15) new_constant = {true, value};
                    // Only pc-relative loads are harvested, since those read literal pools. This
                    // also happens when the destination is the pc, although no constant is kept
                    // then.
                    if (in.mem_rn == 15) harvest_literal(value);
                }
            }
            break;
        case IrOp::STR:
            if (!in.mem_offset_is_reg && !in.mem_writeback && in.mem_rn < 15 &&
                (rd == 15 || facts.known(rd))) {
                const auto imm = static_cast<std::int32_t>(in.mem_imm_offset);
                SlotWrite& sw = slot_writes[slot_write_count++];
                // Rebasing onto the alias root lets stores through two aliased registers meet in
                // the same slot.
                facts.rebase(in.mem_rn, in.mem_up ? imm : -imm, &sw.base, &sw.offset);
                sw.known = true;
                sw.value = rd == 15 ? w.pc_stored() : facts.constant[rd].value;
            } else {
                // An unknown address or value, a write-back or a pc base could change any tracked
                // slot, so all of them are dropped.
                clear_all_slots = true;
            }
            break;
        case IrOp::STRB:
        case IrOp::STRH:
            // A narrow store may alter part of a tracked word, and slots hold whole words.
            clear_all_slots = true;
            break;
        case IrOp::STM: {
            const std::uint8_t base = in.blk_rn;
            // After a write-back the offsets below count from the new base, while an alias still
            // describes the old one, so that combination gives up all slots. An empty list is not
            // modelled either.
            if (base == 15 || in.blk_list == 0 || (in.blk_writeback && facts.alias[base].known)) {
                clear_all_slots = true;
                break;
            }
            const auto n = static_cast<std::int32_t>(std::popcount(static_cast<unsigned>(in.blk_list)));
            std::int32_t offset = 0;  // address of the lowest register, from the base
            if (in.blk_up) {
                offset = in.blk_pre ? 4 : 0;
            } else {
                // For three registers, decrement-before starts at -12 and decrement-after at -8.
                // The increment forms above start at 4 and 0.
                offset = in.blk_pre ? -4 * n : -4 * n + 4;
            }
            // With a write-back, decrement-before of three registers goes from -12 to 0, because
            // the new base points at the lowest word. Increment-after goes from 0 to -12.
            if (in.blk_writeback) {
                clear_base_slots = true;
                // Offsets from the base after the write-back.
                offset -= in.blk_up ? 4 * n : -4 * n;
            }
            // The lowest register number goes to the lowest address, so this ascending loop must
            // advance the offset just for registers in the list.
            for (std::uint8_t r = 0; r < 16; ++r) {
                if ((in.blk_list & (1u << r)) == 0) continue;
                SlotWrite& sw = slot_writes[slot_write_count++];
                facts.rebase(base, offset, &sw.base, &sw.offset);
                // An unknown register is still entered, because its store must erase whatever the
                // slot held.
                sw.known = r == 15 || facts.known(r);
                sw.value = r == 15 ? w.pc_stored() : facts.constant[r].value;
                offset += 4;
            }
            break;
        }
        default:
            break;
    }

    // Must run before the writes below, or it would erase the facts just worked out.
    facts.forget(rd, in.is_branch);
    // A long multiply writes RdLo as well as the destination field's RdHi.
    if (is_long_multiply(in.op)) facts.forget(in.rn, false);

    // The frequent facts field by field: they were just built a byte at a
    // time, and a copy of the whole record would read them back wider than
    // they were written.
    if (rd < 16) {
        if (new_constant.known) {
            facts.constant[rd].known = true;
            facts.constant[rd].value = new_constant.value;
        }
        if (new_alias.known) facts.set_alias(rd, new_alias);
        if (new_scaled.valid) {
            RegisterFacts::ScaledIndex& d = facts.scaled[rd];
            d.valid = true;
            d.shift = new_scaled.shift;
            d.bound_known = new_scaled.bound_known;
            d.bound = new_scaled.bound;
            d.source = new_scaled.source;
        }
        if (new_table.valid) facts.table[rd] = new_table;  // rare: a table's address
    }
    // Clearing comes before the slot writes so that the values stored by this instruction survive.
    if (clear_all_slots) facts.clear_slots();
    if (clear_base_slots) {
        // The base has moved, so older slots counted from it would name the wrong addresses.
        for (RegisterFacts::StackSlot& s : facts.slots) {
            if (s.valid && s.base == in.blk_rn) s = {};
        }
    }
    for (int i = 0; i < slot_write_count; ++i) {
        const SlotWrite& sw = slot_writes[i];
        if (sw.known) {
            facts.store_slot(sw.base, sw.offset, sw.value);
        } else {
            facts.clear_slot(sw.base, sw.offset);
        }
    }

    if (in.op == IrOp::LDM) {
        // Loaded values are not traced back through the slots, so each listed register becomes
        // unknown.
        for (std::uint8_t r = 0; r < 16; ++r) {
            if ((in.blk_list & (1u << r)) != 0) facts.forget(r, false);
        }
        if (in.blk_writeback) facts.forget(in.blk_rn, false);
    }
    // Write-back changes the base; a bound on it still holds for the index.
    if (is_single_transfer(in.op) && in.mem_writeback) facts.forget(in.mem_rn, true);
}

}  // namespace halvex
