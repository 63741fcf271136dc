#pragma once
// Which routines the translation step emits for one guest program, and
// where each starts and ends.
//
// Game family (the cartridge): every entry is a routine of its own: the
// function symbols, the program's entry, every direct branch target and
// every point where execution resumes after a call, a software interrupt or
// a yield (the instruction after a BL, a SWI or a call through a register).
// A routine runs from its entry to its first unconditional transfer; the
// code after that is reached only through entries of its own.
//
// BIOS family: one routine per function symbol, the whole function. Further
// entries into a function (function symbols inside it, forward branch
// targets, resume points) become stub routines "<parent>__alias_<PC>" that
// pass their address to the parent's resume switch.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "armv4t/instr.h"
#include "translate_elf/guest_program.h"

namespace halvex::tools {

enum class Family { Game, Bios };

struct PlannedRoutine {
    std::string name;
    std::string symbol;  // the guest symbol at the entry, for a comment; may be empty
    std::uint32_t entry = 0;
    bool thumb = false;
    std::uint32_t end = 0;  // just past the last instruction
    std::vector<armv4t::Instr> instrs;
    std::vector<std::uint32_t> resume_pcs;  // further entries (BIOS family), ascending
    bool falls_through = false;             // the last instruction can continue to `end`
};

struct AliasStub {
    std::string name;
    std::uint32_t pc = 0;
    bool thumb = false;
    std::string parent;
};

struct TableEntry {
    std::uint32_t pc = 0;
    bool thumb = false;
    std::string name;
};

struct CodeSymbol {
    std::uint32_t address = 0;
    std::string name;
};

struct Plan {
    std::vector<PlannedRoutine> routines;
    std::vector<AliasStub> aliases;
    std::vector<TableEntry> table;    // sorted by pc, ARM before Thumb
    std::vector<CodeSymbol> symbols;  // function symbols, sorted by address
    // (pc << 1) | thumb -> the routine or stub entered there.
    std::unordered_map<std::uint64_t, std::string> names;
};

Plan plan_routines(const GuestProgram& program, Family family);

// True when the instruction, whenever it executes, leaves its routine: an
// unconditional branch, exchange, software interrupt, write of R15 or an
// undefined instruction.
bool leaves_routine(const armv4t::Instr& in);

}  // namespace halvex::tools
