#include "translator/translation_units.h"

#include "translator/runtime_contract.h"
#include "translator/table_emitter.h"

namespace halvex {

namespace {

std::string include_line(const char* header) {
    return std::string("#include \"") + header + "\"\n";
}

}  // namespace

TranslationUnits write_translation_units(const RoutinePlan& cart, const RoutinePlan& bios,
                                         const TranslationOptions& options) {
    TranslationUnits units;
    const std::string& p = options.table_prefix;
    const std::uint32_t shards = options.shards == 0 ? 1 : options.shards;

    units.header = options.banner;
    units.header += "#ifndef HALVEX_TRANSLATED_ROUTINES_H\n#define HALVEX_TRANSLATED_ROUTINES_H\n\n";
    units.header += include_line(kDispatchContractHeader) + include_line(kSymbolContractHeader) + "\n";
    units.header += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    for (const RoutinePlan* plan : {&cart, &bios}) {
        for (const PlannedRoutine& r : plan->routines) units.header += "void " + r.name + "(void);\n";
        for (const RoutineAlias& a : plan->aliases) units.header += "void " + a.name + "(void);\n";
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
        shards, options.banner + include_line(kRoutineContractHeader) + "#include \"routines.h\"\n");
    std::uint32_t next = 0;
    for (const RoutinePlan* plan : {&bios, &cart}) {
        for (const PlannedRoutine& r : plan->routines)
            emit_routine(units.routines[next++ % shards], r, plan->names, &units.counts);
        for (const RoutineAlias& a : plan->aliases) emit_alias(units.routines[next++ % shards], a);
    }

    units.tables = options.banner + "#include \"routines.h\"\n";
    emit_dispatch_table(units.tables, cart.table, p + "DispatchTable");
    emit_dispatch_table(units.tables, bios.table, p + "BiosDispatchTable");
    emit_symbol_table(units.tables, cart.symbols, p + "CartSymbols", p + "CartSymbolCount");
    emit_symbol_table(units.tables, bios.symbols, p + "BiosSymbols", p + "BiosSymbolCount");
    return units;
}

}  // namespace halvex
