#include "translator/image/image_translation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "common/crc32.h"
#include "common/sha1.h"
#include "machine/cart/rom_header.h"
#include "machine/system/gba_machine.h"
#include "platform/file_reader.h"

namespace halvex {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string hex8(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// The eight exception vectors at the bottom of the BIOS, each one ARM
// instruction (normally a branch to its handler).
constexpr const char* kBiosVectorNames[8] = {
    "bios_reset",      "bios_undefined", "bios_swi", "bios_prefetch_abort",
    "bios_data_abort", "bios_reserved",  "bios_irq", "bios_fiq"};

bool check_size(ImageKind kind, std::uint64_t size, std::string* error) {
    const std::string what = std::string("the ") + image_kind_name(kind) + " image";
    if (size == 0) {
        *error = what + " is empty";
        return false;
    }
    if (kind == ImageKind::Bios) {
        if (size != kBiosBytes) {
            *error = what + " holds " + std::to_string(size) + " bytes; a BIOS holds exactly 16384";
            return false;
        }
        return true;
    }
    if (size < gba::GbaMachine::kMinRomBytes) {
        *error = what + " holds " + std::to_string(size) +
                 " bytes, fewer than its 192-byte header: not a cartridge image";
        return false;
    }
    if (size > gba::GbaMachine::kMaxRomBytes) {
        *error = what + " holds " + std::to_string(size) + " bytes, more than the 32 MiB a cartridge can map";
        return false;
    }
    return true;
}

// Adds a seed when the finder can walk it, else notes why not.
void add_checked_seed(FunctionFinder& finder, const ImageSeed& seed, const char* what,
                      std::vector<std::string>* notes) {
    std::string problem;
    if (!finder.check_seed(seed.address, seed.mode, seed.source, &problem)) {
        notes->push_back(std::string(what) + " " + (seed.name.empty() ? hex8(seed.address) : seed.name) +
                         " not used: " + problem);
        return;
    }
    finder.add_seed({seed.address, seed.mode, seed.name, seed.source});
}

bool overlaps(const CodeCopy& a, const CodeCopy& b) {
    return a.dest < b.dest + b.length && b.dest < a.dest + a.length;
}

bool dest_holds(const std::vector<CodeCopy>& copies, std::uint32_t address) {
    for (const CodeCopy& c : copies) {
        if (address - c.dest < c.length) return true;
    }
    return false;
}

bool source_holds(const std::vector<CodeCopy>& copies, std::uint32_t source) {
    for (const CodeCopy& c : copies) {
        if (source - c.src < c.length) return true;
    }
    return false;
}

// The copies of the main finder (the first copy of every stretch of work
// RAM) and the versions: every later copy that shares work RAM with an
// earlier one goes into the first version none of whose copies it shares
// work RAM with.
std::vector<CodeCopy> split_copies(const std::vector<CodeCopy>& copies,
                                   std::vector<std::vector<CodeCopy>>* versions) {
    std::vector<CodeCopy> first;
    for (const CodeCopy& c : copies) {
        const bool shared =
            std::any_of(first.begin(), first.end(), [&](const CodeCopy& f) { return overlaps(f, c); });
        if (!shared) {
            first.push_back(c);
            continue;
        }
        std::vector<CodeCopy>* home = nullptr;
        for (std::vector<CodeCopy>& v : *versions) {
            if (std::none_of(v.begin(), v.end(), [&](const CodeCopy& f) { return overlaps(f, c); })) {
                home = &v;
                break;
            }
        }
        if (home == nullptr) home = &versions->emplace_back();
        home->push_back(c);
    }
    return first;
}

// A seed of the main finder: not an entry a run met in a later version of
// the code at its address.
bool main_seed(const ImageSeed& seed, const std::vector<CodeCopy>& first) {
    return seed.source == 0 || !dest_holds(first, seed.address) || source_holds(first, seed.source);
}

// The finder of one version: its copies, the entries runs met in them, and
// as guesses the entries known at the same addresses without a version of
// their own (a miss of a play, the main translation's routines there).
void find_version(const ImageTranslation& t, const ImageOptions& options, CopyVersion& v) {
    const std::uint32_t base = kCartridgeBase;
    v.finder = std::make_unique<FunctionFinder>(t.bytes.data(), t.bytes.size(), base);
    FunctionFinder& f = *v.finder;
    f.reject_implausible_guesses = true;
    f.pointer_table_lo = base;
    f.pointer_table_hi = static_cast<std::uint32_t>(base + t.bytes.size());
    for (const CodeCopy& c : v.copies) f.add_code_copy(c.dest, c.src, c.length, c.label);
    for (const ImageSeed& s : options.seeds) {
        if (!dest_holds(v.copies, s.address)) continue;
        if (s.source != 0 && !source_holds(v.copies, s.source)) continue;
        if (f.check_seed(s.address, s.mode, s.source, nullptr))
            f.add_seed({s.address, s.mode, {}, s.source, s.source == 0, false});
    }
    for (const DispatchRow& row : t.plan.table) {
        const CpuMode mode = row.thumb ? CpuMode::Thumb : CpuMode::Arm;
        if (dest_holds(v.copies, row.pc) && f.check_seed(row.pc, mode, 0, nullptr))
            f.add_seed({row.pc, mode, {}, 0, true, false});
    }
    f.run(~std::uint64_t{0});
    v.source = std::make_unique<FinderCodeSource>(f, base, true);
}

// The routines of version `index` (numbered from 1) inside its copies join
// the plan under names of their own, resolving their transfers among
// themselves; the routines of one entry are chained by their guards in
// version order, and an entry only versions have gets a row of the table.
void add_version(RoutinePlan& plan, CopyVersion& v, int index) {
    RoutinePlan own = plan_routines(*v.source, RoutineFamily::Game);
    const std::string prefix = "v" + std::to_string(index) + "_";
    RoutineNames names;
    std::vector<PlannedRoutine> kept;
    for (PlannedRoutine& r : own.routines) {
        if (!dest_holds(v.copies, r.entry)) continue;
        r.name = prefix + r.name;
        names.emplace(routine_key(r.entry, r.thumb), r.name);
        kept.push_back(std::move(r));
    }
    plan.version_names.push_back(std::move(names));
    const int names_index = static_cast<int>(plan.version_names.size()) - 1;
    // The last routine of each entry's chain so far, by key.
    std::unordered_map<std::uint64_t, std::size_t> last;
    for (std::size_t i = 0; i < plan.routines.size(); ++i) {
        const PlannedRoutine& r = plan.routines[i];
        if (r.entry >= 0x02000000u && r.entry <= 0x03FFFFFFu) last[routine_key(r.entry, r.thumb)] = i;
    }
    for (PlannedRoutine& r : kept) {
        r.names_index = names_index;
        const std::uint64_t key = routine_key(r.entry, r.thumb);
        const auto chain = last.find(key);
        if (chain != last.end()) {
            plan.routines[chain->second].guard_fallback = r.name;
        } else {
            plan.table.push_back({r.entry, r.thumb, r.name});
            plan.names.emplace(key, r.name);
        }
        plan.routines.push_back(std::move(r));
        last[key] = plan.routines.size() - 1;
        ++v.routines;
    }
    std::sort(plan.table.begin(), plan.table.end(), [](const DispatchRow& a, const DispatchRow& b) {
        return a.pc != b.pc ? a.pc < b.pc : a.thumb < b.thumb;
    });
}

bool is_halt_store(const FunctionFinder::WatchedStore& store) {
    // HALTCNT is the byte at 0x04000301; a halfword or word store at
    // 0x04000300 writes it too.
    return (store.address == kHaltControl && store.width == 1) ||
           (store.address == kHaltControl - 1 && store.width >= 2);
}

// A byte store 0x301 above its base register: HALTCNT above the I/O base
// (the usual "strb rX, [rIO, #0x301]"), also where the walk lost track of
// the base's value. Nothing else in the memory map is written that way
// often enough to matter; a wrong guess only adds an entry.
bool is_halt_pattern(const armv4t::Instr& in) {
    return in.op == armv4t::IrOp::STRB && !in.mem_offset_is_reg && in.mem_pre && in.mem_up &&
           in.mem_imm_offset == (kHaltControl & 0xFFF);
}

// What the program's own stores tell: the cartridge's interrupt handler (a
// code address stored at the BIOS's handler pointer) and the instructions
// after a write of the halt control, where the processor resumes when an
// interrupt ends the halt; and, with `data_pointers`, the code addresses its
// data holds. Each becomes a seed and the finder runs again (the new code
// may tell more); the findings go to `notes`.
void seed_from_stores(FunctionFinder& finder, bool data_pointers, ImageTranslation* out) {
    std::size_t pointer_seeds = 0;
    std::size_t seen = 0;
    std::unordered_set<std::uint64_t> scanned;  // functions searched for the halt pattern
    std::unordered_set<std::uint64_t> halt_resumes;
    auto add_halt_resume = [&](std::uint32_t store_pc, CpuMode mode) {
        const std::uint32_t next = store_pc + instruction_size(mode);
        if (finder.check_seed(next, mode, 0, nullptr) && halt_resumes.insert(seed_key(next, mode)).second) {
            finder.add_seed({next, mode, "halt_resume_" + hex8(next).substr(2)});
        }
    };
    for (int round = 0; round < 8; ++round) {
        const std::size_t seeds_before = finder.seeds.size();
        for (const Function& f : finder.functions) {
            if (!scanned.insert(seed_key(f.start, f.mode)).second) continue;
            for (std::uint32_t pc = f.start; pc < f.end; pc += instruction_size(f.mode)) {
                armv4t::Instr in;
                if (finder.fetch_instr(f, pc, &in) && is_halt_pattern(in)) add_halt_resume(pc, f.mode);
            }
        }
        for (; seen < finder.watched_stores.size(); ++seen) {
            const FunctionFinder::WatchedStore store = finder.watched_stores[seen];
            if (is_halt_store(store)) {
                add_halt_resume(store.pc, store.mode);
                continue;
            }
            if (store.address != kIrqHandlerPointer && store.address != kIrqHandlerPointerMirror) continue;
            if (store.width != 4 || !store.value_known || store.value == out->irq_handler) continue;
            const std::uint32_t v = store.value;
            const std::string at = "the interrupt handler " + hex8(v) + " (stored at " + hex8(store.pc) + ")";
            // The BIOS enters it with BX: bit 0 selects Thumb.
            const CpuMode mode = (v & 1) != 0 ? CpuMode::Thumb : CpuMode::Arm;
            const std::uint32_t address = v & ~1u;
            if (mode == CpuMode::Arm && (address & 3) != 0) {
                out->notes.push_back(at + " is not a code address (ARM, not a multiple of 4)");
                continue;
            }
            out->irq_handler = v;
            std::string problem;
            if (!finder.check_seed(address, mode, 0, &problem)) {
                out->notes.push_back(at + " is not translated: " + problem +
                                     "; without a code copy that holds it, it runs in the interpreter");
                continue;
            }
            finder.add_seed({address, mode, "irq_handler"});
            out->notes.push_back(at + " is translated from the image");
        }
        if (data_pointers) {
            for (const FunctionSeed& seed : finder.collect_data_pointer_seeds()) {
                finder.add_seed(seed);
                ++pointer_seeds;
            }
        }
        if (finder.seeds.size() == seeds_before) break;
        finder.run(~std::uint64_t{0});
    }
    if (pointer_seeds != 0) {
        out->notes.push_back(std::to_string(pointer_seeds) +
                             " code address(es) found in the image's data, taken as entries");
    }
    if (!halt_resumes.empty()) {
        out->notes.push_back(std::to_string(halt_resumes.size()) +
                             " write(s) of the halt control found: the instruction after each is an entry");
    }
}

}  // namespace

bool load_image_file(const std::string& path, std::uint64_t max_bytes, std::vector<std::uint8_t>* bytes,
                     std::string* error) {
    platform::FileReader file;
    if (!file.open(path)) {
        *error = "cannot open " + path;
        return false;
    }
    const std::int64_t size = file.size();
    if (size < 0) {
        *error = "cannot measure " + path;
        return false;
    }
    if (static_cast<std::uint64_t>(size) > max_bytes) {
        *error = path + " holds " + std::to_string(size) + " bytes, more than the " +
                 std::to_string(max_bytes) + " an image of its kind can hold";
        return false;
    }
    bytes->assign(static_cast<std::size_t>(size), 0);
    if (file.read(bytes->data(), bytes->size()) != bytes->size()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

TitleIdentity make_title_identity(const std::vector<std::uint8_t>& rom,
                                  const std::vector<std::uint8_t>* bios) {
    TitleIdentity id;
    const gba::RomHeader header = gba::parse_rom(rom.data(), rom.size());
    id.title = header.title;
    id.game_code = header.game_code;
    id.rom_sha1 = common::sha1(rom.data(), rom.size()).hex();
    id.rom_crc32 = common::crc32(rom.data(), rom.size());
    id.rom_size = rom.size();
    if (bios != nullptr) id.bios_sha1 = common::sha1(bios->data(), bios->size()).hex();
    return id;
}

const char* image_kind_name(ImageKind kind) {
    return kind == ImageKind::Bios ? "BIOS" : "cartridge";
}

bool translate_image(ImageKind kind, std::vector<std::uint8_t> bytes, const ImageOptions& options,
                     ImageTranslation* out, std::string* error) {
    if (!check_size(kind, bytes.size(), error)) return false;
    out->kind = kind;
    out->bytes = std::move(bytes);
    out->notes.clear();
    out->irq_handler = 0;
    const std::uint32_t base = kind == ImageKind::Bios ? kBiosBase : kCartridgeBase;
    out->finder = std::make_unique<FunctionFinder>(out->bytes.data(), out->bytes.size(), base);
    FunctionFinder& finder = *out->finder;
    finder.progress = options.progress;
    finder.progress_context = options.progress_context;
    // A whole image holds data beside code and nothing marks it: a guess
    // (a code pointer in a literal pool or a table) that reads as code no
    // compiler writes is dropped with everything only it led to.
    finder.reject_implausible_guesses = true;
    // Tables of code pointers are harvested when they point into the image.
    finder.pointer_table_lo = base;
    finder.pointer_table_hi = static_cast<std::uint32_t>(base + out->bytes.size());
    std::vector<std::vector<CodeCopy>> version_copies;
    const std::vector<CodeCopy> first_copies = split_copies(options.code_copies, &version_copies);
    for (const CodeCopy& copy : first_copies)
        finder.add_code_copy(copy.dest, copy.src, copy.length, copy.label);
    for (const DataRange& range : options.data_ranges)
        finder.add_data_range(range.start, range.end, range.label);

    const auto t0 = Clock::now();
    if (kind == ImageKind::Bios) {
        for (std::uint32_t i = 0; i < 8; ++i)
            finder.add_seed({base + 4 * i, CpuMode::Arm, kBiosVectorNames[i]});
    } else {
        // The cartridge starts with the ARM instruction at its first word
        // (a branch over the header).
        finder.add_seed({base, CpuMode::Arm, "cart_entry"});
        finder.watched_addresses = {kIrqHandlerPointer, kIrqHandlerPointerMirror};
    }
    finder.watched_addresses.insert({kHaltControl - 1, kHaltControl});
    for (const ImageSeed& seed : options.seeds) {
        if (main_seed(seed, first_copies)) add_checked_seed(finder, seed, "seed", &out->notes);
    }
    finder.run(~std::uint64_t{0});
    seed_from_stores(finder, kind == ImageKind::Cartridge, out);
    out->find_seconds = seconds_since(t0);

    out->source = std::make_unique<FinderCodeSource>(finder, base, kind == ImageKind::Cartridge);
    if (out->source->functions().empty()) {
        *error = std::string("no function could be found in the ") + image_kind_name(kind) + " image from " +
                 (kind == ImageKind::Bios ? "its vectors" : "its entry");
        return false;
    }
    const auto t1 = Clock::now();
    out->plan =
        plan_routines(*out->source, kind == ImageKind::Bios ? RoutineFamily::Bios : RoutineFamily::Game);
    out->versions.clear();
    if (kind == ImageKind::Cartridge) {
        for (std::vector<CodeCopy>& copies : version_copies) {
            auto v = std::make_unique<CopyVersion>();
            v->copies = std::move(copies);
            find_version(*out, options, *v);
            add_version(out->plan, *v, static_cast<int>(out->versions.size()) + 1);
            out->notes.push_back("version " + std::to_string(out->versions.size() + 1) +
                                 " of work-RAM code (" + std::to_string(v->copies.size()) +
                                 " copies over earlier ones): " + std::to_string(v->routines) + " routines");
            out->versions.push_back(std::move(v));
        }
    }
    out->plan_seconds = seconds_since(t1);
    return true;
}

}  // namespace halvex
