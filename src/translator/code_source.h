#pragma once
// Where the translator reads guest code: the program's bytes at their guest
// addresses, which instruction set (or data) each address holds, the guest
// functions known with their extents, and the names of addresses. The
// routine planner and the emitters see guest code only through this
// interface; an ELF file with its symbols is one source, a ROM image with
// the function finder's results another.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "armv4t/instr.h"

namespace halvex {

struct GuestFunction {
    std::string name;
    std::uint32_t start = 0;  // bit 0 clear
    std::uint32_t end = 0;    // just past the last byte
    bool thumb = false;
};

// A stretch of code in one instruction set.
struct CodeRun {
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // just past the last byte
    bool thumb = false;
};

class CodeSource {
public:
    virtual ~CodeSource() = default;

    // The program's entry point; bit 0 set for a Thumb entry.
    virtual std::uint32_t entry() const = 0;
    // The known functions sorted by start address, one per address and
    // instruction set.
    virtual const std::vector<GuestFunction>& functions() const = 0;
    // Every run of code, ascending.
    virtual std::vector<CodeRun> code_runs() const = 0;
    // The end of the run of code that holds addr; addr itself when none does.
    virtual std::uint32_t code_run_end(std::uint32_t addr) const = 0;
    // True when the whole (aligned) instruction at addr lies in code of that
    // instruction set.
    virtual bool is_code(std::uint32_t addr, bool thumb) const = 0;
    // The program's bytes (code or data, such as literal pools) at an
    // aligned address, when the program has bytes there.
    virtual std::optional<std::uint16_t> read16(std::uint32_t addr) const = 0;
    virtual std::optional<std::uint32_t> read32(std::uint32_t addr) const = 0;
    // The name of the symbol at exactly addr, or empty.
    virtual std::string symbol_at(std::uint32_t addr) const = 0;

    // The decoded instruction at addr, or nothing when addr is not code of
    // that instruction set.
    std::optional<armv4t::Instr> decode(std::uint32_t addr, bool thumb) const;
    // The innermost function whose extent holds addr in that set, or null.
    const GuestFunction* function_containing(std::uint32_t addr, bool thumb) const;
};

}  // namespace halvex
