// The self-heal miss log, its clustering into probable jump tables and the
// three reports: the stdout coverage report, the TOML proposal fragment and
// the JSON coverage summary.

#include "runtime/diag/self_heal.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

#include "common/json_writer.h"
#include "platform/replacing_file.h"
#include "runtime/abi/symbols.h"
#include "runtime/core/overlay_services.h"

namespace halvex {

namespace {

struct MissRec {
    bool thumb = false;                   // written under the lock
    std::atomic<std::uint64_t> count{0};  // written by the game thread alone
    bool top_level_logged = false;        // the game thread's alone
};

struct Identity {
    std::string title;
    std::string code;
    std::string sha1;
};

std::mutex s_lock;  // guards s_misses and s_identity
// The map's ascending order is what the clustering expects of a snapshot, and its nodes never
// move, which lets `s_recent` keep plain pointers to records.
std::map<std::uint32_t, MissRec> s_misses;
Identity s_identity;

// The game thread's note of the records it met last, so a miss at an
// address it met before takes no lock: a record stays where it is in the
// map until the reset, which runs only while no guest code does and empties
// the note too. A slot holds its address plus one (addresses are even), 0
// when empty.
struct RecentRecord {
    std::uint32_t pc_plus_one = 0;
    MissRec* rec = nullptr;
};
// Must stay a power of two, because `record_of` masks with the size minus one.
constexpr std::uint32_t kRecentRecords = 256;
RecentRecord s_recent[kRecentRecords];

// The slow path, kept out of line so that a repeated miss costs only the slot check. An unknown
// address gets a fresh record with count 0 and ARM mode. Overwriting the slot drops only the
// shortcut to the former record, which stays in the map. The reference is used after the lock is
// released; that holds because records are removed only by the reset.
__attribute__((noinline)) MissRec& new_record_of(std::uint32_t pc, RecentRecord& slot) {
    std::lock_guard<std::mutex> hold(s_lock);
    MissRec& r = s_misses[pc];
    slot = {pc + 1, &r};
    return r;
}

// Each address has one possible slot, chosen by the bits above bit 0. 0x08000100 gives 0x04000080,
// so slot 128; 0x08000300, 512 bytes higher, gives slot 128 too, and the two displace each other.
// An even address plus one is never 0, so an empty slot with its null pointer cannot pass for a
// hit.
inline MissRec& record_of(std::uint32_t pc) {
    RecentRecord& slot = s_recent[(pc >> 1) & (kRecentRecords - 1)];
    if (slot.pc_plus_one == pc + 1) [[likely]]
        return *slot.rec;
    return new_record_of(pc, slot);
}

// Limits shared by the stdout report, the fragment and the JSON, so that all three flag the same
// runs for the same misses. The gap is in bytes, the run in distinct addresses.
constexpr std::uint32_t kClusterMaxGap = 128;
constexpr std::uint64_t kClusterMinRun = 3;

const char* mode_name(bool thumb) {
    return thumb ? "thumb" : "arm";
}

// Returns a copy, so callers can format the strings without holding the lock while another thread
// may set new ones.
Identity identity() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_identity;
}

struct OverlayCounts {
    std::uint64_t healed = 0, native_calls = 0, in_flight = 0, failed = 0;
};

OverlayCounts overlay_counts() {
    OverlayCounts c;
    runtime::overlay_counters(&c.healed, &c.native_calls, &c.in_flight, &c.failed);
    return c;
}

// One flag per miss: whether its cluster is a candidate; and their number.
struct Candidates {
    std::vector<bool> member;
    std::size_t regions = 0;
};

// Spreads the cluster verdicts over single misses. `member` runs parallel to `misses`, so the
// flags fit only the vector passed in, not a later snapshot.
Candidates find_candidates(const std::vector<SelfHealMiss>& misses) {
    Candidates c;
    c.member.assign(misses.size(), false);
    for (const SelfHealCluster& k : self_heal_cluster_misses(misses, kClusterMaxGap, kClusterMinRun)) {
        if (!k.candidate) continue;
        ++c.regions;
        for (std::uint64_t i = k.begin; i < k.end; ++i) c.member[i] = true;
    }
    return c;
}

// A comment line of the fragment must stay one line.
std::string comment_text(const std::string& s) {
    if (s.empty()) return "(unknown)";
    std::string out = s;
    for (char& ch : out) {
        if (ch == '\n' || ch == '\r') ch = ' ';
    }
    return out;
}

void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends one formatted piece of at most 255 characters. Text of unknown length, such as the
// title, goes through the JSON escaper instead.
void append_format(std::string& out, const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it stored. For a result
    // of 300 only 255 characters are in `buf`, and appending 300 would read past it. An error
    // gives a negative result and adds nothing.
    if (n > 0)
        out.append(buf,
                   static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

constexpr const char* kFragmentHeader =
    "# vantry_master_misses.toml.frag — AUTO-GENERATED proposal.\n"
    "# These guest PCs were reached by runtime_dispatch with no generated\n"
    "# function and were bridged through the interpreter this session.\n"
    "# A HUMAN reviews these and merges the genuine ones into the binary's\n"
    "# config; this file is NEVER auto-merged (PRINCIPLES.md \"Never\n"
    "# auto-write game.toml\").\n"
    "#\n"
    "# Proposal shapes:\n"
    "#   [[extra_func]]  — a standalone missed function entry.\n"
    "#   [[jump_table]]  — flagged in a comment when a tight run of\n"
    "#       consecutive same-mode misses looks like a computed-jump\n"
    "#       switch's case targets. Sizing the table covers the whole\n"
    "#       switch in ONE entry; prefer it over the per-case [[extra_func]].\n"
    "# BIOS PCs (< 0x4000) belong in bios/gba_bios.toml; cart PCs in the\n"
    "# game's game.toml.\n";

// Writes one [[extra_func]] entry for each miss, including those in a candidate cluster, where the
// comment above the run and the note in each entry point to the table instead. The choice is left
// to the person merging.
void write_fragment(std::FILE* f, const std::vector<SelfHealMiss>& misses, const Identity& id) {
    std::fputs(kFragmentHeader, f);
    std::fprintf(f, "#\n# game:  %s\n# code:  %s\n# sha1:  %s\n\n", comment_text(id.title).c_str(),
                 comment_text(id.code).c_str(), comment_text(id.sha1).c_str());
    for (const SelfHealCluster& k : self_heal_cluster_misses(misses, kClusterMaxGap, kClusterMinRun)) {
        const std::size_t members = static_cast<std::size_t>(k.end - k.begin);
        if (k.candidate) {
            // Clusters are never empty, so `k.begin` and `k.end - 1` are valid; with ascending
            // misses they are the lowest and highest address.
            std::fprintf(f,
                         "# ── JUMP-TABLE CANDIDATE: %zu consecutive %s misses in [0x%08X, 0x%08X] ──\n"
                         "# Likely the case targets of a computed-jump switch the finder\n"
                         "# could not size. PREFER one sized [[jump_table]] over the %zu\n"
                         "# [[extra_func]] below: find the abs32 table base (the\n"
                         "# `ldr rT,[pc,#..]; add rT,index<<2; ldr/mov pc` dispatcher) and\n"
                         "# add `[[jump_table]] addr=<base> stride=4 count=<CMP bound> format=\"abs32\" "
                         "entries_mode=\"auto\"`.\n",
                         members, mode_name(misses[k.begin].thumb), misses[k.begin].pc, misses[k.end - 1].pc,
                         members);
        }
        for (std::uint64_t i = k.begin; i < k.end; ++i) {
            std::fprintf(
                f,
                "[[extra_func]]\naddr = 0x%08X\nmode = \"%s\"\nnote = \"proposed from self-heal miss-log; "
                "bridged x%llu%s\"\n\n",
                misses[i].pc, mode_name(misses[i].thumb), static_cast<unsigned long long>(misses[i].count),
                k.candidate ? "; part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])" : "");
        }
    }
}

}  // namespace

namespace runtime {

// A result of 0 marks the first counted miss at this address. The load and store are separate
// steps, so a second writing thread could lose counts.
std::uint64_t self_heal_record_miss(std::uint32_t pc, bool thumb) {
    MissRec& r = record_of(pc);
    // Records are keyed by address alone, so one reached in both modes keeps a single count and
    // the mode of its latest miss. Reading `thumb` without the lock works because only this thread
    // changes it; the write takes the lock because snapshots read the field under it.
    if (r.thumb != thumb) {
        std::lock_guard<std::mutex> hold(s_lock);
        r.thumb = thumb;
    }
    // The game thread alone writes the counts: no locked update.
    const std::uint64_t before = r.count.load(std::memory_order_relaxed);
    r.count.store(before + 1, std::memory_order_relaxed);
    return before;
}

// An address with no record yet gets one with count 0. It then appears in snapshots and in the
// number of distinct misses even before `self_heal_record_miss` counts it.
bool self_heal_note_top_level(std::uint32_t pc) {
    MissRec& r = record_of(pc);
    if (r.top_level_logged) return false;
    r.top_level_logged = true;
    return true;
}

// Relaxed order is enough here: the number stands alone and no other data is published through it.
std::atomic<std::uint64_t> g_self_heal_interp_insns{0};

// The lock keeps new records out during the copy, but the game thread can still raise counts of
// known records, so counts may come from slightly different moments.
std::vector<SelfHealMiss> self_heal_snapshot() {
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<SelfHealMiss> out;
    out.reserve(s_misses.size());
    for (const auto& [pc, r] : s_misses)
        out.push_back({pc, r.thumb, r.count.load(std::memory_order_relaxed)});
    return out;
}

}  // namespace runtime

void self_heal_reset() {
    std::lock_guard<std::mutex> hold(s_lock);
    s_misses.clear();
    // The slots point into the map just cleared. One left filled would give `record_of` a
    // destroyed record at the next miss. The program identity is kept across a reset.
    for (RecentRecord& slot : s_recent) slot = {};
    runtime::g_self_heal_interp_insns.store(0, std::memory_order_relaxed);
}

void self_heal_set_program_identity(const char* title, const char* game_code, const char* rom_sha1_hex) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_identity = {title ? title : "", game_code ? game_code : "", rom_sha1_hex ? rom_sha1_hex : ""};
}

bool self_heal_any_misses() {
    std::lock_guard<std::mutex> hold(s_lock);
    return !s_misses.empty();
}

std::uint32_t self_heal_distinct_misses() {
    std::lock_guard<std::mutex> hold(s_lock);
    return static_cast<std::uint32_t>(s_misses.size());
}

std::uint64_t self_heal_interpreted_insns() {
    return runtime::g_self_heal_interp_insns.load(std::memory_order_relaxed);
}

// Splits the list wherever a miss does not follow its neighbour closely enough, so every miss
// lands in exactly one cluster. The gap is measured from the previous miss, not from the start, so
// a cluster can span far more than `max_gap`. With a gap of 128 and a run of 3, Thumb misses at
// 0x100, 0x140, 0x180 and 0x300 give [0, 3) as a candidate and [3, 4) as none, since the last step
// is 384 bytes.
std::vector<SelfHealCluster> self_heal_cluster_misses(const std::vector<SelfHealMiss>& misses,
                                                      std::uint32_t max_gap, std::uint64_t min_run) {
    std::vector<SelfHealCluster> out;
    std::uint64_t begin = 0;
    // Runs one step past the last miss, so the final cluster is closed by the same code as the
    // others. An empty list never enters the loop.
    for (std::uint64_t i = 1; i <= misses.size(); ++i) {
        // The bounds test comes first because `i` may equal the size. The order test comes before
        // the subtraction, which is unsigned and would wrap for a lower address.
        const bool joins = i < misses.size() && misses[i].thumb == misses[i - 1].thumb &&
                           misses[i].pc >= misses[i - 1].pc && misses[i].pc - misses[i - 1].pc <= max_gap;
        if (joins) continue;
        if (i > begin && !misses.empty()) out.push_back({begin, i, i - begin >= min_run});
        begin = i;
    }
    return out;
}

// One snapshot serves the address list and the fragment, so both describe the same misses even if
// the guest is still running.
void self_heal_write_report(const char* path) {
    const OverlayCounts oc = overlay_counts();
    const std::vector<SelfHealMiss> misses = runtime::self_heal_snapshot();
    // Healed routines alone are enough for NOT_STATIC: with no misses and two healed routines the
    // coverage line is printed, then the function returns without touching `path`.
    if (misses.empty() && oc.healed == 0) {
        std::printf(
            "self_heal_coverage=FULLY_STATIC dispatch_misses=0 interpreted_insns=0 healed_native=0\n");
        return;
    }
    std::printf(
        "self_heal_coverage=NOT_STATIC dispatch_misses=%zu interpreted_insns=%llu healed_native=%llu "
        "native_calls=%llu inflight=%llu failed=%llu\n",
        misses.size(), static_cast<unsigned long long>(self_heal_interpreted_insns()),
        static_cast<unsigned long long>(oc.healed), static_cast<unsigned long long>(oc.native_calls),
        static_cast<unsigned long long>(oc.in_flight), static_cast<unsigned long long>(oc.failed));
    if (misses.empty()) return;

    const Candidates cand = find_candidates(misses);
    std::printf(
        "  (the interpreter bridged %zu distinct PC(s) this session; see %s for [[extra_func]] / "
        "[[jump_table]] proposals — human-review + merge, never auto-merged)\n",
        misses.size(), path ? path : "(none)");
    if (cand.regions != 0) {
        std::printf(
            "  %zu jump-table candidate region(s) flagged — prefer a sized [[jump_table]] over the per-PC "
            "[[extra_func]] runs.\n",
            cand.regions);
    }
    for (const SelfHealMiss& m : misses) {
        const bool healed = runtime::overlay_query(m.pc, m.thumb, nullptr);
        std::uint32_t offset = 0;
        // The symbol only helps the reader find the place: its name is printed without the offset,
        // and nothing is added when the lookup finds none.
        const char* near = gba_symbol_lookup(m.pc, &offset);
        std::printf("    bridged 0x%08X (%s) x%llu%s%s%s\n", m.pc, mode_name(m.thumb),
                    static_cast<unsigned long long>(m.count), healed ? " [HEALED->native]" : "",
                    near ? " near " : "", near ? near : "");
    }
    // Flushed before the file work, so the report is already out when a message about the file
    // goes to stderr.
    std::fflush(stdout);
    if (path == nullptr) return;

    platform::ReplacingFile out;
    if (!out.open(path, true)) {
        std::fprintf(stderr, "self_heal: could not open %s for the miss proposal\n", path);
        return;
    }
    write_fragment(out.file(), misses, identity());
    if (!out.commit()) std::fprintf(stderr, "self_heal: could not write %s for the miss proposal\n", path);
}

// Counters, misses and identity are read one after another, not under one lock, so during a
// running session they may differ by a few events. The candidate flags come from the same snapshot
// as the loop below, which keeps `cand.member[i]` in step with `misses[i]`.
std::string self_heal_misses_json() {
    const OverlayCounts oc = overlay_counts();
    const std::vector<SelfHealMiss> misses = runtime::self_heal_snapshot();
    const Identity id = identity();
    const Candidates cand = find_candidates(misses);

    std::string out = "{\"ok\":true,\"program\":\"";
    halvex::common::json_append_escaped(out, id.title);
    out += "\",\"code\":\"";
    halvex::common::json_append_escaped(out, id.code);
    out += "\",\"sha1\":\"";
    halvex::common::json_append_escaped(out, id.sha1);
    append_format(out,
                  "\",\"coverage\":\"%s\",\"enabled\":%s,\"distinct_misses\":%zu,\"interpreted_insns\":%llu,"
                  "\"healed_native\":%llu,\"native_calls\":%llu,\"inflight\":%llu,\"failed\":%llu,"
                  "\"jump_table_candidate_regions\":%zu,\"misses\":[",
                  misses.empty() && oc.healed == 0 ? "FULLY_STATIC" : "NOT_STATIC",
                  runtime::overlay_was_enabled() ? "true" : "false", misses.size(),
                  static_cast<unsigned long long>(self_heal_interpreted_insns()),
                  static_cast<unsigned long long>(oc.healed),
                  static_cast<unsigned long long>(oc.native_calls),
                  static_cast<unsigned long long>(oc.in_flight), static_cast<unsigned long long>(oc.failed),
                  cand.regions);
    for (std::size_t i = 0; i < misses.size(); ++i) {
        const SelfHealMiss& m = misses[i];
        std::uint64_t calls = 0;
        const bool healed = runtime::overlay_query(m.pc, m.thumb, &calls);
        // An address that is not healed reports 0 native calls, whatever the query stored.
        if (!healed) calls = 0;
        // The comma goes before every entry but the first. With the longest numbers and words an
        // entry takes 146 characters, within the limit of `append_format`.
        append_format(
            out,
            "%s{\"pc\":\"0x%08X\",\"mode\":\"%s\",\"bridged\":%llu,\"healed\":%s,\"native_calls\":%llu,"
            "\"jump_table_candidate\":%s}",
            i == 0 ? "" : ",", m.pc, mode_name(m.thumb), static_cast<unsigned long long>(m.count),
            healed ? "true" : "false", static_cast<unsigned long long>(calls),
            cand.member[i] ? "true" : "false");
    }
    out += "]}";
    return out;
}

// Unlike the proposal fragment, the summary is written even when there are no misses, so its
// reader also gets a FULLY_STATIC result.
int self_heal_write_coverage_json(const char* path) {
    if (path == nullptr) return 0;
    const std::string json = self_heal_misses_json();
    platform::ReplacingFile out;
    if (!out.open(path, true)) {
        std::fprintf(stderr, "self_heal: could not open %s for the coverage summary\n", path);
        return 0;
    }
    std::fputs(json.c_str(), out.file());
    std::fputc('\n', out.file());
    // Success is reported only after the commit; a failed open or commit gives a message on stderr
    // and 0.
    if (!out.commit()) {
        std::fprintf(stderr, "self_heal: could not write %s for the coverage summary\n", path);
        return 0;
    }
    return 1;
}

}  // namespace halvex
