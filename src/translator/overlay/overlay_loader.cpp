#include "translator/overlay/overlay_loader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"
#include "common/crc32.h"
#include "machine/bios/gba_bios.h"
#include "machine/bus/gba_bus.h"
#include "platform/env_catalogue.h"
#include "platform/shared_library.h"
#include "runtime/abi/dispatch.h"
#include "runtime/active/active_machine.h"
#include "runtime/core/overlay_services.h"
#include "translator/overlay/cache_folder.h"
#include "translator/overlay/callback_table.h"
#include "translator/overlay/heal_backend.h"
#include "translator/overlay/healed_table.h"
#include "translator/overlay/overlay_build.h"
#include "translator/overlay/overlay_compile.h"
#include "translator/routine_plan.h"

namespace halvex {

namespace {

namespace fs = std::filesystem;
using platform::Env;

constexpr std::uint32_t kBiosLast = 0x3FFF;
constexpr std::uint32_t kBiosBytes = 0x4000;
constexpr std::uint32_t kRomBase = 0x08000000;
constexpr std::uint32_t kEwramBase = 0x02000000;
constexpr std::uint32_t kEwramBytes = 0x40000;
constexpr std::uint32_t kIwramBase = 0x03000000;
constexpr std::uint32_t kIwramBytes = 0x8000;

std::uint64_t key_of(std::uint32_t pc, bool thumb) {
    return (std::uint64_t{pc & ~1u} << 1) | (thumb ? 1u : 0u);
}

const char* mode_name(bool thumb) {
    return thumb ? "thumb" : "arm";
}

struct ReadyEntry {
    std::uint64_t key = 0;
    bool ok = false;
    OverlayCompiled compiled;
    BuildFault fault = BuildFault::kNone;  // how a failure ended
    bool ram = false;                      // compiled from a copy of work RAM
    std::uint32_t earlier_timeouts = 0;
    // The address the function falls through to (0: none): the next piece
    // of code its overlay dispatches to, asked for in turn so a stretch of
    // code that runs once is built in one session, not a piece a session.
    std::uint32_t falls_to = 0;
};

// Whether the code image's function [pc, end) can go on past its end: its
// last instruction is not an unconditional transfer.
bool falls_through(const OverlayWorkItem& item, std::uint32_t end) {
    const std::uint64_t size = item.ram_copy.empty() ? item.image_size : item.ram_copy.size();
    const std::uint8_t* image = item.ram_copy.empty() ? item.image : item.ram_copy.data();
    const std::uint32_t width = item.thumb ? 2u : 4u;
    if (image == nullptr || end < item.pc + width || end < item.image_base) return false;
    const std::uint64_t at = std::uint64_t{end - width} - item.image_base;
    if (at + width > size) return false;
    const std::uint8_t* p = image + at;
    const armv4t::Instr in =
        item.thumb ? armv4t::ThumbDecoder::decode(static_cast<std::uint16_t>(p[0] | p[1] << 8), end - width)
                   : armv4t::ArmDecoder::decode(
                         static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24,
                         end - width);
    return !leaves_routine(in) && end - item.image_base < size;
}

// A function whose compile ran past the time limit is asked for again once
// twice the limit has passed (a loaded machine may have recovered by then),
// and fails for the session at its third time-out.
constexpr std::uint32_t kMaxTimeouts = 3;
// A work-RAM function whose bytes changed while it compiled is asked for
// again; after this many such results it stays on the interpreter bridge.
constexpr std::uint32_t kMaxStaleRamResults = 3;

using Clock = std::chrono::steady_clock;

struct RetryState {
    Clock::time_point not_before;
    std::uint32_t timeouts = 0;
};

// --- Loader state: the game thread's ------------------------------------------
bool s_active = false;
bool s_ever_active = false;
HealBackend s_backend = HealBackend::kTcc;
std::string s_cache_base;
std::string s_active_cache_dir;
std::vector<std::uint8_t> s_bios_bytes;
// Switches read at start-up, so the worker never reads the environment.
bool s_sync = false;
bool s_ram_heal = false;
bool s_verbose = false;
// The one table every overlay receives is the head of this block: overlays
// built by an optimising compiler read the fast-path block behind it.
GbaOverlayCallbackBlock s_callback_block{};
GbaOverlayCallbacks& g_callbacks = s_callback_block.table;

HealedTable g_healed;
std::unordered_set<std::uint64_t> s_inflight;
std::unordered_set<std::uint64_t> s_failed;
// Timed-out functions waiting to be asked for again, and work-RAM functions
// whose compiled bytes had changed by the time they were ready.
std::unordered_map<std::uint64_t, RetryState> s_retry;
std::unordered_map<std::uint64_t, std::uint32_t> s_stale_ram;
// Libraries of work-RAM functions in the cache, by key, not yet loaded: a
// request loads the one whose bytes work RAM holds (its end learnt from the
// library the first time it is opened).
struct RamCandidate {
    std::uint32_t crc = 0;
    std::string dir;
    std::uint32_t end = 0;  // 0: not known yet
};
std::unordered_map<std::uint64_t, std::vector<RamCandidate>> s_ram_cached;
std::atomic<std::uint64_t> s_native_calls_total{0};
std::atomic<std::uint64_t> s_game_thread_compile_ns{0};
// Held by the game thread while it changes the table or the sets, and by
// readers on other threads; dispatch (on the game thread) reads without it.
std::mutex s_table_mtx;

// --- Worker state ---------------------------------------------------------------
std::deque<OverlayWorkItem> s_work;
std::mutex s_work_mtx;
std::condition_variable s_work_cv;
// The worker is compiling an item it took (under s_work_mtx); s_idle_cv is
// told whenever it finishes one.
bool s_busy = false;
std::condition_variable s_idle_cv;
std::atomic<bool> s_stop{false};
std::thread s_worker;
std::deque<ReadyEntry> s_ready;
std::mutex s_ready_mtx;
std::atomic<std::uint32_t> s_ready_pending{0};

// A relaxed counter increment by its only writer.
void bump(std::atomic<std::uint64_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool is_work_ram(std::uint32_t pc) {
    return (pc >= kEwramBase && pc < kEwramBase + kEwramBytes) ||
           (pc >= kIwramBase && pc < kIwramBase + kIwramBytes);
}

// The active machine's work RAM that holds pc: its bytes, guest base and size.
bool ram_region(std::uint32_t pc, const std::uint8_t** ram, std::uint32_t* base, std::uint32_t* bytes) {
    const gba::GbaBus* bus = active_bus();
    if (bus == nullptr) return false;
    if (pc >= kEwramBase && pc < kEwramBase + kEwramBytes) {
        *ram = bus->ewram;
        *base = kEwramBase;
        *bytes = kEwramBytes;
        return true;
    }
    if (pc >= kIwramBase && pc < kIwramBase + kIwramBytes) {
        *ram = bus->iwram;
        *base = kIwramBase;
        *bytes = kIwramBytes;
        return true;
    }
    return false;
}

// The variant of a work-RAM entry that work RAM holds now, or null.
const RamVariant* current_ram_variant(const HealedEntry& e) {
    const std::uint8_t* ram = nullptr;
    std::uint32_t base = 0, bytes = 0;
    if (!ram_region(e.pc, &ram, &base, &bytes)) return nullptr;
    const std::uint8_t* live = ram + (e.pc - base);
    for (const RamVariant& v : e.ram) {
        if (v.end - base <= bytes && std::memcmp(live, v.bytes.data(), v.bytes.size()) == 0) return &v;
    }
    return nullptr;
}

// Whether dispatch would run an overlay for the entry now.
bool runnable(const HealedEntry& e) {
    if (e.fn == nullptr) return false;
    return e.ram.empty() || current_ram_variant(e) != nullptr;
}

// The entry of a compiled function's overlay (under the table's lock).
void fill_entry(HealedEntry& e, const OverlayCompiled& c) {
    e.pc = c.pc;
    e.thumb = c.thumb;
    e.fn = c.fn;
    e.module = c.module;
    e.crc = c.crc;
    e.end = c.end;
}

// A work-RAM overlay joins the variants of its address, with the bytes of
// its function as work RAM holds them now (those it was built from).
void install_ram_variant(std::uint64_t key, const OverlayCompiled& c) {
    const std::uint8_t* ram = nullptr;
    std::uint32_t base = 0, bytes = 0;
    if (!ram_region(c.pc, &ram, &base, &bytes) || c.end <= c.pc || c.end - base > bytes) return;
    RamVariant v;
    v.bytes.assign(ram + (c.pc - base), ram + (c.end - base));
    v.fn = c.fn;
    v.module = c.module;
    v.crc = c.crc;
    v.end = c.end;
    std::lock_guard<std::mutex> lock(s_table_mtx);
    HealedEntry& e = g_healed.at(key);
    fill_entry(e, c);
    e.ram.push_back(std::move(v));
}

// The extents of the installed overlays of the cartridge and the BIOS, by
// instruction set: start -> end. An address inside one is code an overlay
// holds; a request for it builds nothing (the bridge runs it to the next
// entry an overlay serves).
std::map<std::uint32_t, std::uint32_t> s_extents[2];
std::uint64_t s_resume_entries = 0;  // entries of g_healed that are resume points

bool inside_installed(std::uint32_t pc, bool thumb) {
    const std::map<std::uint32_t, std::uint32_t>& extents = s_extents[thumb ? 1 : 0];
    auto it = extents.upper_bound(pc);
    // Extents may nest: a few before it are looked at.
    for (int n = 0; it != extents.begin() && n < 4; ++n) {
        --it;
        if (pc > it->first && pc < it->second) return true;
    }
    return false;
}

void install_healed(std::uint64_t key, const OverlayCompiled& c) {
    if (is_work_ram(c.pc)) {
        install_ram_variant(key, c);
        return;
    }
    {
        // Its resume points, unless another overlay serves one already.
        std::lock_guard<std::mutex> lock(s_table_mtx);
        for (const auto& [at, routine] : c.resumes) {
            const std::uint64_t resume_key = key_of(at, c.thumb);
            if (g_healed.find(resume_key) != nullptr) continue;
            HealedEntry& r = g_healed.at(resume_key);
            r.pc = at;
            r.thumb = c.thumb;
            r.fn = routine;
            r.module = c.module;
            r.crc = c.crc;
            r.end = c.end;
            r.resume = true;
            ++s_resume_entries;
        }
        s_extents[c.thumb ? 1 : 0][c.pc] = std::max(s_extents[c.thumb ? 1 : 0][c.pc], c.end);
    }
    std::lock_guard<std::mutex> lock(s_table_mtx);
    HealedEntry& e = g_healed.at(key);
    // A resume point of another overlay becomes a function of its own.
    if (e.resume) --s_resume_entries;
    fill_entry(e, c);
    e.resume = false;
    e.calls.store(0, std::memory_order_relaxed);
}

void mark_failed(std::uint64_t key) {
    std::lock_guard<std::mutex> lock(s_table_mtx);
    s_failed.insert(key);
}

// The cartridge ROM of the active bus when it holds pc.
bool rom_image_for(std::uint32_t pc, OverlayWorkItem* item) {
    const gba::GbaBus* bus = active_bus();
    if (bus == nullptr || bus->rom == nullptr || bus->rom_size == 0) return false;
    if (pc < kRomBase || std::uint64_t{pc} >= kRomBase + bus->rom_size) return false;
    item->image = bus->rom;
    item->image_size = bus->rom_size;
    item->image_base = kRomBase;
    return true;
}

bool bios_image_for(OverlayWorkItem* item) {
    if (s_bios_bytes.empty()) return false;
    item->image = s_bios_bytes.data();
    item->image_size = s_bios_bytes.size();
    item->image_base = 0;
    return true;
}

// The code image of a request: the cartridge ROM, the BIOS copy, or with
// HALVEX_RAM_OVERLAY_HEAL a copy of the work RAM that holds pc, taken now.
bool pick_code_image(std::uint32_t pc, OverlayWorkItem* item, bool* ram) {
    *ram = false;
    if (pc > kBiosLast ? rom_image_for(pc, item) : bios_image_for(item)) return true;
    const gba::GbaBus* bus = active_bus();
    if (!s_ram_heal || bus == nullptr) return false;
    if (pc >= kEwramBase && pc < kEwramBase + kEwramBytes) {
        item->ram_copy.assign(bus->ewram, bus->ewram + kEwramBytes);
        item->image_base = kEwramBase;
    } else if (pc >= kIwramBase && pc < kIwramBase + kIwramBytes) {
        item->ram_copy.assign(bus->iwram, bus->iwram + kIwramBytes);
        item->image_base = kIwramBase;
    } else {
        return false;
    }
    *ram = true;
    return true;
}

// Twice the compile time limit: the wait before a timed-out function is
// asked for again.
Clock::duration retry_delay() {
    return 2 * overlay_compile_time_limit();
}

// The FAILED line of a failed compile. A time-out that is not the function's
// last says when it is tried again; a cancelled compile (the game is ending)
// says nothing.
void report_failure(const char* what, std::uint32_t pc, bool thumb, const std::string& error,
                    BuildFault fault, std::uint32_t earlier_timeouts) {
    if (fault == BuildFault::kCancelled) return;
    if (fault == BuildFault::kTimedOut && earlier_timeouts + 1 < kMaxTimeouts) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(retry_delay()).count();
        std::fprintf(stderr, "self_heal: %s for 0x%08X (%s): %s - trying again in %lld ms.\n", what, pc,
                     mode_name(thumb), error.c_str(), static_cast<long long>(ms));
        return;
    }
    std::fprintf(stderr,
                 "self_heal: %s for 0x%08X (%s): %s - staying on the interpreter bridge this session.\n",
                 what, pc, mode_name(thumb), error.c_str());
}

// Where a failed compile leaves its key (game thread): a time-out waits for
// its retry unless it was the function's last, a cancelled compile is simply
// forgotten, anything else fails for the session.
void settle_failure(std::uint64_t key, BuildFault fault, std::uint32_t earlier_timeouts) {
    if (fault == BuildFault::kCancelled) return;
    if (fault == BuildFault::kTimedOut && earlier_timeouts + 1 < kMaxTimeouts) {
        s_retry[key] = {Clock::now() + retry_delay(), earlier_timeouts + 1};
        return;
    }
    s_retry.erase(key);
    mark_failed(key);
}

// A work-RAM overlay is compiled from a copy taken at the miss; it is
// installed only while the memory still holds the bytes it was built from.
bool ram_bytes_unchanged(const OverlayCompiled& c) {
    const gba::GbaBus* bus = active_bus();
    if (bus == nullptr) return false;
    const std::uint8_t* ram = nullptr;
    std::uint32_t base = 0;
    std::uint32_t bytes = 0;
    if (c.pc >= kEwramBase && c.pc < kEwramBase + kEwramBytes) {
        ram = bus->ewram;
        base = kEwramBase;
        bytes = kEwramBytes;
    } else if (c.pc >= kIwramBase && c.pc < kIwramBase + kIwramBytes) {
        ram = bus->iwram;
        base = kIwramBase;
        bytes = kIwramBytes;
    }
    if (ram == nullptr || c.end <= c.pc || c.end - base > bytes) return false;
    return common::crc32(ram + (c.pc - base), c.end - c.pc) == c.crc;
}

void worker_main() {
    for (;;) {
        OverlayWorkItem item;
        {
            std::unique_lock<std::mutex> lock(s_work_mtx);
            s_work_cv.wait(lock, [] { return s_stop.load() || !s_work.empty(); });
            // Shutdown empties the queue first; a stop with nothing queued ends.
            if (s_work.empty()) return;
            item = std::move(s_work.front());
            s_work.pop_front();
            s_busy = true;
        }
        ReadyEntry ready;
        ready.key = key_of(item.pc, item.thumb);
        ready.ram = !item.ram_copy.empty();
        ready.earlier_timeouts = item.earlier_timeouts;
        std::string error;
        ready.ok = overlay_compile_one(item, s_active_cache_dir, &g_callbacks, true, s_backend,
                                       &ready.compiled, &error, &ready.fault);
        if (ready.ok && !ready.ram && falls_through(item, ready.compiled.end))
            ready.falls_to = ready.compiled.end;
        if (ready.ok && s_verbose) {
            std::fprintf(stderr,
                         "self_heal: HEALED %s0x%08X (%s) -> native via %s (crc=%08X, [0x%08X,0x%08X)); the "
                         "interpreter bridge stops for this PC.\n",
                         ready.ram ? "RAM " : "", item.pc, mode_name(item.thumb),
                         heal_backend_name(s_backend), ready.compiled.crc, item.pc, ready.compiled.end);
        } else if (!ready.ok) {
            report_failure("compile FAILED", item.pc, item.thumb, error, ready.fault, item.earlier_timeouts);
        }
        if (!ready.ok) ready.compiled = OverlayCompiled{};
        {
            std::lock_guard<std::mutex> lock(s_ready_mtx);
            s_ready.push_back(std::move(ready));
            s_ready_pending.fetch_add(1);
        }
        {
            std::lock_guard<std::mutex> lock(s_work_mtx);
            s_busy = false;
        }
        s_idle_cv.notify_all();
    }
}

bool upper_hex(const std::string& text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// The 23-character name of a cached library: "%08X_%08X_%c.dll".
bool is_library_name(const std::string& name) {
    return name.size() == kOverlayLibraryNameLength && name.compare(19, 4, kOverlayLibrarySuffix) == 0 &&
           name[8] == '_' && name[17] == '_' && (name[18] == 'a' || name[18] == 't') &&
           upper_hex(name, 0, 8) && upper_hex(name, 9, 8);
}

// Loads the libraries of one back end's folder, in listing order of their
// functions. A function any earlier folder had a library for is not tried
// again here, whether or not that library loaded. Of a function's libraries
// in this folder (one per CRC of its bytes) the one whose bytes the code
// image still holds is loaded; the check reads the function's end from the
// library itself, so no function is searched for. Work-RAM overlays are
// kept as candidates, loaded when a request finds work RAM holding their
// bytes; BIOS overlays without a BIOS are never loaded. Failures are silent.
unsigned warm_load_folder(const std::string& dir, std::unordered_set<std::uint64_t>& seen) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    std::string why;
    if (!cache_folder_is_private(s_cache_base, dir, &why)) {
        std::fprintf(stderr, "self_heal: not loading overlays from \"%s\": %s\n", dir.c_str(), why.c_str());
        return 0;
    }
    fs::directory_iterator it(dir, ec);
    if (ec) return 0;
    std::vector<std::uint64_t> order;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> crcs;
    // An entry that cannot be read ends the listing; what was listed counts.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string name = it->path().filename().string();
        if (!is_library_name(name)) continue;
        const auto pc = static_cast<std::uint32_t>(std::strtoul(name.substr(0, 8).c_str(), nullptr, 16));
        const auto crc = static_cast<std::uint32_t>(std::strtoul(name.substr(9, 8).c_str(), nullptr, 16));
        const std::uint64_t key = key_of(pc, name[18] == 't');
        if (seen.count(key) != 0) continue;
        std::vector<std::uint32_t>& list = crcs[key];
        if (list.empty()) order.push_back(key);
        list.push_back(crc);
    }
    unsigned loaded = 0;
    for (const std::uint64_t key : order) {
        seen.insert(key);
        OverlayWorkItem item;
        item.pc = static_cast<std::uint32_t>(key >> 1);
        item.thumb = (key & 1) != 0;
        if (is_work_ram(item.pc)) {
            // Loaded when the game's work RAM holds one of them (a request).
            for (const std::uint32_t crc : crcs[key]) s_ram_cached[key].push_back({crc, dir, 0});
            continue;
        }
        if (!(item.pc > kBiosLast ? rom_image_for(item.pc, &item) : bios_image_for(&item))) continue;
        for (const std::uint32_t crc : crcs[key]) {
            OverlayCompiled compiled;
            if (!overlay_load_cached(item, crc, dir, &g_callbacks, &compiled, nullptr)) continue;
            install_healed(key, compiled);
            ++loaded;
            break;
        }
    }
    return loaded;
}

// Loads the cached library of the work-RAM function at pc whose bytes work
// RAM holds now, if the cache has one; true when it was installed.
bool load_cached_ram_variant(std::uint64_t key, std::uint32_t pc, bool thumb) {
    const auto it = s_ram_cached.find(key);
    if (it == s_ram_cached.end()) return false;
    const std::uint8_t* ram = nullptr;
    std::uint32_t base = 0, bytes = 0;
    if (!ram_region(pc, &ram, &base, &bytes)) return false;
    std::vector<RamCandidate>& candidates = it->second;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        RamCandidate& c = candidates[i];
        // Known ends are checked without opening the library.
        if (c.end != 0 &&
            (c.end <= pc || c.end - base > bytes || common::crc32(ram + (pc - base), c.end - pc) != c.crc)) {
            continue;
        }
        OverlayWorkItem item;
        item.pc = pc;
        item.thumb = thumb;
        item.image = ram;
        item.image_size = bytes;
        item.image_base = base;
        OverlayCompiled compiled;
        std::uint32_t extent = 0;
        if (overlay_load_cached(item, c.crc, c.dir, &g_callbacks, &compiled, nullptr, &extent)) {
            install_ram_variant(key, compiled);
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        if (extent == 0) {
            // Gone, refused or unusable: not tried again.
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
        } else {
            c.end = extent;
        }
    }
    return false;
}

bool selfheal_recompile_off(const char** reason) {
    const char* v = platform::env_text(Env::kSelfhealRecompile);
    if (v == nullptr || v[0] == '\0') {
        *reason = "build default";
        return true;
    }
    if (std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "off") == 0) {
        *reason = "HALVEX_SELFHEAL_RECOMPILE=0";
        return true;
    }
    return false;
}

void install_runtime_services() {
    runtime::OverlayServices services;
    services.request_compile = overlay_request_compile;
    services.query = overlay_query;
    services.counters = overlay_counters;
    services.was_enabled = overlay_was_enabled;
    services.routine_installed = overlay_routine_installed;
    runtime::set_overlay_services(services);
    g_runtime_overlay_dispatch_hook = overlay_try_dispatch;
}

}  // namespace

void overlay_loader_init(const std::string& cache_base, const std::string& rom_sha1_hex,
                         const gba::GbaBios* bios) {
    if (s_worker.joinable()) overlay_loader_shutdown();
    install_runtime_services();

    if (platform::env_on(Env::kStrictStatic)) {
        s_active = false;
        std::printf(
            "strict_static=ENABLED self_heal_recompile=DISABLED cache_load=DISABLED "
            "interpreter_bridge=ABORT\n");
        return;
    }
    const char* reason = nullptr;
    if (selfheal_recompile_off(&reason)) {
        s_active = false;
        std::printf("self_heal_recompile=DISABLED (%s - pure Stage-1 interpreter bridge this session)\n",
                    reason);
        return;
    }

    const char* env_base = platform::env_text(Env::kHealCache);
    const std::string base = env_base != nullptr   ? env_base
                             : !cache_base.empty() ? cache_base
                                                   : "vantry_cache";
    s_cache_base = (fs::path(base) / rom_sha1_hex).string();

    s_backend = choose_heal_backend();
    s_active_cache_dir = cache_dir_for(s_cache_base, s_backend);
    create_private_folders(s_active_cache_dir);
    std::string why;
    if (!cache_folder_is_private(base, s_active_cache_dir, &why)) {
        s_active = false;
        std::fprintf(stderr,
                     "self_heal: refusing the overlay cache: %s; overlays are neither built nor loaded\n",
                     why.c_str());
        std::printf(
            "self_heal_recompile=DISABLED (cache folder not private - pure Stage-1 interpreter bridge this "
            "session)\n");
        return;
    }

    s_bios_bytes.clear();
    if (bios != nullptr && bios->loaded) {
        s_bios_bytes.assign(kBiosBytes, 0);
        for (std::uint32_t i = 0; i < kBiosBytes; ++i) s_bios_bytes[i] = bios->read8(i);
    }

    fill_overlay_callbacks(s_callback_block);
    s_sync = platform::env_on(Env::kSyncOverlayHeal);
    s_ram_heal = platform::env_on(Env::kRamOverlayHeal);
    s_verbose = platform::env_on(Env::kSelfhealVerbose);
    overlay_compile_time_limit();  // read before the worker starts
    overlay_cancel_builds(false);
    s_active = true;
    s_ever_active = true;

    // The gcc folder first, then the tcc folder, whichever back end is active.
    std::unordered_set<std::uint64_t> seen;
    unsigned warm = warm_load_folder(cache_dir_for(s_cache_base, HealBackend::kGcc), seen);
    warm += warm_load_folder(cache_dir_for(s_cache_base, HealBackend::kTcc), seen);

    s_stop.store(false);
    s_worker = std::thread(worker_main);

    std::printf("self_heal_recompile=ENABLED backend=%s cache=\"%s\" warm_loaded=%u\n",
                heal_backend_name(s_backend), s_active_cache_dir.c_str(), warm);
    std::fflush(stdout);
}

void overlay_loader_shutdown() {
    if (s_worker.joinable()) {
        // Nothing queued is compiled any more, and the compiler still running
        // is killed: a slow or hanging compiler must not hold up the exit.
        std::deque<OverlayWorkItem> dropped;
        {
            std::lock_guard<std::mutex> lock(s_work_mtx);
            dropped.swap(s_work);
            s_stop.store(true);
        }
        overlay_cancel_builds(true);
        s_work_cv.notify_all();
        s_worker.join();
        std::lock_guard<std::mutex> lock(s_table_mtx);
        for (const OverlayWorkItem& item : dropped) s_inflight.erase(key_of(item.pc, item.thumb));
    }
    overlay_drain_ready();
    s_active = false;
}

void overlay_finish_queue() {
    if (!s_worker.joinable()) return;
    // Installing a result asks for the code it falls through to, and that
    // request is queued work too: the queue is finished when a drain has
    // asked for nothing more. Each function is asked for once a session, so
    // the chain ends.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(s_work_mtx);
            s_idle_cv.wait(lock, [] { return s_work.empty() && !s_busy; });
        }
        overlay_drain_ready();
        std::lock_guard<std::mutex> lock(s_work_mtx);
        if (s_work.empty() && !s_busy) return;
    }
}

void overlay_drain_ready() {
    if (s_ready_pending.load(std::memory_order_acquire) == 0) return;
    std::deque<ReadyEntry> ready;
    {
        std::lock_guard<std::mutex> lock(s_ready_mtx);
        ready.swap(s_ready);
        s_ready_pending.store(0);
    }
    for (const ReadyEntry& r : ready) {
        {
            std::lock_guard<std::mutex> lock(s_table_mtx);
            s_inflight.erase(r.key);
        }
        if (!r.ok) {
            settle_failure(r.key, r.fault, r.earlier_timeouts);
        } else if (r.ram && !ram_bytes_unchanged(r.compiled)) {
            // The game changed the code while it compiled: a later miss asks
            // again with the bytes it then holds.
            platform::SharedLibrary::unload(r.compiled.module);
            if (++s_stale_ram[r.key] >= kMaxStaleRamResults) mark_failed(r.key);
            if (s_verbose) {
                std::fprintf(stderr,
                             "self_heal: RAM 0x%08X (%s) changed while it compiled; the overlay is not "
                             "installed.\n",
                             r.compiled.pc, mode_name(r.compiled.thumb));
            }
        } else {
            s_retry.erase(r.key);
            install_healed(r.key, r.compiled);
            if (r.falls_to != 0) overlay_request_compile(r.falls_to, r.compiled.thumb);
        }
    }
}

bool overlay_request_compile(std::uint32_t pc, bool thumb) {
    if (!s_active) return false;
    pc &= ~1u;
    const std::uint64_t key = key_of(pc, thumb);
    if (const HealedEntry* e = g_healed.find(key); e != nullptr && runnable(*e)) return true;
    if (s_inflight.count(key) != 0 || s_failed.count(key) != 0) return false;
    // A work-RAM function the cache holds a library for, as work RAM holds
    // it now: loaded at once, with no search for the function.
    if (is_work_ram(pc) && load_cached_ram_variant(key, pc, thumb)) return true;
    // Code inside an installed overlay (a resume after a yield, a loop head
    // met by the bridge): nothing to build; the bridge reaches an entry an
    // overlay serves soon.
    if (!is_work_ram(pc) && inside_installed(pc, thumb)) return false;
    std::uint32_t earlier_timeouts = 0;
    if (const auto retry = s_retry.find(key); retry != s_retry.end()) {
        if (Clock::now() < retry->second.not_before) return false;
        earlier_timeouts = retry->second.timeouts;
    }

    OverlayWorkItem item;
    item.pc = pc;
    item.thumb = thumb;
    item.earlier_timeouts = earlier_timeouts;
    bool ram = false;
    if (!pick_code_image(pc, &item, &ram)) {
        // No image can serve it (no BIOS copy, a mirror, another region, or
        // work RAM without HALVEX_RAM_OVERLAY_HEAL): never asked for again.
        mark_failed(key);
        return false;
    }

    // Only HALVEX_SYNC_OVERLAY_HEAL compiles on the game thread: work-RAM
    // code travels to the worker as the copy taken now, and is installed
    // only if the memory still holds it then.
    if (s_sync) {
        const auto t0 = std::chrono::steady_clock::now();
        OverlayCompiled out;
        std::string error;
        BuildFault fault = BuildFault::kNone;
        const bool ok = overlay_compile_one(item, s_active_cache_dir, &g_callbacks, true, s_backend, &out,
                                            &error, &fault);
        s_game_thread_compile_ns.fetch_add(static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                .count()));
        if (ok) {
            s_retry.erase(key);
            install_healed(key, out);
            if (s_verbose) {
                std::fprintf(stderr,
                             "self_heal: HEALED %s0x%08X (%s) -> native via %s (crc=%08X, [0x%08X,0x%08X)); "
                             "dispatching immediately.\n",
                             ram ? "RAM " : "", pc, mode_name(thumb), heal_backend_name(s_backend), out.crc,
                             pc, out.end);
            }
            return true;
        }
        settle_failure(key, fault, earlier_timeouts);
        report_failure("sync compile FAILED", pc, thumb, error, fault, earlier_timeouts);
        return false;
    }

    {
        std::lock_guard<std::mutex> lock(s_table_mtx);
        s_inflight.insert(key);
    }
    {
        std::lock_guard<std::mutex> lock(s_work_mtx);
        s_work.push_back(std::move(item));
    }
    s_work_cv.notify_one();
    return false;
}

bool overlay_query(std::uint32_t pc, bool thumb, std::uint64_t* calls) {
    std::lock_guard<std::mutex> lock(s_table_mtx);
    const HealedEntry* e = g_healed.find(key_of(pc, thumb));
    if (e == nullptr) return false;
    if (calls != nullptr) *calls = e->calls.load(std::memory_order_relaxed);
    return true;
}

void overlay_counters(std::uint64_t* healed, std::uint64_t* native_calls, std::uint64_t* in_flight,
                      std::uint64_t* failed) {
    std::lock_guard<std::mutex> lock(s_table_mtx);
    if (healed != nullptr) *healed = g_healed.size() - s_resume_entries;
    if (native_calls != nullptr) *native_calls = s_native_calls_total.load(std::memory_order_relaxed);
    if (in_flight != nullptr) *in_flight = s_inflight.size();
    if (failed != nullptr) *failed = s_failed.size();
}

bool overlay_routine_installed(std::uint32_t pc, bool thumb) {
    if (!s_active) return false;
    const HealedEntry* e = g_healed.find(key_of(pc, thumb));
    if (e != nullptr && runnable(*e)) return true;
    // The bridge asks at every transfer it makes: the cartridge's and the
    // BIOS's code it runs is asked for too (work RAM is asked for where it
    // misses, calls or loops: each request copies the memory), so what ran
    // is built in the session it ran in and a later session finds it all in
    // the cache.
    if (!is_work_ram(pc)) overlay_request_compile(pc, thumb);
    return false;
}

bool overlay_enabled() {
    return s_active;
}

bool overlay_was_enabled() {
    return s_ever_active;
}

std::uint64_t overlay_game_thread_compile_ns() {
    return s_game_thread_compile_ns.load(std::memory_order_relaxed);
}

const GbaOverlayCallbacks* overlay_callback_table() {
    return &g_callbacks;
}

const std::string& overlay_active_cache_dir() {
    return s_active_cache_dir;
}

void overlay_loader_reset() {
    overlay_loader_shutdown();
    std::lock_guard<std::mutex> lock(s_table_mtx);
    s_ever_active = false;
    s_backend = HealBackend::kTcc;
    s_cache_base.clear();
    s_active_cache_dir.clear();
    s_bios_bytes.clear();
    s_sync = s_ram_heal = s_verbose = false;
    s_callback_block = GbaOverlayCallbackBlock{};
    g_healed.clear();
    s_extents[0].clear();
    s_extents[1].clear();
    s_resume_entries = 0;
    s_inflight.clear();
    s_failed.clear();
    s_retry.clear();
    s_stale_ram.clear();
    s_ram_cached.clear();
    s_native_calls_total.store(0);
    s_game_thread_compile_ns.store(0);
    overlay_cancel_builds(false);
    reset_gcc_toolchain_probe();
}

}  // namespace halvex

extern "C" int overlay_try_dispatch(std::uint32_t pc, std::uint32_t thumb) {
    using namespace halvex;
    if (!s_active) return 0;
    HealedEntry* e = g_healed.find(key_of(pc, thumb != 0));
    if (e == nullptr || e->fn == nullptr) return 0;
    void (*fn)() = e->fn;
    if (!e->ram.empty()) [[unlikely]] {
        // Work-RAM code runs as an overlay only while work RAM holds the
        // bytes one was built from; other code there goes to the miss
        // handler (the bridge, and a request for that code).
        const RamVariant* v = current_ram_variant(*e);
        if (v == nullptr) return 0;
        fn = v->fn;
    }
    bump(e->calls);
    bump(s_native_calls_total);
    fn();
    return 1;
}
