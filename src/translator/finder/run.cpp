// Discovery over the worklist, depth first, and the end steps: exclude,
// sort, clip, fold extra entries, counters.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "translator/finder/function_finder.h"

namespace halvex {
namespace {

// Separate bits, so one function can carry both; 3 means it was seeded and also found.
constexpr std::uint8_t kOriginSeeded = 1;
constexpr std::uint8_t kOriginFound = 2;

struct QueuedSeed {
    FunctionSeed seed;
    // Set for caller seeds and for what their walks find; such entries are walked even past the
    // function limit.
    bool mandatory = false;
};

std::uint32_t copy_offset(const Function& f) {
    // Functions with the same offset belong to the same copy. Start 0x03000000 with source
    // 0x08001000 gives 0x05001000, and code that runs in place gives 0. A source below the start
    // wraps, which still compares correctly.
    return f.source - f.start;
}

std::uint64_t key_of(const Function& f) {
    return seed_key(f.start, f.mode);
}

// Source of a target of F: the same copy offset as F's entry, when that
// lands inside the image.
std::uint32_t target_source(const Function& f, std::uint32_t target, std::uint32_t image_base,
                            std::uint64_t image_size) {
    // Zero stands for no explicit source, and run() reads it that way when it falls back to a
    // seed's source.
    if (f.source == f.start) return 0;
    // Start 0x03000000, source 0x08001000 and target 0x03000040 give 0x08001040. Signed 64-bit
    // arithmetic keeps results below zero or above 32 bits visible to the tests that follow.
    const std::int64_t s = static_cast<std::int64_t>(target) - f.start + f.source;
    if (s < 0 || s > 0xFFFFFFFFll) return 0;
    if (s < image_base || static_cast<std::uint64_t>(s) - image_base >= image_size) return 0;
    return static_cast<std::uint32_t>(s);
}

// Shared by all finders in the process. Relaxed order is enough, as no other data is published
// through it.
std::atomic<std::uint64_t> s_runs_started{0};

}  // namespace

std::uint64_t FunctionFinder::runs_started() {
    return s_runs_started.load(std::memory_order_relaxed);
}

// The limit is soft: it holds back optional work, while entries that stem from caller seeds are
// still walked, so the result can exceed it.
void FunctionFinder::run(std::uint64_t limit) {
    s_runs_started.fetch_add(1, std::memory_order_relaxed);
    // Caller seeds.
    std::unordered_set<std::uint64_t> caller_keys;
    for (const FunctionSeed& seed : seeds) caller_keys.insert(seed_key(seed.address, seed.mode));
    // Taken before the copy seeds are appended, so an index below it identifies a caller seed from
    // here on.
    const std::size_t caller_count = seeds.size();
    stats.caller_seed_count = caller_count;

    if (image_size == 0 && caller_count != 0) {
        std::fprintf(stderr, "[finder] the image at 0x%08X is empty: no function can be found\n", image_base);
    } else {
        for (std::size_t i = 0; i < caller_count; ++i) {
            std::string problem;
            const FunctionSeed& seed = seeds[i];
            // A bad seed is reported but stays in the list and is queued like the others.
            if (!check_seed(seed.address, seed.mode, seed.source, &problem)) {
                std::fprintf(stderr, "[finder] seed %s (%s): %s\n",
                             seed.name.empty() ? "-" : seed.name.c_str(),
                             seed.mode == CpuMode::Thumb ? "Thumb" : "ARM", problem.c_str());
            }
        }
    }

    std::vector<FunctionSeed> copy_seeds = collect_code_copy_seeds();
    stats.code_copy_seed_count = copy_seeds.size();
    for (FunctionSeed& seed : copy_seeds) seeds.push_back(std::move(seed));

    for (const FunctionSeed& seed : seeds) {
        if (addr_in_data_range(seed.address)) record_collision(seed.address, 0, seed.name, "seed");
    }

    std::unordered_set<std::uint64_t> seed_keys;
    std::unordered_map<std::uint64_t, std::size_t> first_seed;
    std::unordered_map<std::uint64_t, std::uint8_t> origin;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::uint64_t key = seed_key(seeds[i].address, seeds[i].mode);
        seed_keys.insert(key);
        // emplace keeps the first index for a key, so a caller's name and source win over those of
        // a later copy seed.
        first_seed.emplace(key, i);
        origin[key] |= i < caller_count ? kOriginSeeded : kOriginFound;
    }
    // Starts with all seed keys, so a find that was already seeded is not queued a second time.
    std::unordered_set<std::uint64_t> queued = seed_keys;

    // The worklist in processing order: entries are taken from the back, and
    // a walk's finds go on top so they are walked before anything queued
    // earlier (depth first). `total` counts every entry ever queued.
    std::vector<QueuedSeed> stack;
    stack.reserve(seeds.size());
    // Pushed in reverse so that seed 0 lies at the back and is taken first. The seeds are copied
    // because the loop still reads their names and sources.
    for (std::size_t i = seeds.size(); i-- > 0;) stack.push_back({seeds[i], i < caller_count});
    std::uint64_t total = seeds.size();
    std::uint64_t taken = 0;
    // Number of mandatory entries still on the stack; the limit cannot end the loop until it
    // reaches zero.
    std::uint64_t pending = caller_count;

    std::vector<QueuedSeed> batch;
    while (!stack.empty()) {
        if (pending == 0 && functions.size() >= limit) break;
        if (stop_request != nullptr && stop_request->load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        // Tests all entries ever queued, not the current stack, so a steady stream of new finds is
        // stopped even if the stack stays short.
        if (total > worklist_brake) {
            std::fprintf(
                stderr,
                "[finder] WORKLIST BRAKE at %zu (pos=%zu functions=%zu) \u2014 halting; discovery is not "
                "converging\n",
                static_cast<std::size_t>(total), static_cast<std::size_t>(taken), functions.size());
            std::fflush(stderr);
            break;
        }
        // Moved out before the pop, because the pushes at the end of the pass may reallocate the
        // stack.
        const QueuedSeed entry = std::move(stack.back());
        stack.pop_back();
        ++taken;
        if (entry.mandatory && pending > 0) --pending;

        const std::uint64_t key = seed_key(entry.seed.address, entry.seed.mode);
        const bool mandatory = entry.mandatory || caller_keys.count(key) != 0;
        // With the limit reached, optional entries are discarded one by one while mandatory ones
        // remain below them.
        if (!mandatory && functions.size() >= limit) continue;

        std::string name = entry.seed.name;
        std::uint32_t source = entry.seed.source;
        if (auto it = first_seed.find(key); it != first_seed.end()) {
            const FunctionSeed& first = seeds[it->second];
            if (!first.name.empty()) name = first.name;
            if (source == 0) source = first.source;
        }

        // An interval of 0 turns reports off and also avoids a division by zero.
        if (progress != nullptr && progress_interval != 0 && taken % progress_interval == 0) {
            progress(progress_context, functions.size(), stack.size());
        }
        const std::size_t before = functions.size();
        discover_one(entry.seed.address, entry.seed.mode, name, source, entry.seed.speculative);
        // Growth of the list is the sign that a function was added; otherwise there is nothing to
        // take targets from.
        if (functions.size() == before) continue;
        const Function& f = functions.back();

        batch.clear();
        auto queue_child = [&](FunctionSeed child) {
            const std::uint64_t child_key = seed_key(child.address, child.mode);
            // Marked before the duplicate test, so a seeded function that another one reaches is
            // counted as seeded and found.
            origin[child_key] |= kOriginFound;
            if (!queued.insert(child_key).second) return;
            // Children inherit the mandatory state, and the count must rise with them or the limit
            // could end the loop too early.
            if (mandatory) ++pending;
            batch.push_back({std::move(child), mandatory});
        };
        for (std::uint32_t t : f.targets) {
            queue_child(
                {t, f.mode, {}, target_source(f, t, image_base, image_size), entry.seed.speculative, false});
        }
        for (std::vector<FunctionSeed>* found : {&walk_seeds, &literal_seeds, &table_seeds}) {
            for (FunctionSeed& seed : *found) queue_child(std::move(seed));
            found->clear();
        }
        total += batch.size();
        // Reversed so that the first find is popped first: finds A, B, C are pushed as C, B, A.
        for (auto it = batch.rbegin(); it != batch.rend(); ++it) stack.push_back(std::move(*it));

        if (seed_keys.count(key_of(f)) == 0) origin[key_of(f)] |= kOriginFound;
    }

    // Excluded entries.
    if (!excluded.empty()) {
        const std::size_t n = functions.size();
        // Done after discovery, so functions reached through an excluded one are kept.
        std::erase_if(functions, [&](const Function& f) { return excluded.count(f.start) != 0; });
        stats.excluded_removed = n - functions.size();
    }

    // The clipping below depends on this order. ARM and Thumb functions at the same start are
    // ordered by mode value.
    std::sort(functions.begin(), functions.end(), [](const Function& a, const Function& b) {
        if (a.start != b.start) return a.start < b.start;
        return static_cast<std::uint8_t>(a.mode) < static_cast<std::uint8_t>(b.mode);
    });

    // A function ends where the next one of its mode and copy begins.
    for (std::size_t i = 0; i < functions.size(); ++i) {
        Function& f = functions[i];
        if (extra_entry_keys.count(key_of(f)) != 0) continue;
        for (std::size_t j = i + 1; j < functions.size(); ++j) {
            const Function& g = functions[j];
            // Extra entries lie inside other functions, so they must not cut them short.
            if (g.mode != f.mode || copy_offset(g) != copy_offset(f) ||
                extra_entry_keys.count(key_of(g)) != 0) {
                continue;
            }
            // A function from 0x100 to 0x180 with a successor at 0x140 now ends at 0x140. The
            // minimum means an end is never moved outward, and sorting makes the first match the
            // nearest one.
            if (g.start > f.start) f.end = std::min(f.end, g.start);
            break;
        }
    }

    // Extra entries fold into the innermost function that holds them.
    if (!extra_entry_keys.empty()) {
        std::uint64_t folded = 0;
        for (Function& e : functions) {
            if (extra_entry_keys.count(key_of(e)) == 0) continue;
            Function* holder = nullptr;
            for (Function& g : functions) {
                if (&g == &e || extra_entry_keys.count(key_of(g)) != 0) continue;
                if (g.mode != e.mode || copy_offset(g) != copy_offset(e)) continue;
                if (!(g.start < e.start && e.start < g.end)) continue;
                // Among the functions that contain the entry, the one with the highest start is
                // taken as innermost.
                if (holder == nullptr || g.start > holder->start) holder = &g;
            }
            // An entry that no function holds stays in the list as a function of its own.
            if (holder == nullptr) continue;
            holder->extra_entries.push_back(e.start);
            e.absorbed = true;
            ++folded;
        }
        std::uint64_t with_extra = 0;
        for (Function& f : functions) {
            std::sort(f.extra_entries.begin(), f.extra_entries.end());
            if (!f.extra_entries.empty()) ++with_extra;
        }
        stats.extra_entry_count = folded;
        stats.functions_with_extra_entries = with_extra;
        // Removal waits until both loops are done, since erasing earlier would move the functions
        // they refer to.
        std::erase_if(functions, [](const Function& f) { return f.absorbed; });
    }

    if (resume_every_instruction) {
        std::uint64_t entries = 0;
        std::uint64_t with_extra = 0;
        for (Function& f : functions) {
            const std::uint32_t width = instruction_size(f.mode);
            // Thumb code from 0x100 to 0x108 gets entries 0x102, 0x104 and 0x106. The 64-bit pc
            // keeps the loop from wrapping at the top of the address space.
            for (std::uint64_t pc = static_cast<std::uint64_t>(f.start) + width; pc < f.end; pc += width) {
                f.extra_entries.push_back(static_cast<std::uint32_t>(pc));
            }
            std::sort(f.extra_entries.begin(), f.extra_entries.end());
            // Entries folded in earlier appear again here, and unique needs the sort to bring the
            // duplicates together.
            f.extra_entries.erase(std::unique(f.extra_entries.begin(), f.extra_entries.end()),
                                  f.extra_entries.end());
            entries += f.extra_entries.size();
            if (!f.extra_entries.empty()) ++with_extra;
        }
        // Replaces the counts from the folding step with those of the expanded lists.
        stats.extra_entry_count = entries;
        stats.functions_with_extra_entries = with_extra;
    }

    // Counted last, so the figures describe the list after exclusion and folding.
    stats.function_count = functions.size();
    stats.arm_function_count = 0;
    stats.thumb_function_count = 0;
    stats.functions_found_only = 0;
    stats.functions_seeded_and_found = 0;
    stats.functions_seeded_only = 0;
    for (const Function& f : functions) {
        ++(f.mode == CpuMode::Arm ? stats.arm_function_count : stats.thumb_function_count);
        const auto it = origin.find(key_of(f));
        // The two bits choose one counter per function; a key without an origin adds to none of
        // the three.
        switch (it == origin.end() ? 0 : it->second) {
            case kOriginFound:
                ++stats.functions_found_only;
                break;
            case kOriginSeeded | kOriginFound:
                ++stats.functions_seeded_and_found;
                break;
            case kOriginSeeded:
                ++stats.functions_seeded_only;
                break;
            default:
                break;
        }
    }
}

}  // namespace halvex
