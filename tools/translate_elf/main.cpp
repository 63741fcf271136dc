// halvex-translate-elf: the offline translation step for the project's own
// guest programs. Reads the ELF files of a cartridge and a BIOS as code
// sources of the translator, which plans the routines from their symbols and
// direct branches and emits them with the sorted dispatch tables; this
// front end writes the C files.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "translate_elf/elf_code_source.h"
#include "translate_elf/elf_file.h"
#include "translator/routine_plan.h"
#include "translator/translation_units.h"

namespace {

using halvex::RoutineFamily;
using halvex::RoutinePlan;
using halvex::tools::ElfCodeSource;
namespace elf = halvex::tools::elf;

constexpr const char* kBanner =
    "/* Translated by halvex-translate-elf from the guest program's ELF file. Do not edit. */\n";

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: halvex-translate-elf [--cart CART.elf] [--bios BIOS.elf] --out DIR\n"
                 "                            [--table-prefix PREFIX] [--shards N]\n"
                 "  Writes DIR/routines.h, DIR/routines_0.c .. routines_<N-1>.c and DIR/dispatch_tables.c:\n"
                 "  the translated routines of both programs and the tables PREFIXDispatchTable and\n"
                 "  PREFIXBiosDispatchTable (default prefix \"k\", default 4 routine files).\n");
}

bool read_program(const std::string& path, RoutineFamily family, RoutinePlan* plan) {
    elf::ElfFile file;
    ElfCodeSource source;
    std::string error;
    if (!file.load(path, &error) || !source.build(file, &error)) {
        std::fprintf(stderr, "[translate-elf] %s\n", error.c_str());
        return false;
    }
    *plan = halvex::plan_routines(source, family);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cart_path, bios_path, out_dir;
    halvex::TranslationOptions options;
    options.banner = kBanner;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--cart" && has_value) {
            cart_path = argv[++i];
        } else if (arg == "--bios" && has_value) {
            bios_path = argv[++i];
        } else if (arg == "--out" && has_value) {
            out_dir = argv[++i];
        } else if (arg == "--table-prefix" && has_value) {
            options.table_prefix = argv[++i];
        } else if (arg == "--shards" && has_value) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || n == 0 || n > 64) {
                std::fprintf(stderr, "[translate-elf] --shards takes a number from 1 to 64\n");
                return 2;
            }
            options.shards = static_cast<std::uint32_t>(n);
        } else {
            std::fprintf(stderr, "[translate-elf] unknown or incomplete option: %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (out_dir.empty() || (cart_path.empty() && bios_path.empty())) {
        usage(stderr);
        return 2;
    }

    RoutinePlan cart, bios;
    if (!cart_path.empty() && !read_program(cart_path, RoutineFamily::Game, &cart)) return 1;
    if (!bios_path.empty() && !read_program(bios_path, RoutineFamily::Bios, &bios)) return 1;

    const halvex::TranslationUnits units = halvex::write_translation_units(cart, bios, options);
    std::string error;
    if (!halvex::write_translation_files(out_dir, units, &error)) {
        std::fprintf(stderr, "[translate-elf] %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "[translate-elf] cartridge: %zu routines, %zu table entries; BIOS: %zu routines, %zu aliases, %zu "
        "table entries; %llu instructions emitted\n",
        cart.routines.size(), cart.table.size(), bios.routines.size(), bios.aliases.size(), bios.table.size(),
        static_cast<unsigned long long>(units.counts.instructions));
    if (units.counts.unimplemented != 0) {
        std::fprintf(
            stderr,
            "[translate-elf] %llu instruction(s) have no lowering and call runtime_unimplemented_op\n",
            static_cast<unsigned long long>(units.counts.unimplemented));
    }
    return 0;
}
