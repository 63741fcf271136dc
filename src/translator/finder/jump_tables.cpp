// Switch statements: a table of 4-byte code addresses indexed by the switch
// value, loaded into a register and jumped through. The walk spots the load
// and the jump; the recovery reads the entries, decides whether the table is
// real, marks it as data and queues every case.

#include <cinttypes>
#include <cstdio>

#include "armv4t/instr_class.h"
#include "armv4t/thumb_decoder.h"
#include "translator/finder/finder_switches.h"
#include "translator/finder/function_finder.h"
#include "translator/finder/walk_state.h"

namespace halvex {
namespace {

using armv4t::Instr;
using armv4t::IrOp;

// Caps the scan of a table whose length is unknown; such a scan normally ends earlier, at the
// first entry that fails a test.
constexpr std::uint32_t kUnboundedEntries = 1024;

}  // namespace

// Records a load that may feed a switch in w.load, where check_jump_table_site looks for the jump.
// An early return leaves an earlier recorded load as it was.
void FunctionFinder::detect_jump_table_load(WalkState& w, const Instr& in) {
    const RegisterFacts& facts = w.facts;
    std::uint32_t base = 0;
    std::uint32_t count = 0;
    if (in.mem_offset_is_reg) {
        // LDR Rd, [Rbase, Rindex, LSL #2] with a table address in Rbase.
        if (in.mem_shift_type != armv4t::kShiftLsl || in.mem_shift_amount != 2) return;
        if (!facts.known(in.mem_rn)) return;
        const std::uint32_t value = facts.constant[in.mem_rn].value;
        // The base must lie in the image itself; a run-time address inside a code copy does not
        // pass.
        if (value < image_base || value - image_base >= image_size) return;
        base = value;
        // A bound is the highest index, so a bound of 5 means 6 entries. A count of 0 stands for
        // an unknown length.
        if (in.mem_rm < 16 && facts.bound[in.mem_rm].known) count = facts.bound[in.mem_rm].bound + 1;
    } else {
        // LDR Rd, [Rptr, #imm] with Rptr = table + index * 4.
        if (in.mem_rn >= 16) return;
        const RegisterFacts::TablePointer& tp = facts.table[in.mem_rn];
        if (!tp.valid || tp.stride != 4) return;
        base = tp.base;
        // A post-indexed load reads at the unchanged pointer, so the immediate moves the base for
        // pre-indexing alone: base 0x08001000 with #8 up starts at 0x08001008.
        if (in.mem_pre) base = in.mem_up ? base + in.mem_imm_offset : base - in.mem_imm_offset;
        if (tp.bound_known) count = tp.bound + 1;
    }
    w.load = {true, in.rd, base, 4, count};
}

// The recorded load stays active across instructions until a jump uses its register or another
// instruction names that register as its destination.
void FunctionFinder::check_jump_table_site(WalkState& w, const Function& f, const Instr& in) {
    if (!w.load.active) return;
    const std::uint8_t reg = w.load.reg;
    // A BX through the loaded register, possibly in a veneer that a call
    // reaches.
    auto is_bx_veneer = [&](std::uint32_t target) {
        if (!can_read_at(target, 2)) return false;
        const Instr veneer = armv4t::ThumbDecoder::decode(read_u16(target), target);
        return veneer.op == IrOp::BX && veneer.rm == reg;
    };
    bool site = false;
    bool bx_site = false;
    if (in.op == IrOp::BX && in.rm == reg) {
        // The BX flag matters later: it makes bit 0 of each entry choose the instruction set.
        site = bx_site = true;
    } else if (armv4t::is_data_processing(in.op) && in.rd == 15 && in.op2.is_reg && in.op2.rm == reg &&
               !in.op2.shift_by_reg && in.op2.shift_type == armv4t::kShiftLsl && in.op2.shift_amount == 0) {
        // An unshifted register moved into the pc stays in the current instruction set, so bx_site
        // remains false.
        site = true;
    } else if (in.is_call && in.op != IrOp::BL_HI && in.op != IrOp::BL_LO && is_bx_veneer(in.target)) {
        site = bx_site = true;
    } else if (in.op == IrOp::BL_HI && w.long_branch_target != 0 && is_bx_veneer(w.long_branch_target)) {
        // A long branch comes in two halves, and its target is taken from the walk state, not from
        // in.target.
        site = bx_site = true;
    }
    if (site) {
        ++stats.jump_tables_tried;
        recover_jump_table(f.mode, w.load.base, w.load.entry_size, w.addr, bx_site, w.load.count);
        w.load.active = false;
    } else if (in.rd == reg) {
        w.load.active = false;
    }
}

void FunctionFinder::recover_jump_table(CpuMode mode, std::uint32_t table_base, std::uint32_t entry_size,
                                        std::uint32_t site_pc, bool bx_site, std::uint32_t count) {
    if (entry_size != 4) return;
    // The base is remembered before the verdict, so a rejected table is not tried again from
    // another site, even one that knows a bound.
    if (!jump_table_bases.insert(table_base).second) return;

    struct Case {
        std::uint32_t target;
        CpuMode mode;
    };
    std::vector<Case> cases;
    bool overlap = false;
    const std::uint32_t limit = count != 0 ? count : kUnboundedEntries;
    // Each pass either adds one case or leaves the loop, so i equals cases.size() at the top and
    // the cases stay in table order.
    for (std::uint32_t i = 0; cases.size() < limit; ++i) {
        const std::uint32_t entry = table_base + 4 * i;
        std::uint64_t at = entry;
        for (const CodeCopy& copy : code_copies) {
            if (copy.dest <= entry && entry - copy.dest < copy.length) {
                // An entry in a copied range is checked where its bytes lie in the image. The sum
                // is made in 64 bits so that it cannot wrap.
                at = static_cast<std::uint64_t>(copy.src) + (entry - copy.dest);
                break;
            }
        }
        std::uint64_t offset = 0;
        if (!image_offset(at, 4, &offset)) break;
        if (addr_in_data_range(entry)) {
            // Data at entry 0 means the table itself collides with a known range. Data met later
            // merely ends the scan, as when one table directly follows another.
            overlap = i == 0;
            break;
        }
        const std::uint32_t value = read_u32(entry);
        CpuMode case_mode = mode;
        std::uint32_t target = 0;
        if (bx_site) {
            // 0x08000101 is Thumb code at 0x08000100. 0x08000102 would be ARM code off a word
            // boundary, so it ends the table.
            case_mode = (value & 1) != 0 ? CpuMode::Thumb : CpuMode::Arm;
            target = value & ~1u;
            if (case_mode == CpuMode::Arm && (target & 2) != 0) break;
        } else {
            target = mode == CpuMode::Thumb ? value & ~1u : value & ~3u;
        }
        if (target == 0) break;
        std::uint32_t mapped = 0;
        if (target < image_base || target - image_base >= image_size || addr_in_data_range(target) ||
            !map_addr_to_source(target, &mapped)) {
            break;
        }
        // With a bound the index is known to stay in the table, so one clean
        // instruction is enough; without one, six.
        if (!decodes_cleanly(target, case_mode, count != 0 ? 1 : 6)) break;
        cases.push_back({target, case_mode});
    }

    // A known length must be matched in full: 5 good entries out of 6 reject the table. Without a
    // bound, two good entries are the least that counts as a table.
    const bool accepted = count != 0 ? cases.size() == count : cases.size() >= 2;
    if (jt_report_enabled()) {
        std::fprintf(stderr, "[jt] base=0x%08X site=0x%08X %-6s bound=%-4s want=%u got=%zu -> %s\n",
                     table_base, site_pc, bx_site ? "BX" : "MOVpc", count != 0 ? "yes" : "no", count,
                     cases.size(), accepted ? "EMIT" : (overlap ? "overlap" : "reject"));
    }
    if (!accepted) {
        ++(overlap ? stats.jump_tables_overlapping
                   : (count != 0 ? stats.jump_tables_mismatched : stats.jump_tables_unbounded));
        return;
    }
    const auto n = static_cast<std::uint32_t>(cases.size());
    // Only accepted entries are marked. Six entries at 0x08001000 cover up to 0x08001018, and
    // later scans and target checks then see that range as data.
    data_ranges.push_back({table_base, table_base + 4 * n, "auto jump_table"});
    for (std::uint32_t i = 0; i < n; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "autojt_%08X_%02u", table_base, i);
        // These seeds are not speculative. run() moves them to its worklist once the walk that
        // found the jump has added a function.
        walk_seeds.push_back({cases[i].target, cases[i].mode, name, 0, false, false});
        ++stats.jump_table_seeds;
    }
    jump_tables.push_back({table_base, 4, n, site_pc, static_cast<std::uint8_t>(mode),
                           static_cast<std::uint8_t>(bx_site ? 1 : 0),
                           static_cast<std::uint8_t>(count != 0 ? 1 : 0)});
    ++stats.jump_tables_accepted;
}

}  // namespace halvex
