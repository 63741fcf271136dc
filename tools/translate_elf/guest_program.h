#pragma once
// The guest code of one ELF file as the translation step sees it: the bytes
// of the executable sections at their guest addresses, which instruction
// set (or data) each address holds according to the mapping symbols, and
// the function symbols.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "armv4t/instr.h"
#include "translate_elf/elf_file.h"

namespace halvex::tools {

enum class CodeKind : std::uint8_t { Data, Arm, Thumb };

struct GuestFunction {
    std::string name;
    std::uint32_t start = 0;  // bit 0 clear
    std::uint32_t end = 0;    // just past the last byte
    bool thumb = false;
};

class GuestProgram {
public:
    // Collects the executable sections, mapping symbols and function
    // symbols. False with a message when the file holds no code.
    bool build(const elf::ElfFile& file, std::string* error);

    std::uint32_t entry() const { return entry_; }
    // Functions sorted by start address (one per address and instruction set).
    const std::vector<GuestFunction>& functions() const { return functions_; }

    // What the byte at addr holds: data when no executable section covers it.
    CodeKind kind_at(std::uint32_t addr) const;
    // True when the whole instruction at addr lies in code of that set.
    bool is_code(std::uint32_t addr, bool thumb) const;
    // End of the run of code of one instruction set that holds addr.
    std::uint32_t code_run_end(std::uint32_t addr) const;
    // The start of every run of code, ascending.
    std::vector<std::uint32_t> code_run_starts() const;
    // The decoded instruction at addr, or nothing when addr is not code of
    // that set.
    std::optional<armv4t::Instr> decode(std::uint32_t addr, bool thumb) const;
    // A word of section contents (literal pools), when present.
    std::optional<std::uint32_t> read32(std::uint32_t addr) const;

    // The innermost function whose extent holds addr in that set, or null.
    const GuestFunction* function_containing(std::uint32_t addr, bool thumb) const;
    // The name of the symbol at exactly addr (any type), or empty.
    std::string symbol_at(std::uint32_t addr) const;

private:
    struct Region {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        const std::uint8_t* bytes = nullptr;
    };
    const Region* region_of(std::uint32_t addr, std::uint32_t size) const;

    std::uint32_t entry_ = 0;
    std::vector<Region> regions_;
    std::map<std::uint32_t, CodeKind> mapping_;  // from each mapping symbol on
    std::vector<GuestFunction> functions_;
    std::map<std::uint32_t, std::string> names_;
};

}  // namespace halvex::tools
