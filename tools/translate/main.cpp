// halvex-translate: the offline translator. From a cartridge ROM image and a
// BIOS image alone (no symbols) it finds the guest functions, plans and
// emits their routines with the dispatch tables and the images' identity,
// and writes the C files a program links (the form of generated/):
// routines.h, routines_<n>.c and dispatch_tables.c. The work is the
// translator library's (src/translator); this front end reads the options,
// shows the progress on stdout and writes the files.

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "translator/image/image_translation.h"
#include "translator/translation_units.h"

namespace {

using halvex::CpuMode;
using halvex::ImageKind;
using halvex::ImageOptions;
using halvex::ImageTranslation;
using Clock = std::chrono::steady_clock;

constexpr const char* kBanner =
    "/* Translated by halvex-translate from the cartridge and BIOS images. Do not edit. */\n";
constexpr std::uint64_t kMaxImageBytes = 32u << 20;

void usage(FILE* out) {
    std::fprintf(
        out,
        "usage: halvex-translate --rom ROM [--bios BIOS] --out DIR [--table-prefix PREFIX]\n"
        "                        [--routine-prefix P] [--shards N] [--seed ADDR[:arm|:thumb]]...\n"
        "                        [--code-copy DEST:SRC:LENGTH]... [--data START:END]...\n"
        "  Finds the functions of the cartridge image (from its entry and the interrupt\n"
        "  handler it installs) and of the BIOS image (from its vectors), and writes\n"
        "  DIR/routines.h, DIR/routines_0.c .. routines_<N-1>.c and DIR/dispatch_tables.c:\n"
        "  the translated routines, the tables PREFIXDispatchTable and PREFIXBiosDispatchTable,\n"
        "  the symbol tables and the images' digests (PREFIXRomSha1 ...). Default prefix \"k\".\n"
        "  Without --shards at least 8 routine files, one more for about every half megabyte\n"
        "  of C. Without --bios the BIOS table is empty.\n"
        "  --routine-prefix P  puts P before every routine's C name (two translations in one program)\n"
        "  --seed       a further cartridge entry (ARM unless \":thumb\")\n"
        "  --code-copy  cartridge bytes [SRC, SRC+LENGTH) that the program copies to DEST and runs there\n"
        "  --data       cartridge addresses [START, END) that hold no code\n");
}

bool parse_number(const char* text, std::uint32_t* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (*end != '\0' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

// "A:B[:C]" split at the colons.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) return parts;
        from = colon + 1;
    }
}

bool parse_seed(const std::string& text, halvex::ImageSeed* seed) {
    const std::vector<std::string> p = split(text);
    if (p.size() > 2 || !parse_number(p[0].c_str(), &seed->address)) return false;
    seed->mode = CpuMode::Arm;
    if (p.size() == 2) {
        if (p[1] == "thumb") {
            seed->mode = CpuMode::Thumb;
        } else if (p[1] != "arm") {
            return false;
        }
    }
    seed->name.clear();
    return true;
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("[translate] ", stdout);
    std::vprintf(format, args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(args);
}

void finder_progress(void* context, std::size_t functions, std::size_t queued) {
    say("  %s: %zu functions so far, %zu entries queued", static_cast<const char*>(context), functions,
        queued);
}

void emit_progress(void*, std::size_t done, std::size_t total) {
    // About every tenth, for translations large enough to take a while.
    if (total < 5000) return;
    const std::size_t step = total / 10;
    if (done % step == 0 || done == total) say("  emitted %zu of %zu routines", done, total);
}

bool is_c_identifier_part(const std::string& text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void report(const ImageTranslation& t, const std::string& path) {
    const halvex::FunctionFinder& f = *t.finder;
    const char* what = halvex::image_kind_name(t.kind);
    say("%s %s: %zu bytes", what, path.c_str(), t.bytes.size());
    say("%s: %zu functions (%llu ARM, %llu Thumb), %zu jump tables, %llu literal seeds, %llu pointer tables, "
        "%zu collisions with data; found in %.2f s",
        what, t.source->functions().size(), static_cast<unsigned long long>(f.stats.arm_function_count),
        static_cast<unsigned long long>(f.stats.thumb_function_count), f.jump_tables.size(),
        static_cast<unsigned long long>(f.stats.literal_seeds_added),
        static_cast<unsigned long long>(f.stats.tables_harvested), f.collisions.size(), t.find_seconds);
    for (const std::string& note : t.notes) say("%s: %s", what, note.c_str());
    say("%s: %zu routines, %zu aliases, %zu dispatch entries; planned in %.2f s", what,
        t.plan.routines.size(), t.plan.aliases.size(), t.plan.table.size(), t.plan_seconds);
}

bool translate(ImageKind kind, const std::string& path, const ImageOptions& options, ImageTranslation* out) {
    const char* what = halvex::image_kind_name(kind);
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!halvex::load_image_file(path, kMaxImageBytes, &bytes, &error) ||
        !halvex::translate_image(kind, std::move(bytes), options, out, &error)) {
        std::fprintf(stderr, "[translate] %s: %s\n", what, error.c_str());
        return false;
    }
    report(*out, path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rom_path, bios_path, out_dir, routine_prefix;
    halvex::TranslationOptions options;
    options.banner = kBanner;
    options.shards = 8;
    // Without --shards: at least 8 routine files, more for a large program
    // (about half a megabyte of C each).
    options.shard_bytes = 512u << 10;
    ImageOptions cart_options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        auto bad = [&](const char* what) {
            std::fprintf(stderr, "[translate] %s takes %s, not \"%s\"\n", arg.c_str(), what, argv[i]);
            return 2;
        };
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--rom" && has_value) {
            rom_path = argv[++i];
        } else if (arg == "--bios" && has_value) {
            bios_path = argv[++i];
        } else if (arg == "--out" && has_value) {
            out_dir = argv[++i];
        } else if (arg == "--table-prefix" && has_value) {
            options.table_prefix = argv[++i];
        } else if (arg == "--routine-prefix" && has_value) {
            routine_prefix = argv[++i];
            if (!is_c_identifier_part(routine_prefix)) return bad("letters, digits and underscores");
        } else if (arg == "--shards" && has_value) {
            std::uint32_t n = 0;
            if (!parse_number(argv[++i], &n) || n == 0 || n > halvex::kMaxShards)
                return bad("a number from 1 to 1024");
            options.shards = n;
            options.shard_bytes = 0;
        } else if (arg == "--seed" && has_value) {
            halvex::ImageSeed seed;
            if (!parse_seed(argv[++i], &seed)) return bad("ADDR, ADDR:arm or ADDR:thumb");
            cart_options.seeds.push_back(seed);
        } else if (arg == "--code-copy" && has_value) {
            const std::vector<std::string> p = split(argv[++i]);
            halvex::CodeCopy copy;
            if (p.size() != 3 || !parse_number(p[0].c_str(), &copy.dest) ||
                !parse_number(p[1].c_str(), &copy.src) || !parse_number(p[2].c_str(), &copy.length) ||
                copy.length == 0) {
                return bad("DEST:SRC:LENGTH with a LENGTH above 0");
            }
            copy.label = "user code copy";
            cart_options.code_copies.push_back(copy);
        } else if (arg == "--data" && has_value) {
            const std::vector<std::string> p = split(argv[++i]);
            halvex::DataRange range;
            if (p.size() != 2 || !parse_number(p[0].c_str(), &range.start) ||
                !parse_number(p[1].c_str(), &range.end) || range.end <= range.start) {
                return bad("START:END with END above START");
            }
            range.label = "user data";
            cart_options.data_ranges.push_back(range);
        } else {
            std::fprintf(stderr, "[translate] unknown or incomplete option: %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (rom_path.empty() || out_dir.empty()) {
        usage(stderr);
        return 2;
    }

    const auto t0 = Clock::now();
    char cart_label[] = "cartridge";
    char bios_label[] = "BIOS";
    cart_options.progress = finder_progress;
    cart_options.progress_context = cart_label;
    ImageTranslation cart;
    if (!translate(ImageKind::Cartridge, rom_path, cart_options, &cart)) return 1;
    ImageTranslation bios;
    halvex::RoutinePlan bios_plan;
    if (!bios_path.empty()) {
        ImageOptions bios_options;
        bios_options.progress = finder_progress;
        bios_options.progress_context = bios_label;
        if (!translate(ImageKind::Bios, bios_path, bios_options, &bios)) return 1;
        bios_plan = std::move(bios.plan);
    } else {
        say("no BIOS image: the BIOS table stays empty (the high-level BIOS serves the software interrupts)");
    }

    const halvex::TitleIdentity identity =
        halvex::make_title_identity(cart.bytes, bios_path.empty() ? nullptr : &bios.bytes);
    say("cartridge \"%s\" %s, SHA-1 %s, CRC-32 %08x%s%s", identity.title.c_str(), identity.game_code.c_str(),
        identity.rom_sha1.c_str(), identity.rom_crc32, identity.bios_sha1.empty() ? "" : "; BIOS SHA-1 ",
        identity.bios_sha1.c_str());
    options.identity = &identity;
    options.progress = emit_progress;

    halvex::prefix_routine_names(cart.plan, routine_prefix);
    halvex::prefix_routine_names(bios_plan, routine_prefix);
    const auto t1 = Clock::now();
    const halvex::TranslationUnits units = halvex::write_translation_units(cart.plan, bios_plan, options);
    std::string error;
    if (!halvex::write_translation_files(out_dir, units, &error)) {
        std::fprintf(stderr, "[translate] %s\n", error.c_str());
        return 1;
    }
    say("wrote %s: routines.h, %zu routine files, dispatch_tables.c, title_data.c; %llu instructions emitted "
        "in %.2f s",
        out_dir.c_str(), units.routines.size(), static_cast<unsigned long long>(units.counts.instructions),
        seconds_since(t1));
    if (units.counts.unimplemented != 0) {
        std::fprintf(stderr,
                     "[translate] %llu instruction(s) have no lowering and call runtime_unimplemented_op\n",
                     static_cast<unsigned long long>(units.counts.unimplemented));
    }
    say("done in %.2f s", seconds_since(t0));
    return 0;
}
