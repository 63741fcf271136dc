#include "runtime/bridge/block_cache.h"

#include "armv4t/arm_decoder.h"
#include "armv4t/idle_loop.h"
#include "armv4t/thumb_decoder.h"

namespace halvex::runtime {

namespace {

// Where a block ends: after an instruction that may change the flow or the
// instruction set, or that the loop hands to the runtime anyway. A load
// multiple with an empty register list loads R15 (in Thumb code too).
bool ends_block(const armv4t::Instr& in) {
    using armv4t::IrOp;
    // The first half of Thumb's long branch with link only sets LR.
    return (in.is_branch && in.op != IrOp::BL_HI) || in.writes_pc || in.is_undefined || in.op == IrOp::SWI ||
           in.op == IrOp::MSR || in.op == IrOp::UND || in.op == IrOp::BLX ||
           (in.op == IrOp::LDM && ((in.blk_list & 0x8000u) != 0 || in.blk_list == 0)) ||
           (in.rd == 15 && in.op >= IrOp::AND && in.op <= IrOp::LDRSH);
}

armv4t::Instr decode(std::uint32_t raw, std::uint32_t pc, bool thumb) {
    return thumb ? armv4t::ThumbDecoder::decode(static_cast<std::uint16_t>(raw), pc)
                 : armv4t::ArmDecoder::decode(raw, pc);
}

}  // namespace

std::unique_ptr<BlockCache> BlockCache::create() {
    auto cache = std::make_unique<BlockCache>();
    cache->clear();
    return cache;
}

void BlockCache::clear() {
    for (CodeBlock& b : slots_) {
        b.key = 0xFFFFFFFFu;
        b.count = 0;
        b.stay = kNoStay;
        b.memory = nullptr;
        b.next[0] = b.next[1] = nullptr;
    }
}

void BlockCache::build(CodeBlock& b, std::uint32_t key, std::uint32_t from) {
    const bool thumb = (key & 1u) != 0;
    const std::uint32_t entry = key & ~1u;
    const std::uint32_t width = thumb ? 2u : 4u;
    const std::uint32_t room = (kBlockChunk - (entry & (kBlockChunk - 1))) / width;
    const std::uint32_t limit = room < kBlockInsns ? room : kBlockInsns;
    b.key = key;
    b.stay = kNoStay;
    b.next[0] = b.next[1] = nullptr;
    std::uint32_t i = from;
    b.reaches_out = static_cast<std::uint16_t>(b.reaches_out & ((1u << from) - 1u));
    while (i < limit) {
        const std::uint8_t* p = b.memory + i * width;
        const std::uint32_t raw = thumb ? load_u16(p) : load_u32(p);
        b.ins[i] = decode(raw, entry + i * width, thumb);
        b.cond_form[i] = armv4t::interp::unconditional_form(b.ins[i]);
        b.form[i] = armv4t::interp::straight_form(b.ins[i], b.cond_form[i]);
        if (armv4t::interp::straight_form_reaches_out(b.form[i]))
            b.reaches_out = static_cast<std::uint16_t>(b.reaches_out | 1u << i);
        if (ends_block(b.ins[i++])) break;
    }
    b.count = i;
    b.after = entry + i * width;
    b.direct_end = i != 0 && is_direct_branch(b.ins[i - 1].op);
    b.loops_back = i != 0 && b.ins[i - 1].op == armv4t::IrOp::B && b.ins[i - 1].target == entry;
    b.idle_loop = armv4t::is_idle_loop(b.ins, i);
    b.immutable = (entry >> 24) >= 0x08u;
}

}  // namespace halvex::runtime
