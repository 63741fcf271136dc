#pragma once
// The self-heal miss log: every guest address that dispatch reached without
// a translated routine, and the reports made from it at the end of a session
// (a coverage line and per-address list on stdout, a TOML proposal fragment
// for a human to review, and a JSON coverage summary). Runs of neighbouring
// misses of one instruction set are flagged as probable jump-table cases.
//
// The log is written on the game thread; every function may also be called
// from another thread (the debug server builds the JSON while the guest
// runs): one lock guards the log and the identity strings.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

struct SelfHealMiss {
    std::uint32_t pc = 0;
    bool thumb = false;
    std::uint64_t count = 0;
};

// Indices [begin, end) into the misses handed to the clustering.
struct SelfHealCluster {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool candidate = false;  // a probable jump table

    friend bool operator==(const SelfHealCluster&, const SelfHealCluster&) = default;
};

void self_heal_reset();
// A null pointer stores an empty string.
void self_heal_set_program_identity(const char* title, const char* game_code, const char* rom_sha1_hex);
bool self_heal_any_misses();
std::uint32_t self_heal_distinct_misses();
std::uint64_t self_heal_interpreted_insns();
// `misses` in ascending address order: a cluster grows while the next miss
// has the same instruction set, is not below the previous one and at most
// `max_gap` bytes above it; clusters of at least `min_run` are candidates.
std::vector<SelfHealCluster> self_heal_cluster_misses(const std::vector<SelfHealMiss>& misses,
                                                      std::uint32_t max_gap, std::uint64_t min_run);
// The stdout report, and the proposal fragment at `path` when there are
// misses and `path` is not null.
void self_heal_write_report(const char* path);
std::string self_heal_misses_json();
// 1 when the JSON was written to `path`, else 0.
int self_heal_write_coverage_json(const char* path);

namespace runtime {

// The recording side, used by the miss handler and the bridge on the game
// thread only (self_heal_reset runs while no guest code does). Returns the
// address's miss count before this miss.
std::uint64_t self_heal_record_miss(std::uint32_t pc, bool thumb);
// Finds or creates the record of pc and sets its top-level flag; true when
// the flag was clear.
bool self_heal_note_top_level(std::uint32_t pc);
// Instructions the bridge interpreted, written by the game thread alone (no
// locked update); inline, as every bridge run adds its count.
extern std::atomic<std::uint64_t> g_self_heal_interp_insns;
inline void self_heal_add_interpreted(std::uint64_t count) {
    g_self_heal_interp_insns.store(g_self_heal_interp_insns.load(std::memory_order_relaxed) + count,
                                   std::memory_order_relaxed);
}
// The log in ascending address order.
std::vector<SelfHealMiss> self_heal_snapshot();

}  // namespace runtime
}  // namespace halvex
