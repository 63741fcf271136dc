#pragma once
// The guest code of one ELF file as a code source of the translator: the
// bytes of the executable sections at their guest addresses, which
// instruction set (or data) each address holds according to the mapping
// symbols, and the function symbols as the known functions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "translate_elf/elf_file.h"
#include "translator/code_source.h"

namespace halvex::tools {

enum class CodeKind : std::uint8_t { Data, Arm, Thumb };

class ElfCodeSource : public CodeSource {
public:
    // Collects the executable sections, mapping symbols and function
    // symbols. False with a message when the file holds no code. The file
    // must outlive this object: the section bytes are read in place.
    bool build(const elf::ElfFile& file, std::string* error);

    std::uint32_t entry() const override { return entry_; }
    const std::vector<GuestFunction>& functions() const override { return functions_; }
    std::vector<CodeRun> code_runs() const override;
    std::uint32_t code_run_end(std::uint32_t addr) const override;
    bool is_code(std::uint32_t addr, bool thumb) const override;
    std::optional<std::uint16_t> read16(std::uint32_t addr) const override;
    std::optional<std::uint32_t> read32(std::uint32_t addr) const override;
    // Any type of symbol counts, not only functions.
    std::string symbol_at(std::uint32_t addr) const override;

    // What the byte at addr holds: data when no executable section covers it.
    CodeKind kind_at(std::uint32_t addr) const;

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
