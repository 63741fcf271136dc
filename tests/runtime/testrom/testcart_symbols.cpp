/*
 * Turns a guest address into a line for a failure message. The constructor loads each ELF file
 * once, and describe picks the program by address, then adds symbol and instruction text where
 * that program has them.
 */
#include "testcart_symbols.h"

#include <cstdio>

#include "armv4t/instr_text.h"

namespace halvex::runtime::testing {

TestcartSymbols::TestcartSymbols(const std::string& cart_elf, const std::string& bios_elf) {
    load(cart_, cart_elf);
    load(bios_, bios_elf);
}

void TestcartSymbols::load(Program& p, const std::string& path) {
    std::string error;
    p.ok = p.file.load(path, &error) && p.code.build(p.file, &error);
}

std::string TestcartSymbols::describe(std::uint32_t pc, bool thumb) const {
    char head[32];
    std::snprintf(head, sizeof head, "0x%08X %s", pc, thumb ? "T" : "A");
    std::string out = head;
    // The BIOS fills 0x0000-0x3FFF; any other address, work RAM too, is looked up in the
    // cartridge's program.
    const Program& p = pc <= 0x3FFF ? bios_ : cart_;
    if (!p.ok) return out;
    if (const GuestFunction* f = p.code.function_containing(pc, thumb)) {
        char at[24];
        std::snprintf(at, sizeof at, "+0x%X", pc - f->start);
        out += " " + f->name + at;
    }
    if (const auto in = p.code.decode(pc, thumb)) {
        out += ": " + armv4t::format_ir(*in);
    } else {
        out += ": (no code of the program's image here: copied at run time)";
    }
    return out;
}

}  // namespace halvex::runtime::testing
