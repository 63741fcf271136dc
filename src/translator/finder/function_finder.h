#pragma once
// Finds guest functions in one code image: a byte buffer that holds guest
// memory from a base address on (a cartridge ROM, a BIOS, a copy of work
// RAM). From seeds (entry address and instruction set) it walks each
// function's control flow in one forward pass, turns every address the walk
// reaches (branch and call targets, return points, resolved indirect
// targets, jump-table cases, code pointers in literal pools) into further
// seeds, and ends with a list of functions sorted by address.
//
// Use:
//   FunctionFinder finder(rom, rom_size, 0x08000000);
//   finder.add_code_copy(0x03000000, iwram_lma, iwram_size, "iwram");  // optional
//   finder.add_seed({entry, CpuMode::Arm, "entry"});
//   finder.run(limit);
// and read back:
//   functions    sorted by start, then ARM before Thumb. Each runs from
//                `start` to `end` (exclusive; equal when not even the entry
//                decoded) in `mode`, its bytes at `source` + (pc - start)
//                (fetch_instr decodes them); `extra_entries` are further
//                entries inside it. A function ends at its first
//                unconditional branch, return or indirect branch; what
//                follows is a function of its own when anything reaches it.
//   jump_tables  the switch tables recovered: their cases are functions.
//   data_ranges  bytes known to be data (given, and every accepted table).
//   collisions   where code met data; stats: the counters of the run.
//   watched_stores  word stores of a known value to a watched address (the
//                BIOS's interrupt-handler pointer, say) that the walks met.
//
// A finder is used by one thread at a time and takes no locks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "armv4t/instr.h"
#include "translator/finder/finder_types.h"

namespace halvex {

struct WalkState;

// Whether a decoded instruction can be code a program runs: not undefined,
// and, in ARM code, not of the condition "never", which ARMv4T leaves
// unpredictable and no compiler emits (words of 0xFF fill read so).
inline bool is_plausible_instruction(const armv4t::Instr& in) {
    return !in.is_undefined && (in.thumb || in.cond != armv4t::Cond::NV);
}

class FunctionFinder {
public:
    // The register bound known on entry to an address: `reg` <= `bound`.
    struct SeedBound {
        std::uint8_t reg = 0;
        std::uint32_t bound = 0;
    };

    // Queued entries past which run stops: discovery is not converging.
    static constexpr std::uint64_t kWorklistBrake = 2'000'000;
    // Instructions one walk covers at most.
    static constexpr std::uint32_t kWalkBudget = 4096;

    FunctionFinder(const std::uint8_t* image, std::uint64_t image_size, std::uint32_t image_base);
    ~FunctionFinder();
    FunctionFinder(const FunctionFinder&) = delete;
    FunctionFinder& operator=(const FunctionFinder&) = delete;

    // --- Configuration ------------------------------------------------------
    void add_data_range(std::uint32_t start, std::uint32_t end, const std::string& label);
    void add_code_copy(std::uint32_t dest, std::uint32_t src, std::uint32_t length, const std::string& label);
    void add_exclude(std::uint32_t address, const std::string& reason);
    void add_seed(const FunctionSeed& seed);

    // Whether a seed can be walked: false with the reason when the image is
    // empty, the entry lies outside it (after code-copy mapping), its first
    // instruction is cut by the image end, or it lies in a data range. run
    // reports every caller seed that fails on standard error.
    bool check_seed(std::uint32_t address, CpuMode mode, std::uint32_t source, std::string* error) const;

    // --- Discovery ----------------------------------------------------------
    // Walks every seed and whatever the walks lead to; entries that no caller
    // seed's walk reached are skipped once `functions` holds `limit`.
    void run(std::uint64_t limit);
    // How many runs any finder of this process has started (a warm start of
    // the overlay cache must search for nothing).
    static std::uint64_t runs_started();
    // Walks one function and appends it to `functions` (at most one).
    void discover_one(std::uint32_t pc, CpuMode mode, const std::string& name, std::uint32_t source,
                      bool speculative);

    // --- Image readers ------------------------------------------------------
    bool map_addr_to_source(std::uint32_t address, std::uint32_t* out) const;
    bool can_read_at(std::uint32_t address, std::uint32_t count) const;
    // Unchecked: callers test can_read_at first.
    std::uint32_t read_u32(std::uint32_t address) const;
    std::uint16_t read_u16(std::uint32_t address) const;
    // 0 where the image holds no word.
    std::uint32_t read_u32_public(std::uint32_t address) const;
    bool addr_in_data_range(std::uint32_t address) const {
        return !data_ranges.empty() && find_data_range(address) != nullptr;
    }
    const DataRange* find_data_range(std::uint32_t address) const;
    void record_collision(std::uint32_t address, std::uint32_t owner, const std::string& owner_name,
                          const std::string& kind);

    // The decoded instruction at pc of a discovered function, read through
    // its source; false when pc's bytes lie outside the image.
    bool fetch_instr(const Function& function, std::uint32_t pc, armv4t::Instr* out) const;

    // --- Code heuristics ----------------------------------------------------
    bool looks_like_code(std::uint32_t address, CpuMode mode, bool deep) const;
    bool is_arm_func_prologue(std::uint32_t address) const;
    bool is_thumb_func_prologue(std::uint32_t address) const;

    // --- Seed scans ---------------------------------------------------------
    std::vector<FunctionSeed> collect_code_copy_seeds() const;
    // Code addresses the image's data holds (initialised data, tables of
    // state handlers, vtables), as speculative seeds: every aligned word
    // outside the functions found so far whose value is a plausible entry
    // in the pointer-table window or in a code copy (it maps into the image
    // and decodes cleanly): a Thumb address (bit 0 set) at a PUSH of the
    // link register, an ARM address at a store of it; and one without such
    // a prologue (a leaf function) beside a word of the first kind. Entries
    // walked already, and targets inside a function of their mode, are left
    // out.
    std::vector<FunctionSeed> collect_data_pointer_seeds() const;
    void harvest_aot_pointer_table(std::uint32_t start);

    // --- State, read by callers -----------------------------------------------
    const std::uint8_t* image;
    std::uint64_t image_size;
    std::uint32_t image_base;
    std::vector<FunctionSeed> seeds;
    std::vector<Function> functions;
    std::unordered_map<std::uint64_t, std::uint64_t> claimed;
    std::unordered_set<std::uint64_t> extra_entry_keys;
    std::vector<JumpTable> jump_tables;
    std::unordered_set<std::uint32_t> jump_table_bases;
    std::unordered_map<std::uint32_t, SeedBound> seed_bounds;
    FinderStats stats;
    std::vector<DataRange> data_ranges;
    std::vector<CodeCopy> code_copies;
    std::vector<Collision> collisions;
    std::unordered_set<std::uint32_t> excluded;
    std::unordered_map<std::uint32_t, std::string> exclude_reasons;
    std::vector<FunctionSeed> walk_seeds;
    std::vector<FunctionSeed> literal_seeds;
    std::vector<FunctionSeed> table_seeds;
    std::unordered_set<std::uint32_t> harvested_tables;
    std::unordered_set<std::uint64_t> harvested_keys;
    bool harvest_literals = true;
    // Every instruction becomes a resume entry of its function.
    bool resume_every_instruction = false;
    // Code addresses [lo, hi) a pointer table may hold; lo >= hi: no harvest.
    std::uint32_t pointer_table_lo = 0;
    std::uint32_t pointer_table_hi = 0;
    // Whole-image use: a speculative walk that meets an instruction sequence
    // compiled code never holds (a Thumb long-branch half without its
    // partner) is dropped as if it had met data. Off by default.
    bool reject_implausible_guesses = false;
    bool walk_is_speculative = false;
    bool speculative_collision = false;
    // Queued entries past which run stops (tests lower it).
    std::uint64_t worklist_brake = kWorklistBrake;
    // When not null: once it reads true, run stops taking entries (as at the
    // brake, without a message) and sets `stopped`; the result is then
    // incomplete. For a search another thread may abandon (an overlay's,
    // when the game ends).
    const std::atomic<bool>* stop_request = nullptr;
    bool stopped = false;

    // A store whose address the walk knew as a constant, to an address in
    // `watched_addresses`: how a program installs a code pointer that
    // something else calls (the interrupt handler the BIOS reads from work
    // RAM), or writes a register that stops the processor (the halt
    // control). A dropped speculative walk keeps none of its stores.
    struct WatchedStore {
        std::uint32_t address = 0;
        std::uint32_t value = 0;  // valid when value_known
        bool value_known = false;
        std::uint8_t width = 4;  // bytes: STR 4, STRH 2, STRB 1
        std::uint32_t pc = 0;    // the store instruction
        CpuMode mode = CpuMode::Arm;
    };
    std::unordered_set<std::uint32_t> watched_addresses;
    std::vector<WatchedStore> watched_stores;

    // Progress of a long run: called after every `progress_interval` walks
    // with the functions found so far and the entries still queued; null
    // (the default) reports nothing.
    using ProgressFn = void (*)(void* context, std::size_t functions, std::size_t queued);
    ProgressFn progress = nullptr;
    void* progress_context = nullptr;
    std::uint64_t progress_interval = 4096;

private:
    // The image offset of a mapped address, when a whole `count` bytes from
    // it lie in the image.
    bool image_offset(std::uint64_t mapped, std::uint32_t count, std::uint64_t* offset) const;
    bool decodes_cleanly(std::uint32_t address, CpuMode mode, int count) const;
    void note_target(Function& function, std::uint32_t target, CpuMode mode);
    void add_direct_target(Function& function, std::uint32_t target);
    void resolve_indirect(WalkState& walk, Function& function, const armv4t::Instr& in);
    void check_jump_table_site(WalkState& walk, const Function& function, const armv4t::Instr& in);
    void detect_jump_table_load(WalkState& walk, const armv4t::Instr& in);
    void apply_register_facts(WalkState& walk, const armv4t::Instr& in);
    void harvest_literal(std::uint32_t value);
    void recover_jump_table(CpuMode mode, std::uint32_t table_base, std::uint32_t entry_size,
                            std::uint32_t site_pc, bool bx_site, std::uint32_t count);
};

}  // namespace halvex
