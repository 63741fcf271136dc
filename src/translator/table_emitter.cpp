/*
 * Appends C source text for the lookup tables and image identity to strings; nothing here touches
 * a file. The functions share no state, but their output must agree: the array sizes and names
 * defined by emit_title_identity are the ones declare_title_identity declares for a header. Row
 * and symbol order is kept as given, so sorting is up to the caller.
 */
#include "translator/table_emitter.h"

#include "translator/c_text.h"

namespace halvex {

void emit_dispatch_table(std::string& out, const std::vector<DispatchRow>& rows, const std::string& name) {
    const std::size_t n = rows.size();
    if (n == 0) {
        // C has no empty arrays: one unused record stands behind a length of 0.
        out += "\nconst StaticDispatchEntry " + name + "[1] = {{0u, 0u, 0}};\n";
    } else {
        out += "\nconst StaticDispatchEntry " + name + "[" + std::to_string(n) + "] = {\n";
        for (const DispatchRow& e : rows) {
            // The routine name goes out as a bare C identifier, a function address, so the text
            // needs that function declared above it.
            out += "    {" + c_hex(e.pc) + ", " + (e.thumb ? "1u" : "0u") + ", " + e.name + "},\n";
        }
        out += "};\n";
    }
    // Written for both branches from the real row count, so an empty table reports 0 although its
    // array has one element.
    out += "const uint32_t " + name + "Len = " + std::to_string(n) + "u;\n";
}

void emit_symbol_table(std::string& out, const std::vector<CodeSymbol>& symbols, const std::string& name,
                       const std::string& count_name) {
    const std::size_t n = symbols.size();
    // With no symbols the array still gets size 1 and a placeholder record, while the count below
    // stays 0.
    out += "\nconst GbaSymbolEntry " + name + "[" + std::to_string(n == 0 ? 1 : n) + "] = {\n";
    if (n == 0) out += "    {0u, \"\"},\n";
    for (const CodeSymbol& s : symbols)
        out += "    {" + c_hex(s.address) + ", " + c_string_literal(s.name) + "},\n";
    out += "};\nconst int " + count_name + " = " + std::to_string(n) + ";\n";
}

void emit_title_identity(std::string& out, const TitleIdentity& id, const std::string& p) {
    out +=
        "\n/* The images these routines were translated from: a program runs them only\n"
        " * on a cartridge (and BIOS) with these digests. */\n";
    // 41 is 40 digits plus the closing NUL; C fills the rest of a shorter literal with zeros.
    out += "const char " + p + "RomSha1[41] = " + c_string_literal(id.rom_sha1) + ";\n";
    out += "const uint32_t " + p + "RomCrc32 = " + c_hex(id.rom_crc32) + ";\n";
    out += "const uint32_t " + p + "RomSize = " + std::to_string(id.rom_size) + "u;\n";
    out += "const char " + p + "RomTitle[] = " + c_string_literal(id.title) + ";\n";
    out += "const char " + p + "RomGameCode[] = " + c_string_literal(id.game_code) + ";\n";
    out += "const char " + p + "BiosSha1[41] = " + c_string_literal(id.bios_sha1) + ";\n";
}

std::string title_data_file(const TitleIdentity& id) {
    std::string out =
        "/* The title's data: digests of the dumps the routines were translated from.\n"
        " * Written by the translator; declared in session/title_identity.h. */\n"
        "\n"
        "#include <stdint.h>\n"
        "\n";
    // These names take no prefix, so one program can link only one such file.
    out += "const char kTitleRomSha1[] = " + c_string_literal(id.rom_sha1) + ";\n";
    out += "const uint32_t kTitleRomCrc32 = " + c_hex(id.rom_crc32) + ";\n";
    out += "const char kTitleBiosSha1[] = " + c_string_literal(id.bios_sha1) + ";\n";
    return out;
}

void declare_title_identity(std::string& out, const std::string& p) {
    // The digest sizes must match the definitions, or a C file that sees both fails to compile.
    out += "extern const char " + p + "RomSha1[41];\n";
    out += "extern const uint32_t " + p + "RomCrc32;\n";
    out += "extern const uint32_t " + p + "RomSize;\n";
    out += "extern const char " + p + "RomTitle[];\n";
    out += "extern const char " + p + "RomGameCode[];\n";
    out += "extern const char " + p + "BiosSha1[41];\n";
}

}  // namespace halvex
