// The control-flow walk of one function: a single forward pass from the
// entry to the first unconditional branch, return or indirect branch, with
// a fixed instruction budget. No graph is built; register facts hold only
// along the straight line walked.

#include <bit>
#include <cinttypes>
#include <cstdio>

#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"
#include "translator/finder/finder_switches.h"
#include "translator/finder/function_finder.h"
#include "translator/finder/walk_state.h"

namespace halvex {
namespace {

using armv4t::Cond;
using armv4t::Instr;
using armv4t::IrOp;

// The mode goes into the name because one address can be claimed once per mode: 0x08000100 gives
// tfunc_08000100 in Thumb and afunc_08000100 in ARM.
std::string automatic_name(std::uint32_t pc, CpuMode mode) {
    char text[32];
    std::snprintf(text, sizeof text, "%s_%08X", mode == CpuMode::Thumb ? "tfunc" : "afunc", pc);
    return text;
}

// Relies on the order of IrOp: every operation declared from AND through MVN counts, so a new one
// placed between them is taken for data processing.
bool is_data_processing(IrOp op) {
    return op >= IrOp::AND && op <= IrOp::MVN;
}

// Register operand 2 without a shift (LSL #0): the register's value as is.
bool is_plain_register(const armv4t::Op2& op2) {
    return op2.is_reg && !op2.shift_by_reg && op2.shift_type == armv4t::kShiftLsl && op2.shift_amount == 0;
}

// Base combined with operand 2 for the data-processing operations that can
// compute a code address from a base.
bool combine(IrOp op, std::uint32_t base, std::uint32_t operand, std::uint32_t* out) {
    // MOV and MVN take no base, so the caller evaluates them itself. Whatever has no case here
    // returns false and leaves *out untouched.
    switch (op) {
        case IrOp::AND:
            *out = base & operand;
            return true;
        case IrOp::EOR:
            *out = base ^ operand;
            return true;
        case IrOp::SUB:
            *out = base - operand;
            return true;
        case IrOp::RSB:
            *out = operand - base;
            return true;
        case IrOp::ADD:
            *out = base + operand;
            return true;
        case IrOp::ORR:
            *out = base | operand;
            return true;
        case IrOp::BIC:
            *out = base & ~operand;
            return true;
        default:
            return false;
    }
}

// Whether the instruction can follow the previous one in compiled code. The
// two halves of a Thumb long branch always come as a pair: a first half
// without its second, or a second half that is not preceded by its first,
// is a pattern that data (samples, pictures, tables) shows when it is read
// as Thumb code, not one that a compiler or an assembler programmer writes.
bool plausible_next(CpuMode mode, const Instr& in, IrOp previous_op, const std::uint8_t* bytes,
                    std::uint64_t bytes_left) {
    if (mode != CpuMode::Thumb) return true;
    if (in.op == IrOp::BL_LO) return previous_op == IrOp::BL_HI;
    if (in.op == IrOp::BL_HI) {
        // The bytes start at the first half, so the second is bytes[2] and bytes[3], which must
        // lie in the image. Its top five bits must all be set: 0xF812 passes, while 0x4770 masks
        // to 0x4000 and fails.
        if (bytes_left < 4) return false;
        const std::uint16_t next = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
        return (next & 0xF800) == 0xF800;
    }
    return true;
}

}  // namespace

// Walks from pc and appends one Function, with its same-mode targets inside it and other-mode
// entries queued in walk_seeds. Nothing is recorded when the entry has no place in the image or
// its address and mode are already claimed.
void FunctionFinder::discover_one(std::uint32_t pc, CpuMode mode, const std::string& name,
                                  std::uint32_t source, bool speculative) {
    // A source of 0 means the caller gave none, and it is derived from pc. A given one is used
    // without mapping, once it is known to lie inside the image.
    if (source != 0) {
        if (source < image_base || source - image_base >= image_size) return;
    } else if (!map_addr_to_source(pc, &source)) {
        return;
    }
    const std::uint64_t key = seed_key(pc, mode);
    if (claimed.count(key) != 0) return;

    walk_is_speculative = speculative;
    speculative_collision = false;
    const std::size_t stores_before = watched_stores.size();

    Function f;
    f.start = pc;
    f.source = source;
    f.mode = mode;
    f.name = name.empty() ? automatic_name(pc, mode) : name;
    f.end = pc;
    // The claim stores the index the function will get from push_back at the end, so nothing else
    // may be appended to functions during the walk.
    claimed[key] = functions.size();

    WalkState w;
    w.mode = mode;
    w.size = instruction_size(mode);
    // An earlier walk may have met a compare and branch leading here; its bound on the register
    // holds on entry.
    if (auto it = seed_bounds.find(pc); it != seed_bounds.end() && it->second.reg < 16) {
        w.facts.bound[it->second.reg] = {true, it->second.bound};
    }

    const bool jump_tables_on = jump_table_detection_enabled();
    IrOp previous_op = IrOp::UND;
    std::uint32_t addr = pc;
    std::uint32_t budget = kWalkBudget;
    for (;;) {
        // Fetch through the entry's copy offset.
        const std::int64_t at = static_cast<std::int64_t>(addr) - pc + source;
        // For pc 0x03000000 and source 0x08001000, the instruction at 0x03000008 is fetched from
        // 0x08001008. Signed 64-bit arithmetic keeps the sum from wrapping before it is compared
        // with the image's range.
        if (at > 0xFFFFFFFFll || at < image_base) break;
        const std::uint64_t offset = static_cast<std::uint64_t>(at) - image_base;
        if (offset >= image_size) break;
        if (offset + w.size > image_size) {
            std::fprintf(stderr,
                         "[finder] %s: the image ends inside the instruction at 0x%08X (%" PRIu64
                         " of %u bytes); the function ends before it\n",
                         f.name.c_str(), addr, image_size - offset, w.size);
            break;
        }
        if (addr_in_data_range(addr)) {
            record_collision(addr, pc, f.name, "branch");
            break;
        }
        const std::uint8_t* p = image + offset;
        const Instr in =
            mode == CpuMode::Thumb
                ? armv4t::ThumbDecoder::decode(static_cast<std::uint16_t>(p[0] | p[1] << 8), addr)
                : armv4t::ArmDecoder::decode(
                      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24,
                      addr);
        if (!is_plausible_instruction(in)) {
            ++stats.undefined_stops;
            break;
        }
        if (walk_is_speculative && reject_implausible_guesses &&
            !plausible_next(mode, in, previous_op, p, image_size - offset)) {
            // Data read as code: the guess is dropped like one that met data.
            speculative_collision = true;
            break;
        }
        // Updated only after the plausibility test, which needs the operation of the instruction
        // before this one. The UND it starts with makes a second branch half at the very entry
        // implausible.
        previous_op = in.op;
        // The pc helpers of WalkState compute from this address, so it must be set before any of
        // the steps below use them.
        w.addr = addr;

        // Direct branch and call targets.
        if (in.is_branch && !in.is_indirect && in.target != 0 && in.op != IrOp::BL_HI &&
            in.op != IrOp::BL_LO) {
            add_direct_target(f, in.target);
        }

        // Thumb long branch: the pair gives the target, and the return point
        // after it is an entry.
        w.long_branch_target = 0;
        if (in.op == IrOp::BL_HI && offset + 4 <= image_size) {
            const Instr low =
                armv4t::ThumbDecoder::decode(static_cast<std::uint16_t>(p[2] | p[3] << 8), addr + 2);
            if (low.op == IrOp::BL_LO) {
                // The first half carries the upper part of the destination in target, the second
                // its offset in swi_comment: 0x08001004 and 0x20 give 0x08001024.
                const std::uint32_t target = (in.target + low.swi_comment) & ~1u;
                w.long_branch_target = target;
                if (target != 0 && can_read_at(target, 2)) add_direct_target(f, target);
                // The return point lies past both halves, at addr + 4, although the walk itself
                // goes on to the second half at addr + 2.
                if (can_read_at(addr + 4, 2)) note_target(f, addr + 4, mode);
            }
        }

        // Execution resumes after a software interrupt.
        if (in.op == IrOp::SWI) note_target(f, addr + w.size, mode);

        // Resolved before apply_register_facts, because the jump reads the registers as they were
        // before this instruction.
        if (in.is_indirect) {
            ++stats.indirect_branches;
            f.has_indirect_branch = true;
            resolve_indirect(w, f, in);
        }

        check_jump_table_site(w, f, in);
        if (jump_tables_on && in.op == IrOp::LDR) detect_jump_table_load(w, in);

        // A compare of a register with an immediate bounds it on one side of
        // the branch right after it.
        if (in.op == IrOp::CMP && !in.op2.is_reg && in.rn < 16) {
            w.compare = {true, in.rn, in.op2.imm, addr};
        } else if (w.compare.active) {
            if (in.is_branch && addr == w.compare.addr + w.size) {
                bool have = false;
                std::uint32_t bound = 0;
                // After CMP r0, #5, HI falls through and LS is taken with r0 at most 5. CS and CC
                // split at r0 below 5, so the bound is 4; an immediate of 0 is left out there
                // because subtracting 1 would wrap.
                if (in.cond == Cond::HI || in.cond == Cond::LS) {
                    have = true;
                    bound = w.compare.imm;
                } else if ((in.cond == Cond::CS || in.cond == Cond::CC) && w.compare.imm != 0) {
                    have = true;
                    bound = w.compare.imm - 1;
                }
                if (have && (in.cond == Cond::HI || in.cond == Cond::CS)) {
                    // Falling through: the register is at most the bound.
                    w.facts.bound[w.compare.reg] = {true, bound};
                } else if (have && !in.is_indirect) {
                    // Taken: the register is at most the bound at the target.
                    seed_bounds[in.target] = {w.compare.reg, bound};
                }
            }
            // A compare serves just the next instruction, since anything later may run with other
            // flags or another register value.
            w.compare.active = false;
        }

        apply_register_facts(w, in);

        addr += w.size;
        // The end is exclusive and moves only here: the stops above leave their instruction out of
        // the function, those below include it.
        f.end = addr;
        if (in.is_return || in.is_indirect) {
            // A conditional return or jump may not be taken, so the next instruction is noted as a
            // target instead of being walked here.
            if (in.cond != Cond::AL) note_target(f, addr, mode);
            break;
        }
        if (in.is_branch && in.cond == Cond::AL && !in.is_call) break;
        if (--budget == 0) break;
    }

    // A dropped guess must leave no claim, or the address could not be walked again. The seed
    // lists are emptied whole, so they may hold only this walk's output; watched_stores also holds
    // earlier entries and is cut back to its old length.
    if (speculative_collision) {
        claimed.erase(key);
        walk_seeds.clear();
        literal_seeds.clear();
        table_seeds.clear();
        watched_stores.resize(stores_before);
        speculative_collision = false;
        return;
    }
    f.walk_end = f.end;
    functions.push_back(std::move(f));
}

// Takes the target as it is, in the function's own mode; unlike note_target it neither clears bit
// 0 nor tests that the address can be read.
void FunctionFinder::add_direct_target(Function& function, std::uint32_t target) {
    if (addr_in_data_range(target)) {
        record_collision(target, function.start, function.name, "branch");
        return;
    }
    function.targets.push_back(target);
    ++stats.targets_noted;
}

void FunctionFinder::note_target(Function& function, std::uint32_t target, CpuMode mode) {
    // The mode arrives separately, so bit 0 is dropped to leave a plain address. A null pointer,
    // or a bare 1, ends here.
    target &= ~1u;
    if (target == 0) return;
    if (!can_read_at(target, instruction_size(mode))) return;
    if (addr_in_data_range(target)) {
        record_collision(target, function.start, function.name, "branch");
        return;
    }
    // The targets list carries no mode, so it may hold only addresses in the function's own.
    // Others become seeds, which stay speculative if this walk is.
    if (mode == function.mode) {
        function.targets.push_back(target);
    } else {
        walk_seeds.push_back({target, mode, {}, 0, walk_is_speculative, false});
    }
    ++stats.targets_noted;
}

// Notes where a write to r15 or a BX leads when the register facts or readable memory give the
// value; an unknown value notes nothing.
void FunctionFinder::resolve_indirect(WalkState& w, Function& f, const Instr& in) {
    const RegisterFacts& facts = w.facts;
    if (is_data_processing(in.op) && in.rd == 15) {
        const bool combines = in.op != IrOp::MOV && in.op != IrOp::MVN;
        bool base_known = false;
        std::uint32_t base = 0;
        if (combines) {
            // known() refuses r15, so a pc base is computed here: ADD pc, pc, #4 at 0x1000 in ARM
            // has base 0x1008 and target 0x100C.
            if (in.rn == 15) {
                base_known = true;
                base = w.pc_operand();
            } else if (facts.known(in.rn)) {
                base_known = true;
                base = facts.constant[in.rn].value;
            }
        }
        if (!in.op2.is_reg) {
            const std::uint32_t imm = in.op2.imm;
            std::uint32_t target = 0;
            if (in.op == IrOp::MOV) {
                target = imm;
            } else if (in.op == IrOp::MVN) {
                target = ~imm;
            } else if (!base_known || !combine(in.op, base, imm, &target)) {
                return;
            }
            note_target(f, target, combines && in.rn == 15 ? f.mode : w.mode_of(target));
        } else if (is_plain_register(in.op2) && facts.known(in.op2.rm)) {
            const std::uint32_t value = facts.constant[in.op2.rm].value;
            std::uint32_t target = 0;
            if (in.op == IrOp::MOV) {
                target = value;
            } else if (in.op == IrOp::MVN) {
                target = ~value;
            } else if (!base_known || !combine(in.op, base, value, &target)) {
                return;
            }
            note_target(f, target, f.mode);
        }
        return;
    }
    if (in.op == IrOp::LDR && in.rd == 15) {
        if (in.mem_offset_is_reg) return;
        const std::int32_t delta = in.mem_up ? static_cast<std::int32_t>(in.mem_imm_offset)
                                             : -static_cast<std::int32_t>(in.mem_imm_offset);
        bool base_known = false;
        std::uint32_t base = 0;
        if (in.mem_rn == 15) {
            base_known = true;
            base = w.pc_aligned();
        } else if (facts.known(in.mem_rn)) {
            base_known = true;
            base = facts.constant[in.mem_rn].value;
        }
        // Post-indexed loads read at the unchanged base; the offset counts only when it is applied
        // first.
        const std::uint32_t address = in.mem_pre ? base + static_cast<std::uint32_t>(delta) : base;
        bool have = false;
        std::uint32_t value = 0;
        if (base_known && can_read_at(address & ~3u, 4)) {
            // A misaligned word load reads the aligned word and rotates it: with 0x44332211 at
            // 0x1000, loading from 0x1001 gives 0x11443322.
            value = std::rotr(read_u32(address & ~3u), static_cast<int>(8 * (address & 3)));
            have = true;
        }
        // With no readable address, the value may still be one the walk saw stored, found by base
        // register and offset.
        if (!have && in.mem_rn != 15) {
            std::uint8_t slot_base = 0;
            std::int32_t slot_offset = 0;
            facts.rebase(in.mem_rn, in.mem_pre ? delta : 0, &slot_base, &slot_offset);
            if (const auto* slot = facts.find_slot(slot_base, slot_offset)) {
                value = slot->value;
                have = true;
            }
        }
        if (have) note_target(f, value, w.mode_of(value));
        return;
    }
    if (in.op == IrOp::LDM && in.blk_load && (in.blk_list == 0 || (in.blk_list & 0x8000) != 0) &&
        in.blk_rn < 15) {
        std::int32_t offset = 0;
        if (in.blk_list == 0) {
            // An empty list transfers r15 alone but moves the base by 64.
            offset = in.blk_up ? (in.blk_pre ? 4 : 0) : (in.blk_pre ? -64 : -60);
        } else {
            // r15 is loaded from the highest address, above the other listed registers. POP {r4,
            // r5, pc} has two below it, so its slot is at sp + 8; a descending load has it at base
            // - 4 or at the base itself.
            const auto below =
                static_cast<std::int32_t>(std::popcount(static_cast<unsigned>(in.blk_list & 0x7FFF)));
            offset = in.blk_up ? 4 * below + (in.blk_pre ? 4 : 0) : (in.blk_pre ? -4 : 0);
        }
        std::uint8_t slot_base = 0;
        std::int32_t slot_offset = 0;
        facts.rebase(in.blk_rn, offset, &slot_base, &slot_offset);
        if (const auto* slot = facts.find_slot(slot_base, slot_offset)) note_target(f, slot->value, f.mode);
        return;
    }
    if (in.op == IrOp::BX) {
        if (in.rm == 15) {
            if (f.mode == CpuMode::Thumb) {
                // The pc reads word-aligned with bit 0 clear, so BX pc at 0x1002 enters ARM code
                // at 0x1004.
                note_target(f, (w.addr + 4) & ~3u, CpuMode::Arm);
            } else {
                note_target(f, w.addr + 8, w.mode_of(w.addr));
            }
        } else if (facts.known(in.rm)) {
            const std::uint32_t value = facts.constant[in.rm].value;
            note_target(f, value, w.mode_of(value));
        }
        // A call made by setting LR and branching returns to LR's value.
        if (in.rm != 14 && facts.known(14)) {
            const std::uint32_t value = facts.constant[14].value;
            note_target(f, value, w.mode_of(value));
        }
    }
}

}  // namespace halvex
