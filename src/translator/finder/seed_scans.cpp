// Speculative seeds from raw image bytes: function prologues inside code
// copies, and tables of code pointers found through literal pools.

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
