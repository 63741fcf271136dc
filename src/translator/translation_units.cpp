/*
 * Turns two routine plans into a set of C files in two separate steps. write_translation_units
 * builds every file's text in memory: the header first, then one piece of text per routine or
 * alias, which it deals out to shards, and last the tables. write_translation_files then puts the
 * finished texts on disk. Output depends only on the plans and options, and unchanged texts leave
 * their files untouched, so a repeated translation gives a build nothing new to compile.
 */
#include "translator/translation_units.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/replacing_file.h"
#include "translator/runtime_contract.h"
#include "translator/table_emitter.h"

namespace halvex {

namespace {

std::string include_line(const char* header) {
    return std::string("#include \"") + header + "\"\n";
}

// The prefix as the upper-case letters, digits and underscores of a macro.
std::string c_guard_name(const std::string& prefix) {
    // The default prefix "k" gives "K", so the guard reads HALVEX_ROUTINES_K_H; a prefix such as
    // "my-rom" gives "MY_ROM".
    std::string out;
    for (const char c : prefix) {
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += c;
        } else {
            out += '_';
        }
    }
    return out;
}

std::string routine_file_name(std::size_t shard) {
    // Both the writing of shards and the removal of stale ones build their names here, so the two
    // must keep sharing it.
    return "routines_" + std::to_string(shard) + ".c";
}

// Through "<path>.tmp" and a rename; a file that already holds `text` is
// left alone.
bool write_if_changed(const std::string& path, const std::string& text, std::string* error) {
    {
        // The inner scope closes this stream before the file is replaced, since some platforms
        // refuse to replace a file that is open. Binary mode keeps the comparison byte for byte.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == text) return true;
        }
    }
    platform::ReplacingFile out;
    // The order matters: commit runs only after the open succeeded and every byte was accepted, so
    // a short write does not replace the old file.
    if (!out.open(path, false) || std::fwrite(text.data(), 1, text.size(), out.file()) != text.size() ||
        !out.commit()) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

TranslationUnits write_translation_units(const RoutinePlan& cart, const RoutinePlan& bios,
                                         const TranslationOptions& options) {
    TranslationUnits units;
    const std::string& p = options.table_prefix;

    units.header = options.banner;
    // The guard names the prefix: two translations can meet in one program.
    const std::string guard = "HALVEX_ROUTINES_" + c_guard_name(p) + "_H";
    units.header += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    units.header += include_line(kDispatchContractHeader) + include_line(kSymbolContractHeader) + "\n";
    units.header += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    // Aliases are declared along with routines because the dispatch tables can name either, and
    // because a routine may refer to one that ends up in another shard.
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
    units.header += "extern const int " + p + "BiosSymbolCount;\n";
    if (options.identity != nullptr) declare_title_identity(units.header, p);
    units.header += "\n";
    units.header += "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";

    // Each routine's text, then the routines spread over the shards by size
    // (the largest first, each to the shard that holds the least so far), so
    // the shards compile in about the same time; each shard keeps its
    // routines in the plans' order.
    std::vector<std::string> pieces;
    // Aliases are left out of the total, matching the progress calls below, which count routines
    // only.
    const std::size_t total = bios.routines.size() + cart.routines.size();
    std::size_t done = 0;
    // This order, BIOS before cartridge and routines before aliases within each plan, fixes the
    // piece indices used from here on.
    for (const RoutinePlan* plan : {&bios, &cart}) {
        for (const PlannedRoutine& r : plan->routines) {
            pieces.emplace_back();
            // names_of picks the name map per routine, so code of one work-RAM version resolves
            // its transfers to that version's own routines.
            emit_routine(pieces.back(), r, plan->names_of(r), &units.counts);
            if (options.progress != nullptr) options.progress(options.progress_context, ++done, total);
        }
        for (const RoutineAlias& a : plan->aliases) {
            pieces.emplace_back();
            emit_alias(pieces.back(), a);
        }
    }
    std::uint64_t text_bytes = 0;
    for (const std::string& piece : pieces) text_bytes += piece.size();
    // At least 1, because the search for the smallest shard below needs a non-empty list. The
    // division rounds up: 1,050,000 bytes of text at 100,000 per shard asks for 11 files, which
    // replaces a configured 4; the result is then capped at kMaxShards.
    std::uint64_t wanted = options.shards == 0 ? 1 : options.shards;
    if (options.shard_bytes != 0)
        wanted = std::max(wanted, (text_bytes + options.shard_bytes - 1) / options.shard_bytes);
    const std::size_t shards = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, kMaxShards));
    std::vector<std::size_t> by_size(pieces.size());
    for (std::size_t i = 0; i < by_size.size(); ++i) by_size[i] = i;
    // Sorts indices rather than the texts. Being stable, it keeps pieces of equal size in plan
    // order, so the same input always yields the same files.
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&pieces](std::size_t a, std::size_t b) { return pieces[a].size() > pieces[b].size(); });
    std::vector<std::size_t> shard_of(pieces.size(), 0);
    std::vector<std::size_t> shard_bytes(shards, 0);
    for (const std::size_t i : by_size) {
        // Among equally full shards the lowest index wins. Pieces of 50, 40, 30 and 20 bytes over
        // two shards go to 0, 1, 1 and 0, leaving 70 bytes in each.
        const std::size_t smallest = static_cast<std::size_t>(
            std::min_element(shard_bytes.begin(), shard_bytes.end()) - shard_bytes.begin());
        shard_of[i] = smallest;
        shard_bytes[smallest] += pieces[i].size();
    }
    units.routines.assign(
        shards, options.banner + include_line(kRoutineContractHeader) + "#include \"routines.h\"\n");
    // Walks the pieces by index, not by size, which is what restores plan order inside each shard.
    for (std::size_t i = 0; i < pieces.size(); ++i) units.routines[shard_of[i]] += pieces[i];

    units.tables = options.banner + "#include \"routines.h\"\n";
    emit_dispatch_table(units.tables, cart.table, p + "DispatchTable");
    emit_dispatch_table(units.tables, bios.table, p + "BiosDispatchTable");
    emit_symbol_table(units.tables, cart.symbols, p + "CartSymbols", p + "CartSymbolCount");
    emit_symbol_table(units.tables, bios.symbols, p + "BiosSymbols", p + "BiosSymbolCount");
    // The same condition guards the declarations in the header. Without an identity title_data
    // stays empty, and write_translation_files then skips that file.
    if (options.identity != nullptr) {
        emit_title_identity(units.tables, *options.identity, p);
        units.title_data = title_data_file(*options.identity);
    }
    return units;
}

bool write_translation_files(const std::string& dir, const TranslationUnits& units, std::string* error) {
    // Holds pointers into `units` rather than copies of the texts, so `units` must stay unchanged
    // until the loop below ends.
    std::vector<std::pair<std::string, const std::string*>> files;
    files.emplace_back("routines.h", &units.header);
    for (std::size_t i = 0; i < units.routines.size(); ++i)
        files.emplace_back(routine_file_name(i), &units.routines[i]);
    files.emplace_back("dispatch_tables.c", &units.tables);
    if (!units.title_data.empty()) files.emplace_back("title_data.c", &units.title_data);
    // A new output folder is made, with the folders above it.
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    // The error code is tested, not the return value, because create_directories also returns
    // false when the folder already exists.
    if (made) {
        *error = "cannot make the folder " + dir + ": " + made.message();
        return false;
    }
    for (const auto& [name, text] : files) {
        // Stops at the first failure; files already replaced keep their new contents and no stale
        // shard is removed.
        if (!write_if_changed(dir + "/" + name, *text, error)) return false;
    }
    // Shards of an earlier translation into more files.
    for (std::size_t i = units.routines.size();; ++i) {
        // Counts up from the first unused number until a remove finds nothing. With 4 shards now
        // and 6 before, it deletes routines_4.c and routines_5.c and stops at routines_6.c; this
        // relies on shards being numbered without gaps.
        const std::string stale = dir + "/" + routine_file_name(i);
        std::error_code ec;
        if (!std::filesystem::remove(stale, ec)) break;
    }
    return true;
}

}  // namespace halvex
