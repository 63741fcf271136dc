// Speculative seeds from raw image bytes: function prologues inside code
// copies, tables of code pointers found through literal pools, and code
// pointers anywhere in the image's data.

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "armv4t/arm_decoder.h"
#include "translator/finder/function_finder.h"
#include "translator/finder/stack_push.h"

namespace halvex {
namespace {

// MOV r12, sp: ARM functions built with a frame pointer copy the stack
// pointer before they push.
constexpr std::uint32_t kMovIpSp = 0xE1A0C00D;

bool in_copy(const CodeCopy& copy, std::uint32_t address) {
    return address - copy.dest < copy.length;
}

}  // namespace

std::vector<FunctionSeed> FunctionFinder::collect_code_copy_seeds() const {
    std::unordered_set<std::uint64_t> keys;
    for (const FunctionSeed& seed : seeds) keys.insert(seed_key(seed.address, seed.mode));
    std::vector<FunctionSeed> found;
    for (const CodeCopy& copy : code_copies) {
        bool has_arm = false;
        bool has_thumb = false;
        for (const FunctionSeed& seed : seeds) {
            if (!in_copy(copy, seed.address)) continue;
            (seed.mode == CpuMode::Thumb ? has_thumb : has_arm) = true;
        }
        const std::uint64_t end = static_cast<std::uint64_t>(copy.dest) + copy.length;
        if (has_arm) {
            for (std::uint64_t j = (static_cast<std::uint64_t>(copy.dest) + 3) & ~std::uint64_t{3};
                 j + 4 <= end; j += 4) {
                const auto at = static_cast<std::uint32_t>(j);
                if (!can_read_at(at, 4)) break;
                if (!is_stack_push(armv4t::ArmDecoder::decode(read_u32(at), at))) continue;
                std::uint32_t candidate = at;
                if (j >= static_cast<std::uint64_t>(copy.dest) + 4 && can_read_at(at - 4, 4) &&
                    read_u32(at - 4) == kMovIpSp) {
                    candidate = at - 4;
                }
                if (!looks_like_code(candidate, CpuMode::Arm, true)) continue;
                if (!keys.insert(seed_key(candidate, CpuMode::Arm)).second) continue;
                found.push_back({candidate, CpuMode::Arm, {}, candidate - copy.dest + copy.src, true, false});
            }
        }
        if (has_thumb) {
            for (std::uint64_t i = (static_cast<std::uint64_t>(copy.dest) + 1) & ~std::uint64_t{1};
                 i + 2 <= end; i += 2) {
                const auto at = static_cast<std::uint32_t>(i);
                if (!can_read_at(at, 2)) break;
                // PUSH with a non-empty list, with or without the link register.
                const std::uint16_t h = read_u16(at);
                if ((h & 0xFE00) != 0xB400 || (h & 0x1FF) == 0) continue;
                if (!looks_like_code(at, CpuMode::Thumb, true)) continue;
                if (!keys.insert(seed_key(at, CpuMode::Thumb)).second) continue;
                found.push_back({at, CpuMode::Thumb, {}, at - copy.dest + copy.src, true, false});
            }
        }
    }
    return found;
}

void FunctionFinder::harvest_aot_pointer_table(std::uint32_t start) {
    if (pointer_table_lo >= pointer_table_hi) return;
    if (start % 4 != 0) return;
    if (start < image_base || start - image_base >= image_size) return;
    if (!harvested_tables.insert(start).second) return;

    struct Entry {
        std::uint32_t raw;
        std::uint32_t target;
    };
    std::vector<Entry> entries;
    for (std::uint32_t k = 0; k < 1024; ++k) {
        const std::uint32_t at = start + 4 * k;
        if (!can_read_at(at, 4)) break;
        const std::uint32_t word = read_u32(at);
        if ((word & 1) == 0 && (word & 3) != 0) break;
        const std::uint32_t target = word & ~1u;
        if (target < pointer_table_lo || target >= pointer_table_hi) break;
        entries.push_back({word, target});
    }
    if (entries.size() < 2) return;

    std::unordered_set<std::uint32_t> all, thumb_code, thumb_prologue, arm_prologue;
    for (const Entry& e : entries) {
        all.insert(e.target);
        if ((e.raw & 1) != 0 && looks_like_code(e.target, CpuMode::Thumb, true)) thumb_code.insert(e.target);
        const bool thumb_pro =
            is_thumb_func_prologue(e.target) && looks_like_code(e.target, CpuMode::Thumb, true);
        if (thumb_pro) {
            thumb_prologue.insert(e.target);
        } else if (is_arm_func_prologue(e.target) && looks_like_code(e.target, CpuMode::Arm, true)) {
            arm_prologue.insert(e.target);
        }
    }
    enum class TableMode { Mixed, Thumb, Arm, None };
    TableMode table_mode = TableMode::None;
    if (thumb_code.size() > 1 && 2 * thumb_code.size() >= all.size()) {
        table_mode = TableMode::Mixed;
    } else if (thumb_prologue.size() > 1 && 2 * thumb_prologue.size() >= all.size() && arm_prologue.empty()) {
        table_mode = TableMode::Thumb;
    } else if (thumb_prologue.empty() && arm_prologue.size() > 1 && 2 * arm_prologue.size() >= all.size()) {
        table_mode = TableMode::Arm;
    }
    if (table_mode == TableMode::None) return;

    bool produced = false;
    for (const Entry& e : entries) {
        CpuMode mode = table_mode == TableMode::Thumb ? CpuMode::Thumb : CpuMode::Arm;
        if (table_mode == TableMode::Mixed) mode = (e.raw & 1) != 0 ? CpuMode::Thumb : CpuMode::Arm;
        if (!looks_like_code(e.target, mode, true)) continue;
        if (mode == CpuMode::Arm && !is_arm_func_prologue(e.target)) continue;
        if (!harvested_keys.insert(seed_key(e.target, mode)).second) continue;
        table_seeds.push_back({e.target, mode, {}, 0, true, false});
        const bool prologue =
            mode == CpuMode::Thumb ? is_thumb_func_prologue(e.target) : is_arm_func_prologue(e.target);
        ++(prologue ? stats.table_seeds_with_prologue : stats.table_seeds_without_prologue);
        produced = true;
    }
    if (produced) ++stats.tables_harvested;
}

}  // namespace halvex

namespace halvex {

namespace {

// A code address a data word may hold: a Thumb entry with bit 0 set, an ARM
// entry on a word boundary.
struct PointerTarget {
    std::uint32_t address = 0;
    CpuMode mode = CpuMode::Arm;
};

bool pointer_target(std::uint32_t word, PointerTarget* out) {
    if ((word & 1) != 0) {
        *out = {word & ~1u, CpuMode::Thumb};
        return true;
    }
    if ((word & 3) != 0) return false;
    *out = {word, CpuMode::Arm};
    return true;
}

}  // namespace

std::vector<FunctionSeed> FunctionFinder::collect_data_pointer_seeds() const {
    std::vector<FunctionSeed> found;
    if (image_size < 4) return found;
    // The image bytes of the functions found so far hold code, not data; and
    // an entry already walked needs no seed.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> code;
    std::unordered_set<std::uint64_t> known;
    struct Span {
        std::uint32_t start, end;
        CpuMode mode;
    };
    std::vector<Span> spans;
    for (const Function& f : functions) {
        known.insert(seed_key(f.start, f.mode));
        if (f.end <= f.start) continue;
        code.emplace_back(f.source, std::uint64_t{f.source} + (f.end - f.start));
        spans.push_back({f.start, f.end, f.mode});
    }
    for (const FunctionSeed& s : seeds) known.insert(seed_key(s.address, s.mode));
    std::sort(code.begin(), code.end());
    auto in_code = [&](std::uint64_t at) {
        auto it = std::upper_bound(code.begin(), code.end(), std::make_pair(at, ~std::uint64_t{0}));
        // Functions may overlap: look back over those that start before.
        for (std::size_t n = 0; it != code.begin() && n < 8; ++n) {
            --it;
            if (at >= it->first && at < it->second) return true;
        }
        return false;
    };
    // Inside a function walked in the same mode: a label, or a coincidence.
    auto inside_function = [&](const PointerTarget& t) {
        for (const Span& s : spans) {
            if (s.mode == t.mode && t.address > s.start && t.address < s.end) return true;
        }
        return false;
    };
    auto placeable = [&](const PointerTarget& t) {
        std::uint32_t mapped = 0;
        const bool in_image = t.address >= pointer_table_lo && t.address < pointer_table_hi;
        if (!in_image) {
            // Work-RAM code the program copies out of the image.
            bool copied = false;
            for (const CodeCopy& c : code_copies) copied = copied || t.address - c.dest < c.length;
            if (!copied) return false;
        }
        return map_addr_to_source(t.address, &mapped) && looks_like_code(t.address, t.mode, true);
    };
    auto has_prologue = [&](const PointerTarget& t) {
        return t.mode == CpuMode::Thumb ? is_thumb_func_prologue(t.address) : is_arm_func_prologue(t.address);
    };

    // Pass 1: the words that hold a plausible entry, in image order; strong
    // ones point at a function start with a prologue.
    struct Candidate {
        std::uint64_t word;  // index of the word in the image
        PointerTarget target;
        bool strong;
    };
    std::vector<Candidate> candidates;
    const std::uint64_t words = image_size / 4;
    for (std::uint64_t i = 0; i < words; ++i) {
        const std::uint64_t at = std::uint64_t{image_base} + 4 * i;
        std::uint32_t word;
        std::memcpy(&word, image + 4 * i, 4);
        PointerTarget t;
        if (!pointer_target(word, &t) || in_code(at) || !placeable(t)) continue;
        candidates.push_back({i, t, has_prologue(t)});
    }
    // Pass 2: a plausible start without a prologue (a leaf function) counts
    // beside a strong neighbour: an entry of a table of code pointers.
    std::unordered_set<std::uint64_t> taken;
    for (std::size_t n = 0; n < candidates.size(); ++n) {
        const Candidate& c = candidates[n];
        const bool neighbour =
            (n > 0 && candidates[n - 1].strong && candidates[n - 1].word + 1 == c.word) ||
            (n + 1 < candidates.size() && candidates[n + 1].strong && candidates[n + 1].word == c.word + 1);
        if (!c.strong && !neighbour) continue;
        const std::uint64_t key = seed_key(c.target.address, c.target.mode);
        if (known.count(key) != 0 || inside_function(c.target) || !taken.insert(key).second) continue;
        found.push_back({c.target.address, c.target.mode, {}, 0, true, false});
    }
    return found;
}

}  // namespace halvex
