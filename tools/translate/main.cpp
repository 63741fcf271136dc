// halvex-translate: the offline translator. From a cartridge ROM image and a
// BIOS image alone (no symbols) it finds the guest functions, plans and
// emits their routines with the dispatch tables and the images' identity,
// and writes the C files a program links (the form of generated/):
// routines.h, routines_<n>.c and dispatch_tables.c. The work is the
// translator library's (src/translator); this front end reads the options,
// shows the progress on stdout and writes the files.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/key_trace.h"
#include "common/sha1.h"
#include "translator/copy_scan/code_copy_scan.h"
#include "translator/image/image_translation.h"
#include "translator/image/miss_proposal.h"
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
        "                        [--find-code-copies [--run-frames N] [--keys FILE]...] [--misses PATH]...\n"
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
        "  --data       cartridge addresses [START, END) that hold no code\n"
        "  --find-code-copies  runs the cartridge first (with --bios; 300 frames, no keys pressed) and\n"
        "               takes the stretches of work RAM that hold its bytes and ran code as code\n"
        "               copies, and the addresses the run entered (there and in the cartridge) as seeds\n"
        "  --run-frames N  each run of --find-code-copies lasts N frames\n"
        "  --keys FILE  a run that presses the keys of a key trace (a key record of the game,\n"
        "               \"# halvex-keyinput-v1\" lines \"frame,0xKEYS\"), until a second after its\n"
        "               last change of the keys; once per FILE given\n"
        "  --misses PATH  the entries a play session missed, as seeds: its miss proposal\n"
        "               (a .toml.frag file the game's exit report wrote) or a folder of them\n");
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

// The scan's results as lines on `fd`: "copy DEST SRC LENGTH", "seed ADDR
// THUMB SOURCE" (inside a copy), "entry ADDR THUMB" (in the cartridge),
// "frames N".
void write_scan(int fd, const halvex::CodeCopyScan& scan) {
    std::string text = "frames " + std::to_string(scan.frames) + "\n";
    for (const halvex::CodeCopy& c : scan.copies)
        text += "copy " + std::to_string(c.dest) + " " + std::to_string(c.src) + " " +
                std::to_string(c.length) + "\n";
    for (const halvex::ImageSeed& s : scan.seeds)
        text += "seed " + std::to_string(s.address) + " " + (s.mode == CpuMode::Thumb ? "1" : "0") + " " +
                std::to_string(s.source) + "\n";
    for (const halvex::ImageSeed& s : scan.entries)
        text += "entry " + std::to_string(s.address) + " " + (s.mode == CpuMode::Thumb ? "1" : "0") + "\n";
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

bool read_scan(int fd, halvex::CodeCopyScan* scan) {
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    bool complete = false;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) break;
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        unsigned long long a = 0, b = 0, c = 0;
        if (std::sscanf(line.c_str(), "frames %llu", &a) == 1) {
            scan->frames = a;
            complete = true;
        } else if (std::sscanf(line.c_str(), "copy %llu %llu %llu", &a, &b, &c) == 3) {
            scan->copies.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                    static_cast<std::uint32_t>(c), "work RAM copy found by a run"});
        } else if (std::sscanf(line.c_str(), "seed %llu %llu %llu", &a, &b, &c) == 3) {
            scan->seeds.push_back({static_cast<std::uint32_t>(a),
                                   b != 0 ? CpuMode::Thumb : CpuMode::Arm,
                                   {},
                                   static_cast<std::uint32_t>(c)});
        } else if (std::sscanf(line.c_str(), "entry %llu %llu", &a, &b) == 2) {
            scan->entries.push_back(
                {static_cast<std::uint32_t>(a), b != 0 ? CpuMode::Thumb : CpuMode::Arm, {}});
        }
    }
    return complete;
}

// One run of the cartridge before the translation: its length and keys, and
// what the messages call it.
struct CartridgeRun {
    halvex::CodeCopyScanOptions options;
    std::string what;  // "no keys pressed", "the keys of FILE"
};

void run_progress(void*, std::uint64_t done, std::uint64_t total) {
    say("  run: %llu of %llu frames", static_cast<unsigned long long>(done),
        static_cast<unsigned long long>(total));
}

// One run in a process of its own: a program that runs astray there ends
// that process, and the translation goes on without what it would show.
bool scan_in_child(const std::vector<std::uint8_t>& rom, const std::vector<std::uint8_t>& bios,
                   const halvex::CodeCopyScanOptions& options, halvex::CodeCopyScan* scan) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::fprintf(stderr, "[translate] run: pipe: %s\n", std::strerror(errno));
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "[translate] run: fork: %s\n", std::strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        halvex::CodeCopyScan found;
        std::string error;
        if (!halvex::scan_code_copies(rom, bios, options, &found, &error)) {
            std::fprintf(stderr, "[translate] run: %s\n", error.c_str());
            _exit(1);
        }
        write_scan(fds[1], found);
        _exit(0);
    }
    close(fds[1]);
    const bool complete = read_scan(fds[0], scan);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return complete && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the cartridge once per run and adds the code copies and entries the
// runs show, each once.
bool add_found_code_copies(const std::string& rom_path, const std::string& bios_path,
                           const std::vector<CartridgeRun>& runs, ImageOptions* options) {
    std::vector<std::uint8_t> rom, bios;
    std::string error;
    if (!halvex::load_image_file(rom_path, kMaxImageBytes, &rom, &error) ||
        !halvex::load_image_file(bios_path, kMaxImageBytes, &bios, &error)) {
        std::fprintf(stderr, "[translate] code copies: %s\n", error.c_str());
        return false;
    }
    std::unordered_set<std::uint64_t> seeded;
    auto add_seeds = [&](const std::vector<halvex::ImageSeed>& found) {
        std::size_t fresh = 0;
        for (const halvex::ImageSeed& s : found) {
            if (!seeded.insert(halvex::seed_key(s.address, s.mode) ^ (std::uint64_t{s.source} << 33)).second)
                continue;
            options->seeds.push_back(s);
            ++fresh;
        }
        return fresh;
    };
    for (const CartridgeRun& run : runs) {
        const auto t0 = Clock::now();
        say("run: %u frames, %s", run.options.frames, run.what.c_str());
        halvex::CodeCopyScan scan;
        if (!scan_in_child(rom, bios, run.options, &scan)) {
            say("run: the cartridge stopped early; translating without what this run would show");
            continue;
        }
        std::size_t new_copies = 0;
        for (const halvex::CodeCopy& copy : scan.copies) {
            bool known = false;
            for (const halvex::CodeCopy& c : options->code_copies)
                known = known || (c.dest == copy.dest && c.src == copy.src && c.length == copy.length);
            if (known) continue;
            say("  code copy 0x%08X:0x%08X:0x%X", copy.dest, copy.src, copy.length);
            options->code_copies.push_back(copy);
            ++new_copies;
        }
        const std::size_t in_copies = add_seeds(scan.seeds);
        const std::size_t in_cartridge = add_seeds(scan.entries);
        say("code copies: %zu found in %llu frames (%zu new), %zu entries run there; %zu entries run in the "
            "cartridge; %zu new entries; %.2f s",
            scan.copies.size(), static_cast<unsigned long long>(scan.frames), new_copies, scan.seeds.size(),
            scan.entries.size(), in_copies + in_cartridge, seconds_since(t0));
    }
    return true;
}

// The runs --find-code-copies makes: one without keys, or one per key
// trace, as long as --run-frames says or, without it, until a second after
// the trace's last change of the keys (300 frames at least).
bool plan_runs(const std::vector<std::string>& key_paths, std::uint32_t frames, bool frames_given,
               std::vector<CartridgeRun>* runs) {
    constexpr std::uint32_t kDefaultFrames = 300;
    if (key_paths.empty()) {
        CartridgeRun run;
        run.options.frames = frames_given ? frames : kDefaultFrames;
        run.what = "no keys pressed";
        runs->push_back(std::move(run));
    }
    for (const std::string& path : key_paths) {
        std::vector<std::uint8_t> bytes;
        std::string error, bad_line;
        CartridgeRun run;
        if (!halvex::load_image_file(path, kMaxImageBytes, &bytes, &error)) {
            std::fprintf(stderr, "[translate] keys: %s\n", error.c_str());
            return false;
        }
        if (!halvex::common::parse_key_trace(std::string(bytes.begin(), bytes.end()), &run.options.keys,
                                             &bad_line)) {
            std::fprintf(stderr, "[translate] keys: %s: not a key trace line: %s\n", path.c_str(),
                         bad_line.c_str());
            return false;
        }
        const std::uint64_t last = run.options.keys.empty() ? 0 : run.options.keys.back().frame;
        run.options.frames = frames_given
                                 ? frames
                                 : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                       std::max<std::uint64_t>(kDefaultFrames, last + 60), 0xFFFFFFFFu));
        run.what = "the keys of " + path + " (" + std::to_string(run.options.keys.size()) + " changes)";
        runs->push_back(std::move(run));
    }
    for (CartridgeRun& run : *runs)
        run.options.progress = run.options.frames >= 6000 ? run_progress : nullptr;
    return true;
}

// The entries of the play sessions' miss proposals under `paths`: those in
// the cartridge (ROM and work RAM) into `cart`, the BIOS's into `bios`.
// Proposals of another cartridge are left out, each with a line.
bool add_missed_entries(const std::vector<std::string>& paths, const std::string& rom_path,
                        std::vector<halvex::ImageSeed>* cart, std::vector<halvex::ImageSeed>* bios) {
    if (paths.empty()) return true;
    std::vector<std::uint8_t> rom;
    std::string error;
    if (!halvex::load_image_file(rom_path, kMaxImageBytes, &rom, &error)) {
        std::fprintf(stderr, "[translate] misses: %s\n", error.c_str());
        return false;
    }
    const std::string rom_sha1 = halvex::common::sha1(rom.data(), rom.size()).hex();
    std::size_t files = 0, in_rom = 0, in_ram = 0, in_bios = 0;
    for (const std::string& path : paths) {
        const std::vector<std::string> found = halvex::miss_proposal_files(path, &error);
        if (!error.empty()) {
            std::fprintf(stderr, "[translate] misses: %s\n", error.c_str());
            return false;
        }
        for (const std::string& file : found) {
            std::vector<std::uint8_t> bytes;
            halvex::MissProposal proposal;
            if (!halvex::load_image_file(file, kMaxImageBytes, &bytes, &error) ||
                !halvex::parse_miss_proposal(std::string(bytes.begin(), bytes.end()), &proposal, &error)) {
                std::fprintf(stderr, "[translate] misses: %s: %s\n", file.c_str(), error.c_str());
                return false;
            }
            if (!proposal.sha1.empty() && proposal.sha1 != rom_sha1) {
                say("misses: %s is of another cartridge (SHA-1 %s); not used", file.c_str(),
                    proposal.sha1.c_str());
                continue;
            }
            ++files;
            for (halvex::ImageSeed& seed : proposal.entries) {
                if (seed.address <= halvex::kBiosBytes - 1) {
                    ++in_bios;
                    bios->push_back(std::move(seed));
                } else {
                    ++(seed.address >= halvex::kCartridgeBase ? in_rom : in_ram);
                    cart->push_back(std::move(seed));
                }
            }
        }
    }
    say("misses: %zu entries from %zu proposal(s) of this cartridge (%zu in the cartridge, %zu in work RAM, "
        "%zu in the BIOS)",
        in_rom + in_ram + in_bios, files, in_rom, in_ram, in_bios);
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
    ImageOptions bios_options;
    bool find_copies = false;
    std::uint32_t run_frames = 0;
    bool run_frames_given = false;
    std::vector<std::string> key_paths;
    std::vector<std::string> miss_paths;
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
        } else if (arg == "--find-code-copies") {
            find_copies = true;
        } else if (arg == "--run-frames" && has_value) {
            if (!parse_number(argv[++i], &run_frames) || run_frames == 0)
                return bad("a number of frames above 0");
            run_frames_given = true;
        } else if (arg == "--keys" && has_value) {
            key_paths.push_back(argv[++i]);
        } else if (arg == "--misses" && has_value) {
            miss_paths.push_back(argv[++i]);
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
    if (find_copies && bios_path.empty()) {
        std::fprintf(stderr,
                     "[translate] --find-code-copies needs --bios: the run takes interrupts through it\n");
        return 2;
    }
    if ((run_frames_given || !key_paths.empty()) && !find_copies) {
        std::fprintf(stderr, "[translate] --run-frames and --keys belong to the run of --find-code-copies\n");
        return 2;
    }
    std::vector<CartridgeRun> runs;
    if (find_copies && (!plan_runs(key_paths, run_frames, run_frames_given, &runs) ||
                        !add_found_code_copies(rom_path, bios_path, runs, &cart_options))) {
        return 1;
    }
    if (!add_missed_entries(miss_paths, rom_path, &cart_options.seeds, &bios_options.seeds)) return 1;
    char cart_label[] = "cartridge";
    char bios_label[] = "BIOS";
    cart_options.progress = finder_progress;
    cart_options.progress_context = cart_label;
    ImageTranslation cart;
    if (!translate(ImageKind::Cartridge, rom_path, cart_options, &cart)) return 1;
    ImageTranslation bios;
    halvex::RoutinePlan bios_plan;
    if (!bios_path.empty()) {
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
