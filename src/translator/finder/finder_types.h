#pragma once
// Records of the function finder: seeds going in, functions and jump tables
// coming out, and the image model (data ranges, code copies) in between.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvex {

// Instruction set of a function: ARM words on 4-byte boundaries, Thumb
// halfwords on 2-byte boundaries.
enum class CpuMode : std::uint8_t { Arm = 0, Thumb = 1 };

// Key of one entry in one instruction set: address * 2 + (1 for Thumb). The
// same form names overlays and the body emitter's routines.
inline std::uint64_t seed_key(std::uint32_t address, CpuMode mode) {
    return (static_cast<std::uint64_t>(address) << 1) | static_cast<std::uint64_t>(mode);
}

inline std::uint32_t instruction_size(CpuMode mode) {
    return mode == CpuMode::Thumb ? 2u : 4u;
}

struct FunctionSeed {
    FunctionSeed() = default;
    FunctionSeed(std::uint32_t address_, CpuMode mode_, std::string name_ = {}, std::uint32_t source_ = 0,
                 bool speculative_ = false, bool extra_entry_ = false)
        : address(address_),
          mode(mode_),
          name(std::move(name_)),
          source(source_),
          speculative(speculative_),
          extra_entry(extra_entry_) {}

    std::uint32_t address = 0;
    CpuMode mode = CpuMode::Arm;
    std::string name;  // empty: the walk names the function
    // Image address of the entry's bytes when the entry runs from a code
    // copy; 0 lets the walk map it.
    std::uint32_t source = 0;
    // A guess: a walk that meets data drops the function silently instead of
    // logging a collision.
    bool speculative = false;
    // A further entry into another function rather than a function of its
    // own when another function of the same mode and copy holds it.
    bool extra_entry = false;
};

struct Function {
    std::uint32_t start = 0;
    // Image address of the entry's bytes: the bytes of any pc of the
    // function are at source + (pc - start).
    std::uint32_t source = 0;
    CpuMode mode = CpuMode::Arm;
    std::string name;
    // Exclusive end; equal to start when not even the entry could be walked.
    std::uint32_t end = 0;
    // The end the walk reached, before a later function clipped `end`.
    std::uint32_t walk_end = 0;
    // Same-mode addresses control reaches from here (branch and call
    // targets, return points, resolved indirect targets), duplicates kept.
    std::vector<std::uint32_t> targets;
    bool has_indirect_branch = false;
    // Further entries inside [start, end), ascending.
    std::vector<std::uint32_t> extra_entries;
    bool absorbed = false;
};

// Guest addresses [start, end) hold data: nothing treats them as code.
struct DataRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string label;
};

// The image bytes of [src, src + length) run at [dest, dest + length): code
// that the program copies from ROM into work RAM.
struct CodeCopy {
    std::uint32_t dest = 0;
    std::uint32_t src = 0;
    std::uint32_t length = 0;
    std::string label;
};

// Where code met data.
struct Collision {
    std::uint32_t address = 0;
    std::uint32_t owner = 0;  // entry of the function whose walk met it; 0 for a seed
    std::string owner_name;
    std::string kind;  // "seed", "branch"
    std::uint32_t range_start = 0;
    std::uint32_t range_end = 0;
    std::string range_label;
};

// A recovered switch table: `count` 4-byte code addresses from `base`, read
// by the dispatch instruction at `site`.
struct JumpTable {
    std::uint32_t base = 0;
    std::uint32_t entry_size = 4;
    std::uint32_t count = 0;
    std::uint32_t site = 0;
    std::uint8_t mode = 0;     // CpuMode of the function holding the site
    std::uint8_t bx_site = 0;  // 1: BX, each entry's bit 0 picks its set; 0: a write of r15
    std::uint8_t bounded = 0;  // 1: the count came from a compare of the index
};

struct FinderStats {
    std::uint64_t function_count = 0;
    std::uint64_t arm_function_count = 0;
    std::uint64_t thumb_function_count = 0;
    std::uint64_t indirect_branches = 0;
    std::uint64_t targets_noted = 0;
    std::uint64_t undefined_stops = 0;
    std::uint64_t jump_tables_accepted = 0;
    std::uint64_t jump_table_seeds = 0;
    std::uint64_t jump_tables_tried = 0;
    std::uint64_t jump_tables_unbounded = 0;
    std::uint64_t jump_tables_mismatched = 0;
    std::uint64_t jump_tables_overlapping = 0;
    std::uint64_t caller_seed_count = 0;
    std::uint64_t functions_found_only = 0;
    std::uint64_t functions_seeded_and_found = 0;
    std::uint64_t functions_seeded_only = 0;
    std::uint64_t excluded_removed = 0;
    std::uint64_t literal_loads = 0;
    std::uint64_t literal_seeds_added = 0;
    std::uint64_t table_seeds_with_prologue = 0;
    std::uint64_t tables_harvested = 0;
    std::uint64_t table_seeds_without_prologue = 0;
    std::uint64_t code_copy_seed_count = 0;
    std::uint64_t extra_entry_count = 0;
    std::uint64_t functions_with_extra_entries = 0;
};

}  // namespace halvex
