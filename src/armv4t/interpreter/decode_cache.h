#pragma once
// A direct-mapped cache of decoded records for Interpreter::run, owned by the
// caller. Each slot holds a record decoded from the (address, word, state) it
// carries, so a hit is exactly what decoding the fetched word would give.

#include <memory>

#include "armv4t/instr.h"

namespace armv4t {

struct DecodeCache {
    static constexpr u32 kSlots = 4096;
    Instr slots[kSlots];

    // Every slot starts as the genuine decode of the ARM word 0 at address 0.
    void clear();

    static std::unique_ptr<DecodeCache> create();
};

}  // namespace armv4t
