#include "translate_elf/c_writer.h"

#include <cstdio>

#include "armv4t/arm_codegen/arm_codegen.h"

namespace halvex::tools {

namespace {

std::string hex(std::uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%08Xu", v);
    return s;
}

std::string label(std::uint32_t pc) {
    char s[16];
    std::snprintf(s, sizeof s, "L_%08X", pc);
    return s;
}

constexpr const char* kBanner =
    "/* Translated by halvex-translate-elf from the guest program's ELF file. Do not edit. */\n";

void write_routine(std::string& out, const PlannedRoutine& r, const Plan& plan, TranslationUnits& units) {
    armv4t::CodegenCtx ctx;
    ctx.func_names = &plan.names;
    ctx.func_start = r.entry;
    ctx.func_end = r.end;
    ctx.thumb = r.thumb;

    out += "\n/* " + (r.symbol.empty() ? std::string("(no symbol)") : r.symbol) + ", " +
           (r.thumb ? "Thumb" : "ARM") + " */\nvoid " + r.name + "(void) {\n";
    if (!r.resume_pcs.empty()) {
        out += "    if (g_runtime_resume_pc != 0u) {\n";
        out += "        const uint32_t resume_pc = g_runtime_resume_pc;\n";
        out += "        g_runtime_resume_pc = 0u;\n";
        out += "        switch (resume_pc) {\n";
        for (const std::uint32_t pc : r.resume_pcs)
            out += "            case " + hex(pc) + ": goto " + label(pc) + ";\n";
        out += "            default: break;\n        }\n    }\n";
    }
    out += "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(" + hex(r.entry) + ");\n";
    for (const armv4t::Instr& in : r.instrs) {
        bool unimplemented = false;
        out += label(in.pc) + ":;\n";
        out += armv4t::ArmCodegen::emit_instr(in, ctx, &unimplemented);
        ++units.instructions;
        if (unimplemented) ++units.unimplemented;
    }
    if (r.falls_through) {
        // Into the routine that starts there when there is one, else through
        // dispatch.
        out += "    g_cpu.R[15] = " + hex(r.end) + ";\n";
        const auto next = plan.names.find((std::uint64_t{r.end} << 1) | (r.thumb ? 1u : 0u));
        if (next != plan.names.end()) {
            out += "    HALVEX_TAIL_CALL(" + next->second + ");\n";
        } else {
            out += "    HALVEX_TAIL_DISPATCH(" + hex(r.end) + ");\n";
        }
    }
    out += "}\n";
}

void write_alias(std::string& out, const AliasStub& a) {
    out += "\nvoid " + a.name + "(void) {\n";
    out += "    g_runtime_resume_pc = " + hex(a.pc) + ";\n";
    out += "    " + a.parent + "();\n}\n";
}

void write_table(std::string& out, const Plan& plan, const std::string& name) {
    const std::size_t n = plan.table.size();
    if (n == 0) {
        // C has no empty arrays: one placeholder record stands behind a length of 0.
        out += "\nconst StaticDispatchEntry " + name + "[1] = {{0u, 0u, 0}};\n";
    } else {
        out += "\nconst StaticDispatchEntry " + name + "[" + std::to_string(n) + "] = {\n";
        for (const TableEntry& e : plan.table) {
            out += "    {" + hex(e.pc) + ", " + (e.thumb ? "1u" : "0u") + ", " + e.name + "},\n";
        }
        out += "};\n";
    }
    out += "const uint32_t " + name + "Len = " + std::to_string(n) + "u;\n";
}

std::string c_string(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

void write_symbols(std::string& out, const Plan& plan, const std::string& name) {
    const std::size_t n = plan.symbols.size();
    out += "\nconst GbaSymbolEntry " + name + "[" + std::to_string(n == 0 ? 1 : n) + "] = {\n";
    if (n == 0) out += "    {0u, \"\"},\n";
    for (const CodeSymbol& s : plan.symbols)
        out += "    {" + hex(s.address) + ", " + c_string(s.name) + "},\n";
    out += "};\nconst int " + name.substr(0, name.size() - 1) + "Count = " + std::to_string(n) + ";\n";
}

}  // namespace

TranslationUnits write_c(const Plan& cart, const Plan& bios, const WriterOptions& options) {
    TranslationUnits units;
    const std::string& p = options.table_prefix;
    const std::uint32_t shards = options.shards == 0 ? 1 : options.shards;

    units.header = kBanner;
    units.header += "#ifndef HALVEX_TRANSLATED_ROUTINES_H\n#define HALVEX_TRANSLATED_ROUTINES_H\n\n";
    units.header += "#include \"runtime/abi/dispatch.h\"\n#include \"runtime/abi/symbols.h\"\n\n";
    units.header += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    for (const Plan* plan : {&cart, &bios}) {
        for (const PlannedRoutine& r : plan->routines) units.header += "void " + r.name + "(void);\n";
        for (const AliasStub& a : plan->aliases) units.header += "void " + a.name + "(void);\n";
    }
    units.header += "\nextern const StaticDispatchEntry " + p + "DispatchTable[];\n";
    units.header += "extern const uint32_t " + p + "DispatchTableLen;\n";
    units.header += "extern const StaticDispatchEntry " + p + "BiosDispatchTable[];\n";
    units.header += "extern const uint32_t " + p + "BiosDispatchTableLen;\n";
    units.header += "extern const GbaSymbolEntry " + p + "CartSymbols[];\n";
    units.header += "extern const int " + p + "CartSymbolCount;\n";
    units.header += "extern const GbaSymbolEntry " + p + "BiosSymbols[];\n";
    units.header += "extern const int " + p + "BiosSymbolCount;\n\n";
    units.header += "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";

    units.routines.assign(
        shards,
        std::string(kBanner) + "#include \"runtime/abi/overlay_runtime_arm.h\"\n#include \"routines.h\"\n");
    std::uint32_t next = 0;
    for (const Plan* plan : {&bios, &cart}) {
        for (const PlannedRoutine& r : plan->routines)
            write_routine(units.routines[next++ % shards], r, *plan, units);
        for (const AliasStub& a : plan->aliases) write_alias(units.routines[next++ % shards], a);
    }

    units.tables = std::string(kBanner) + "#include \"routines.h\"\n";
    write_table(units.tables, cart, p + "DispatchTable");
    write_table(units.tables, bios, p + "BiosDispatchTable");
    write_symbols(units.tables, cart, p + "CartSymbols");
    write_symbols(units.tables, bios, p + "BiosSymbols");
    return units;
}

}  // namespace halvex::tools
