/*
 * Builds decoding and function lookup on the virtual queries that each source of guest code
 * supplies.
 */
#include "translator/code_source.h"

#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"

namespace halvex {

std::optional<armv4t::Instr> CodeSource::decode(std::uint32_t addr, bool thumb) const {
    // Checked before reading, because the read functions also return data such as literal pools.
    if (!is_code(addr, thumb)) return std::nullopt;
    if (thumb) {
        const std::optional<std::uint16_t> half = read16(addr);
        if (!half) return std::nullopt;
        return armv4t::ThumbDecoder::decode(*half, addr);
    }
    const std::optional<std::uint32_t> word = read32(addr);
    if (!word) return std::nullopt;
    return armv4t::ArmDecoder::decode(*word, addr);
}

const GuestFunction* CodeSource::function_containing(std::uint32_t addr, bool thumb) const {
    const GuestFunction* best = nullptr;
    for (const GuestFunction& f : functions()) {
        // The list is sorted by start, so no later function can hold addr. Among nested extents
        // the latest start wins.
        if (f.start > addr) break;
        if (f.thumb == thumb && addr < f.end && (!best || f.start >= best->start)) best = &f;
    }
    return best;
}

}  // namespace halvex
