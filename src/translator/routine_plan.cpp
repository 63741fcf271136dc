/*
 * Splits a guest program into the routines to be translated and gives each a unique C name. A
 * sweep over the code runs gathers branch targets and resume points, which then serve as candidate
 * entries along with the known functions and the program's own entry. For the Game family each
 * entry becomes a short routine that stops where control leaves or the next resume point begins;
 * otherwise whole functions are kept, and further entries into them become resume points with
 * alias routines. The dispatch table and the name map are copied from the finished names, so a
 * prefix may only be added to a complete plan, before any text is emitted from it.
 */
#include "translator/routine_plan.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace halvex {

namespace {

using armv4t::Cond;
using armv4t::Instr;
using armv4t::IrOp;

using Key = std::uint64_t;  // routine_key

// Relies on AND to MVN standing together in IrOp. The range takes in the compares, which write no
// register, so a test for a write of R15 has to rule them out with is_compare.
bool is_alu_op(IrOp op) {
    return op >= IrOp::AND && op <= IrOp::MVN;
}
bool is_compare(IrOp op) {
    return op == IrOp::TST || op == IrOp::TEQ || op == IrOp::CMP || op == IrOp::CMN;
}
// Single-register loads only, where rd == 15 means a jump. LDM names its registers in a list and
// SWP also stores, so callers test those on their own.
bool is_load(IrOp op) {
    return op == IrOp::LDR || op == IrOp::LDRB || op == IrOp::LDRH || op == IrOp::LDRSB || op == IrOp::LDRSH;
}
bool is_store(IrOp op) {
    return op == IrOp::STR || op == IrOp::STRB || op == IrOp::STRH;
}

// A reference from one instruction to guest code.
struct Reference {
    std::uint32_t from = 0;
    std::uint32_t target = 0;
    // The set of the target, which differs from that of the instruction at `from` when BX PC
    // leaves Thumb code.
    bool thumb = false;
    bool resume = false;  // a resume point after a call, not a branch target
};

// Every direct branch target and resume point of the program's code.
std::vector<Reference> collect_references(const CodeSource& program) {
    std::vector<Reference> refs;
    for (const CodeRun& run : program.code_runs()) {
        const bool thumb = run.thumb;
        const std::uint32_t step = thumb ? 2 : 4;
        // A tail shorter than one instruction is left out: an ARM run of 6 bytes gives one
        // instruction.
        for (std::uint32_t pc = run.start; pc + step <= run.end; pc += step) {
            const auto decoded = program.decode(pc, thumb);
            if (!decoded) continue;
            const Instr& in = *decoded;
            const std::uint32_t next = pc + step;
            switch (in.op) {
                case IrOp::B:
                case IrOp::BL:
                    refs.push_back({pc, in.target, thumb, false});
                    if (in.link) refs.push_back({pc, next, thumb, true});
                    break;
                // A Thumb BL is two halfwords, each with a part of the target: 0x08001004 from the
                // first and 0x20 from the second give 0x08001024. A first half with no second half
                // after it adds nothing. The resume point is added when the sweep reaches the
                // second half, since only the address after that one is where the call returns.
                case IrOp::BL_HI:
                    if (const auto lo = program.decode(next, thumb); lo && lo->op == IrOp::BL_LO) {
                        refs.push_back({pc, (in.target + lo->swi_comment) & ~1u, true, false});
                    }
                    break;
                case IrOp::BL_LO:
                case IrOp::SWI:
                    refs.push_back({pc, next, thumb, true});
                    break;
                case IrOp::BX:
                    // R15 reads two instructions ahead and has bit 0 clear, so the target is ARM
                    // code in either case. Thumb at 0x08000102 gives 0x08000106, aligned down to
                    // 0x08000104; ARM at 0x08000100 gives 0x08000108.
                    if (in.rm == 15) {
                        // BX PC: the ARM code right after (aligned).
                        refs.push_back({pc, (pc + (thumb ? 4u : 8u)) & ~3u, false, false});
                    } else if (in.rm != 14) {
                        // BX LR is a return and has nothing to come back to. Through another
                        // register it may be a call with LR set beforehand, so the next address is
                        // kept as a possible return point.
                        refs.push_back({pc, next, thumb, true});
                    }
                    break;
                default:
                    // Other writes of R15 through a register (MOV pc, Rn;
                    // LDR pc, [...]) are calls when LR was set before them.
                    if (((is_alu_op(in.op) && !is_compare(in.op)) || is_load(in.op)) && in.rd == 15) {
                        refs.push_back({pc, next, thumb, true});
                    }
                    break;
            }
        }
    }
    return refs;
}

std::string hex8(std::uint32_t v) {
    char s[9];
    std::snprintf(s, sizeof s, "%08X", v);
    return s;
}

std::string c_identifier(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        out += ok ? c : '_';
    }
    // A C name can't be empty or begin with a digit: "3d.draw" becomes "s_3d_draw". Different
    // guest names can turn into the same text here, so uniqueness has to be tested on the result.
    if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out = "s_" + out;
    return out;
}

// The address a PC-relative literal load reads, when the instruction is one.
bool literal_address(const Instr& in, std::uint32_t* addr) {
    // The base is R15 as the instruction reads it, aligned down to a word in Thumb. A Thumb load
    // at 0x08000102 with offset 8 reads 0x08000104 + 8 = 0x0800010C. *addr is written only when
    // the result is true.
    if (!is_load(in.op) || in.mem_rn != 15 || in.mem_offset_is_reg || !in.mem_pre) return false;
    const std::uint32_t base = in.thumb ? ((in.pc + 4) & ~3u) : in.pc + 8;
    *addr = in.mem_up ? base + in.mem_imm_offset : base - in.mem_imm_offset;
    return true;
}

bool is_io_or_video(std::uint32_t v) {
    return v >= 0x04000000u && v < 0x08000000u;
}

// The translator's classification of a game routine by its content.
std::string game_routine_name(const CodeSource& program, const PlannedRoutine& r) {
    bool loads = false, stores = false, swi = false, hardware = false;
    for (const Instr& in : r.instrs) {
        if (in.op == IrOp::SWI) swi = true;
        if (is_load(in.op) || (in.op == IrOp::LDM && in.blk_load) || in.op == IrOp::SWP ||
            in.op == IrOp::SWPB)
            loads = true;
        if (is_store(in.op) || (in.op == IrOp::LDM && !in.blk_load) || in.op == IrOp::STM ||
            in.op == IrOp::SWP || in.op == IrOp::SWPB)
            stores = true;
        std::uint32_t lit = 0;
        if (literal_address(in, &lit)) {
            // What counts is the word stored in the literal pool, since that is the pointer the
            // routine will use, not the pool's own address.
            if (const auto word = program.read32(lit & ~3u); word && is_io_or_video(*word)) hardware = true;
        }
        if ((in.op == IrOp::MOV || in.op == IrOp::MVN) && !in.op2.is_reg) {
            // MVN loads the complement of its immediate, so 0xF8000000 stands for 0x07FFFFFF,
            // which is in the range.
            const std::uint32_t v = in.op == IrOp::MOV ? in.op2.imm : ~in.op2.imm;
            if (is_io_or_video(v)) hardware = true;
        }
    }
    // The first match decides, so a routine with both a software interrupt and a hardware address
    // is named for the interrupt. The boot, interrupt and hardware names leave out the instruction
    // set; ARM and Thumb routines at one address can therefore ask for the same name, which
    // NameBook then tells apart.
    const std::string at = "_at_" + hex8(r.entry);
    const std::string set = r.thumb ? "_thumb" : "_arm";
    if (r.entry == program.entry()) return "gf_boot_vectors" + at;
    if (swi) return "gf_software_interrupts" + at;
    if (hardware) return "gf_hardware_and_video_access" + at;
    if (loads && stores) return "gf_memory_transfer" + set + at;
    if (loads) return "gf_memory_reads" + set + at;
    if (stores) return "gf_memory_writes" + set + at;
    return "gf_indirect_control_flow" + set + at;
}

// Instructions from `entry` in one instruction set up to `limit`; with
// `stop_at_transfer`, up to and including the first that leaves.
void fill_instructions(const CodeSource& program, PlannedRoutine& r, std::uint32_t limit,
                       bool stop_at_transfer, bool skip_data) {
    const std::uint32_t step = r.thumb ? 2 : 4;
    std::uint32_t pc = r.entry;
    r.end = r.entry;
    while (pc + step <= limit) {
        const auto in = program.decode(pc, r.thumb);
        if (!in) {
            if (!skip_data) break;
            // Undecodable units inside a function are stepped over so that the code behind them is
            // still found. r.end moves only with a decoded instruction, so data at the tail stays
            // outside the routine.
            pc += step;
            continue;
        }
        r.instrs.push_back(*in);
        pc += step;
        r.end = pc;
        if (stop_at_transfer && leaves_routine(*in)) break;
    }
    // A last instruction such as BEQ may also not be taken; the emitter then needs this flag to
    // add the transfer to r.end.
    r.falls_through = r.instrs.empty() || !leaves_routine(r.instrs.back());
}

// Unique C names: a second routine with the same name gets its address.
class NameBook {
public:
    // The name is cleaned before the lookup, because the C text is what must not repeat. The first
    // caller keeps the plain name, so the order of calls matters: a second "main", Thumb at
    // 0x08000100, becomes "main_08000100_t".
    std::string take(std::string name, std::uint32_t pc, bool thumb) {
        name = c_identifier(name);
        if (used_.count(name)) {
            name += '_';
            name += hex8(pc);
            name += thumb ? "_t" : "_a";
        }
        used_.insert(name);
        return name;
    }

private:
    std::set<std::string> used_;
};

}  // namespace

// True when control can't go on to the next instruction. A conditional transfer may not be taken
// and a BL comes back, so neither counts.
bool leaves_routine(const Instr& in) {
    if (in.is_undefined) return in.cond == Cond::AL;
    if (in.cond != Cond::AL) return false;
    switch (in.op) {
        case IrOp::B:
        case IrOp::BX:
        case IrOp::SWI:
            return true;
        case IrOp::LDM:
            // Bit 15 of the list is R15: a pop of R4 and PC has the list 0x8010 and leaves, while
            // 0x0010 doesn't.
            return in.blk_load && (in.blk_list & 0x8000u) != 0;
        default:
            return ((is_alu_op(in.op) && !is_compare(in.op)) || is_load(in.op)) && in.rd == 15;
    }
}

RoutinePlan plan_routines(const CodeSource& program, RoutineFamily family) {
    RoutinePlan plan;
    NameBook book;
    const auto& functions = program.functions();
    for (const GuestFunction& f : functions) plan.symbols.push_back({f.start, f.name});

    const std::vector<Reference> refs = collect_references(program);

    if (family == RoutineFamily::Game) {
        // The key holds the address above the Thumb bit, so the map yields the routines by
        // ascending address, with ARM before Thumb at the same one. That fixes the order in which
        // names are handed out.
        std::map<Key, std::string> entries;  // key -> guest symbol name
        auto add = [&](std::uint32_t pc, bool thumb, const std::string& symbol) {
            if (!program.is_code(pc, thumb)) return;
            auto [it, inserted] = entries.emplace(routine_key(pc, thumb), symbol);
            // An entry may be reached many times; the first symbol that isn't empty stays.
            // Functions are added first, so their names win over looked-up ones.
            if (!inserted && it->second.empty()) it->second = symbol;
        };
        for (const GuestFunction& f : functions) add(f.start, f.thumb, f.name);
        // Bit 0 of the entry address selects Thumb and is not part of the address.
        add(program.entry() & ~1u, (program.entry() & 1u) != 0, program.symbol_at(program.entry() & ~1u));
        for (const Reference& r : refs) add(r.target, r.thumb, program.symbol_at(r.target));

        // A routine also ends at the next resume point: the code after a
        // call is a routine of its own, which the caller's routine enters
        // by name when the call comes back (keeps code from being repeated
        // once per call of a long function).
        std::set<std::uint32_t> resume_points[2];  // ARM, Thumb
        for (const Reference& r : refs) {
            if (r.resume) resume_points[r.thumb ? 1 : 0].insert(r.target);
        }
        for (const auto& [k, symbol] : entries) {
            PlannedRoutine r;
            r.entry = static_cast<std::uint32_t>(k >> 1);
            r.thumb = (k & 1) != 0;
            r.symbol = symbol;
            std::uint32_t limit = program.code_run_end(r.entry);
            if (const GuestFunction* f = program.function_containing(r.entry, r.thumb))
                limit = std::min(limit, f->end);
            const std::set<std::uint32_t>& resumes = resume_points[r.thumb ? 1 : 0];
            // upper_bound skips a resume point equal to the entry, which would otherwise cut the
            // routine to nothing. With points at 0x08000100 and 0x08000110, the routine entered at
            // the first ends at the second.
            if (const auto next = resumes.upper_bound(r.entry); next != resumes.end())
                limit = std::min(limit, *next);
            fill_instructions(program, r, limit, true, false);
            plan.routines.push_back(std::move(r));
        }
        for (PlannedRoutine& r : plan.routines)
            r.name = book.take(game_routine_name(program, r), r.entry, r.thumb);
    } else {
        // Parents: functions not nested in another function of the same set.
        std::vector<const GuestFunction*> parents;
        for (const GuestFunction& f : functions) {
            const bool nested = std::any_of(functions.begin(), functions.end(), [&](const GuestFunction& g) {
                return &g != &f && g.thumb == f.thumb && g.start < f.start && f.start < g.end;
            });
            if (!nested) parents.push_back(&f);
        }
        auto parent_of = [&](std::uint32_t pc, bool thumb) -> const GuestFunction* {
            for (const GuestFunction* p : parents) {
                if (p->thumb == thumb && p->start <= pc && pc < p->end) return p;
            }
            return nullptr;
        };
        std::map<Key, std::set<std::uint32_t>> secondary;  // parent key -> further entries
        std::map<Key, std::string> loose;                  // entries outside every function
        // Sorts an entry into one of three cases: outside every parent it becomes a loose routine,
        // at a parent's start it is that routine's normal entry, and elsewhere inside a parent it
        // needs a resume point. Backward branches within the parent are left out because the code
        // generator turns them into a goto.
        auto add = [&](std::uint32_t pc, bool thumb, bool from_inside_backward) {
            if (!program.is_code(pc, thumb)) return;
            const GuestFunction* p = parent_of(pc, thumb);
            if (!p) {
                loose.emplace(routine_key(pc, thumb), program.symbol_at(pc));
                return;
            }
            if (pc == p->start || from_inside_backward) return;
            secondary[routine_key(p->start, p->thumb)].insert(pc);
        };
        for (const GuestFunction& f : functions) add(f.start, f.thumb, false);
        add(program.entry() & ~1u, (program.entry() & 1u) != 0, false);
        for (const Reference& r : refs) {
            const GuestFunction* p = parent_of(r.target, r.thumb);
            // Both ends must lie in the same parent. A branch from 0x08000120 back to 0x08000100
            // adds no entry by itself, but a reference to that address from another function, or
            // as a resume point, still does.
            const bool backward_inside =
                !r.resume && p && p == parent_of(r.from, r.thumb) && r.target < r.from;
            add(r.target, r.thumb, backward_inside);
        }

        for (const GuestFunction* p : parents) {
            PlannedRoutine r;
            r.entry = p->start;
            r.thumb = p->thumb;
            r.symbol = p->name;
            // Doesn't stop at a transfer: code after an early return belongs to the same C
            // function, where branches and resume points may reach it.
            fill_instructions(program, r, p->end, false, true);
            const auto it = secondary.find(routine_key(p->start, p->thumb));
            // The set gives the resume points in ascending order and without duplicates, so the
            // resume switch gets no repeated case.
            if (it != secondary.end()) r.resume_pcs.assign(it->second.begin(), it->second.end());
            plan.routines.push_back(std::move(r));
        }
        for (const auto& [k, symbol] : loose) {
            PlannedRoutine r;
            r.entry = static_cast<std::uint32_t>(k >> 1);
            r.thumb = (k & 1) != 0;
            r.symbol = symbol;
            // Runs to the first undecodable unit or the end of the code run, not to the next loose
            // entry, so two loose routines in one run can hold the same instructions.
            fill_instructions(program, r, program.code_run_end(r.entry), false, false);
            plan.routines.push_back(std::move(r));
        }
        for (PlannedRoutine& r : plan.routines) {
            const std::string base =
                !r.symbol.empty() ? r.symbol : std::string(r.thumb ? "tfunc_" : "afunc_") + hex8(r.entry);
            r.name = book.take(base, r.entry, r.thumb);
            for (const std::uint32_t pc : r.resume_pcs) {
                // The alias calls its parent by name, so r.name must be final by now. Alias names
                // come from the same book, as they share one C namespace with the routines.
                plan.aliases.push_back(
                    {book.take(r.name + "__alias_" + hex8(pc), pc, r.thumb), pc, r.thumb, r.name});
            }
        }
    }

    // Aliases get rows like routines, so a jump into the middle of a function can be dispatched by
    // address too.
    for (const PlannedRoutine& r : plan.routines) plan.table.push_back({r.entry, r.thumb, r.name});
    for (const RoutineAlias& a : plan.aliases) plan.table.push_back({a.pc, a.thumb, a.name});
    std::sort(plan.table.begin(), plan.table.end(), [](const DispatchRow& a, const DispatchRow& b) {
        return a.pc != b.pc ? a.pc < b.pc : a.thumb < b.thumb;
    });
    for (const DispatchRow& e : plan.table) plan.names.emplace(routine_key(e.pc, e.thumb), e.name);
    return plan;
}

// Names are held as separate copies in the routines, aliases, table and maps. All have to change
// together, or emitted calls would name routines that aren't defined. A second call would add the
// prefix again. The guest names in plan.symbols stay as they are.
void prefix_routine_names(RoutinePlan& plan, const std::string& prefix) {
    if (prefix.empty()) return;
    for (PlannedRoutine& r : plan.routines) {
        r.name = prefix + r.name;
        // An empty fallback must stay empty: the emitter takes it as the sign to report changed
        // code rather than to call another routine.
        if (!r.guard_fallback.empty()) r.guard_fallback = prefix + r.guard_fallback;
    }
    for (RoutineNames& names : plan.version_names) {
        for (auto& [key, name] : names) name = prefix + name;
    }
    for (RoutineAlias& a : plan.aliases) {
        a.name = prefix + a.name;
        a.parent = prefix + a.parent;
    }
    for (DispatchRow& row : plan.table) row.name = prefix + row.name;
    for (auto& [key, name] : plan.names) name = prefix + name;
}

}  // namespace halvex
