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
    return op >= IrOp::LDR && op <= IrOp::LDRSH;
}

bool is_long_multiply(IrOp op) {
    return op >= IrOp::UMULL && op <= IrOp::SMLAL;
}

}  // namespace

void FunctionFinder::apply_register_facts(WalkState& w, const Instr& in) {
    const RegisterFacts before = w.facts;
    RegisterFacts& facts = w.facts;
    const std::uint8_t rd = in.rd;
    facts.forget(rd, in.is_branch);
    // A long multiply writes RdLo as well as the destination field's RdHi.
    if (is_long_multiply(in.op)) facts.forget(in.rn, false);

    auto is_image_pointer = [&](std::uint8_t reg) {
        return before.known(reg) && before.constant[reg].value >= image_base &&
               before.constant[reg].value - image_base < image_size;
    };
    const armv4t::Op2& op2 = in.op2;
    const bool lsl_by_imm = op2.is_reg && !op2.shift_by_reg && op2.shift_type == armv4t::kShiftLsl;

    switch (in.op) {
        case IrOp::MOV:
            if (rd == 15) break;
            if (!op2.is_reg) {
                facts.constant[rd] = {true, op2.imm};
            } else if (lsl_by_imm && op2.shift_amount == 0) {
                const std::uint8_t rm = op2.rm;
                if (rm == 15) {
                    facts.constant[rd] = {true, w.pc_aligned()};
                } else {
                    facts.constant[rd] = before.constant[rm];
                    facts.alias[rd] =
                        before.alias[rm].known ? before.alias[rm] : RegisterFacts::Alias{true, rm, 0};
                    if (rm != rd) {
                        if (before.scaled[rm].valid) facts.scaled[rd] = before.scaled[rm];
                        if (before.table[rm].valid) facts.table[rd] = before.table[rm];
                    }
                }
            } else if (lsl_by_imm && op2.rm < 16) {
                facts.scaled[rd] = {true, op2.shift_amount, before.bound[op2.rm].known,
                                    before.bound[op2.rm].bound, op2.rm};
            }
            break;
        case IrOp::ADD:
            if (rd == 15) break;
            if (!op2.is_reg) {
                if (in.rn == 15) {
                    facts.constant[rd] = {true, w.pc_aligned() + op2.imm};
                } else if (before.known(in.rn)) {
                    facts.constant[rd] = {true, before.constant[in.rn].value + op2.imm};
                }
            } else if (lsl_by_imm && op2.shift_amount > 0) {
                if (is_image_pointer(in.rn)) {
                    facts.table[rd] = {true, before.constant[in.rn].value, 1u << op2.shift_amount,
                                       before.bound[op2.rm].known, before.bound[op2.rm].bound};
                }
            } else if (lsl_by_imm) {
                // Table base plus a scaled index, in either order.
                auto pointer = [&](std::uint8_t base_reg, std::uint8_t index_reg) {
                    if (!is_image_pointer(base_reg) || !before.scaled[index_reg].valid) return false;
                    const RegisterFacts::ScaledIndex& index = before.scaled[index_reg];
                    RegisterFacts::TablePointer tp{true, before.constant[base_reg].value, 1u << index.shift,
                                                   false, 0};
                    if (index.bound_known) {
                        tp.bound_known = true;
                        tp.bound = index.bound;
                    } else if (index.source < 16 && before.bound[index.source].known) {
                        tp.bound_known = true;
                        tp.bound = before.bound[index.source].bound;
                    }
                    facts.table[rd] = tp;
                    return true;
                };
                if (!pointer(in.rn, op2.rm)) pointer(op2.rm, in.rn);
            }
            break;
        case IrOp::SUB:
            if (rd != 15 && !op2.is_reg && in.rn != 15 && before.known(in.rn)) {
                facts.constant[rd] = {true, before.constant[in.rn].value - op2.imm};
            }
            break;
        case IrOp::LDR:
            if (!in.mem_offset_is_reg && !in.mem_writeback && (in.mem_rn == 15 || before.known(in.mem_rn))) {
                const std::uint32_t base =
                    in.mem_rn == 15 ? w.pc_aligned() : before.constant[in.mem_rn].value;
                const std::uint32_t address = in.mem_up ? base + in.mem_imm_offset : base - in.mem_imm_offset;
                if (can_read_at(address & ~3u, 4)) {
                    const std::uint32_t value =
                        std::rotr(read_u32(address & ~3u), static_cast<int>(8 * (address & 3)));
                    if (rd != 15) facts.constant[rd] = {true, value};
                    if (in.mem_rn == 15) harvest_literal(value);
                }
            }
            break;
        case IrOp::STR:
            if (!in.mem_offset_is_reg && !in.mem_writeback && in.mem_rn < 15) {
                const bool known = rd == 15 || before.known(rd);
                if (known) {
                    const std::uint32_t value = rd == 15 ? w.pc_stored() : before.constant[rd].value;
                    const auto imm = static_cast<std::int32_t>(in.mem_imm_offset);
                    std::uint8_t slot_base = 0;
                    std::int32_t slot_offset = 0;
                    before.rebase(in.mem_rn, in.mem_up ? imm : -imm, &slot_base, &slot_offset);
                    facts.store_slot(slot_base, slot_offset, value);
                } else {
                    facts.clear_slots();
                }
            } else {
                facts.clear_slots();
            }
            break;
        case IrOp::STRB:
        case IrOp::STRH:
            facts.clear_slots();
            break;
        case IrOp::STM: {
            const std::uint8_t base = in.blk_rn;
            if (base == 15 || in.blk_list == 0) {
                facts.clear_slots();
                break;
            }
            if (in.blk_writeback && before.alias[base].known) {
                facts.clear_slots();
                break;
            }
            const auto n = static_cast<std::int32_t>(std::popcount(static_cast<unsigned>(in.blk_list)));
            std::int32_t first = 0;  // address of the lowest register, from the base
            if (in.blk_up) {
                first = in.blk_pre ? 4 : 0;
            } else {
                first = in.blk_pre ? -4 * n : -4 * n + 4;
            }
            if (in.blk_writeback) {
                for (RegisterFacts::StackSlot& s : facts.slots) {
                    if (s.valid && s.base == base) s = {};
                }
                // Offsets from the base after the write-back.
                first -= in.blk_up ? 4 * n : -4 * n;
            }
            std::int32_t offset = first;
            for (std::uint8_t r = 0; r < 16; ++r) {
                if ((in.blk_list & (1u << r)) == 0) continue;
                std::uint8_t slot_base = base;
                std::int32_t slot_offset = offset;
                before.rebase(base, offset, &slot_base, &slot_offset);
                if (r == 15) {
                    facts.store_slot(slot_base, slot_offset, w.pc_stored());
                } else if (before.known(r)) {
                    facts.store_slot(slot_base, slot_offset, before.constant[r].value);
                } else {
                    facts.clear_slot(slot_base, slot_offset);
                }
                offset += 4;
            }
            break;
        }
        case IrOp::LDM:
            for (std::uint8_t r = 0; r < 16; ++r) {
                if ((in.blk_list & (1u << r)) != 0) facts.forget(r, false);
            }
            if (in.blk_writeback) facts.forget(in.blk_rn, false);
            break;
        default:
            break;
    }

    // Write-back changes the base; a bound on it still holds for the index.
    if (is_single_transfer(in.op) && in.mem_writeback) facts.forget(in.mem_rn, true);
}

}  // namespace halvex
