#pragma once
// Names guest instructions of the test cartridge and test BIOS for failure
// messages: the address, the function symbol it lies in (from the ELF files)
// and the instruction's text.

#include <cstdint>
#include <string>

#include "translate_elf/elf_code_source.h"
#include "translate_elf/elf_file.h"

namespace halvex::runtime::testing {

class TestcartSymbols {
public:
    // Loads both ELF files; names stay bare addresses when they cannot be read.
    TestcartSymbols(const std::string& cart_elf, const std::string& bios_elf);

    // "0x08001234 prog_timers+0x14: <instruction text>".
    std::string describe(std::uint32_t pc, bool thumb) const;

private:
    struct Program {
        tools::elf::ElfFile file;
        tools::ElfCodeSource code;
        bool ok = false;
    };
    void load(Program& p, const std::string& path);
    Program cart_;
    Program bios_;
};

}  // namespace halvex::runtime::testing
