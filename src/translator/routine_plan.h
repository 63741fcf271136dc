#pragma once
// Which routines the translator emits for one guest program, and where each
// starts and ends.
//
// Game family (the cartridge): every entry is a routine of its own: the
// known functions, the program's entry, every direct branch target and
// every point where execution resumes after a call, a software interrupt or
// a yield (the instruction after a BL, a SWI or a call through a register).
// A routine runs from its entry to its first unconditional transfer; the
// code after that is reached only through entries of its own.
//
// BIOS family: one routine per function, the whole function. Further
// entries into a function (functions inside it, forward branch targets,
// resume points) become alias routines "<parent>__alias_<PC>" that pass
// their address to the parent's resume switch.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "armv4t/instr.h"
#include "translator/code_source.h"

namespace halvex {

enum class RoutineFamily { Game, Bios };

// (guest address << 1) | thumb: names one entry in one instruction set.
inline std::uint64_t routine_key(std::uint32_t pc, bool thumb) {
    return (std::uint64_t{pc} << 1) | (thumb ? 1u : 0u);
}

// routine_key -> the C name of the routine entered there.
using RoutineNames = std::unordered_map<std::uint64_t, std::string>;

struct PlannedRoutine {
    std::string name;
    std::string symbol;  // the guest symbol at the entry, for a comment; may be empty
    std::uint32_t entry = 0;
    bool thumb = false;
    std::uint32_t end = 0;  // just past the last instruction
    std::vector<armv4t::Instr> instrs;
    std::vector<std::uint32_t> resume_pcs;  // further entries (BIOS family), ascending
    bool falls_through = false;             // the last instruction can continue to `end`
    // Work-RAM code only. Where programs put other code at the same address
    // at different times, each version is a routine of its own; the guard of
    // one that finds the memory holding other bytes hands over to the next
    // version's routine (empty: to the interpreter bridge).
    std::string guard_fallback;
    // The names the routine's direct transfers resolve with: -1 the plan's
    // own, else an index into RoutinePlan::version_names (a version's code
    // calls its own routines).
    int names_index = -1;
};

// An entry inside a BIOS-family routine: a routine of its own that resumes
// its parent at `pc`.
struct RoutineAlias {
    std::string name;
    std::uint32_t pc = 0;
    bool thumb = false;
    std::string parent;
};

// One row of a dispatch table.
struct DispatchRow {
    std::uint32_t pc = 0;
    bool thumb = false;
    std::string name;
};

struct CodeSymbol {
    std::uint32_t address = 0;
    std::string name;
};

struct RoutinePlan {
    std::vector<PlannedRoutine> routines;
    std::vector<RoutineAlias> aliases;
    std::vector<DispatchRow> table;   // sorted by pc, ARM before Thumb
    std::vector<CodeSymbol> symbols;  // the known functions, sorted by address
    RoutineNames names;               // every routine and alias by its entry
    // The names of other versions of work-RAM code (PlannedRoutine::
    // names_index).
    std::vector<RoutineNames> version_names;

    // The names routine `r` of this plan resolves its transfers with.
    const RoutineNames& names_of(const PlannedRoutine& r) const {
        return r.names_index < 0 ? names : version_names[static_cast<std::size_t>(r.names_index)];
    }
};

RoutinePlan plan_routines(const CodeSource& source, RoutineFamily family);

// Puts `prefix` before the C name of every routine and alias of the plan
// (and in its table and name map), so two translations can be linked into
// one program.
void prefix_routine_names(RoutinePlan& plan, const std::string& prefix);

// True when the instruction, whenever it executes, leaves its routine: an
// unconditional branch, exchange, software interrupt, write of R15 or an
// undefined instruction.
bool leaves_routine(const armv4t::Instr& in);

}  // namespace halvex
