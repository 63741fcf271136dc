#pragma once
// A direct-mapped cache of decoded records for Interpreter::run, owned by the
// caller. Each slot holds a record decoded from the (address, word, state) it
// carries, so a hit is exactly what decoding the fetched word would give.

#include <memory>

#include "armv4t/arm_decoder.h"
#include "armv4t/instr.h"
#include "armv4t/thumb_decoder.h"

namespace armv4t {

struct DecodeCache {
    static constexpr u32 kSlots = 4096;
    Instr slots[kSlots];

    // Every slot starts as the genuine decode of the ARM word 0 at address 0.
    void clear();

    // The record of the instruction `raw` at `pc` in the given set: the
    // cached one when it was decoded from the same word in the same state,
    // else a fresh decode that replaces the slot.
    const Instr& decode(u32 pc, u32 raw, bool thumb) {
        Instr& slot = slots[(pc >> (thumb ? 1 : 2)) & (kSlots - 1)];
        if (slot.pc != pc || slot.raw != raw || slot.thumb != thumb) [[unlikely]] {
            slot = thumb ? ThumbDecoder::decode(static_cast<u16>(raw), pc) : ArmDecoder::decode(raw, pc);
        }
        return slot;
    }

    static std::unique_ptr<DecodeCache> create();
};

}  // namespace armv4t
