// Cheap tests that bytes plausibly hold code, shared by the seed scans and
// the walk.

#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"
#include "translator/finder/function_finder.h"
#include "translator/finder/stack_push.h"

namespace halvex {
bool FunctionFinder::decodes_cleanly(std::uint32_t address, CpuMode mode, int count) const {
    const std::uint32_t width = instruction_size(mode);
    for (int k = 0; k < count; ++k) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(k) * width;
        // The image ending after at least one clean instruction is enough.
        if (!can_read_at(at, width)) return k >= 1;
        const armv4t::Instr in = mode == CpuMode::Thumb ? armv4t::ThumbDecoder::decode(read_u16(at), at)
                                                        : armv4t::ArmDecoder::decode(read_u32(at), at);
        if (!is_plausible_instruction(in)) return false;
    }
    return true;
}

bool FunctionFinder::looks_like_code(std::uint32_t address, CpuMode mode, bool deep) const {
    const std::uint32_t width = instruction_size(mode);
    if (address % width != 0) return false;
    if (!can_read_at(address, width)) return false;
    if (addr_in_data_range(address)) return false;
    return decodes_cleanly(address, mode, deep ? 6 : 1);
}

bool FunctionFinder::is_arm_func_prologue(std::uint32_t address) const {
    for (std::uint32_t at : {address, address + 4}) {
        if (!can_read_at(at, 4)) break;
        if (is_lr_push(armv4t::ArmDecoder::decode(read_u32(at), at))) return true;
    }
    return false;
}

bool FunctionFinder::is_thumb_func_prologue(std::uint32_t address) const {
    // PUSH {..., lr}: high byte 0xB5. A PUSH without the link register does
    // not mark a function entry here.
    if (!can_read_at(address, 2)) return false;
    return (read_u16(address) >> 8) == 0xB5;
}

}  // namespace halvex
