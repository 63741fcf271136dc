#pragma once
// Decoded blocks of straight-line guest code for the interpreter fallback:
// from an entry address to the first instruction that may change the flow,
// at most kBlockInsns instructions, never across a kBlockChunk boundary. A
// block is kept with the words it was decoded from; the loop reads each
// word again before it runs the instruction and has it decoded afresh when
// it changed, so code that is rewritten runs as written. Blocks exist only
// for code the loop can read as plain memory (work RAM, the cartridge image
// outside its header and port window, with no ROM mapper or read override
// active); everything else runs one instruction at a time.

#include <cstdint>
#include <cstring>
#include <memory>

#include "armv4t/instr.h"

namespace halvex::runtime {

inline constexpr std::uint32_t kBlockInsns = 16;
inline constexpr std::uint32_t kBlockChunk = 256;

// Where the code at pc can be read as plain host memory for `bytes` bytes
// (no crossing of the region's end or a mirror boundary); null otherwise.
const std::uint8_t* code_memory(std::uint32_t pc, std::uint32_t bytes);

inline std::uint32_t load_u16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint32_t load_u32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct CodeBlock {
    std::uint32_t key = 0xFFFFFFFFu;  // entry pc | 1 for Thumb; no entry is all ones
    std::uint32_t count = 0;
    const std::uint8_t* memory = nullptr;  // the entry's bytes, as of the latest find
    armv4t::Instr ins[kBlockInsns];
};

class BlockCache {
public:
    static constexpr std::uint32_t kSlots = 2048;

    static std::unique_ptr<BlockCache> create();
    void clear();

    // The block that starts at pc, built from memory when the slot holds
    // another; null when the code is not plain memory.
    CodeBlock* find(std::uint32_t pc, bool thumb) {
        const std::uint8_t* p = code_memory(pc, kBlockChunk - (pc & (kBlockChunk - 1)));
        if (p == nullptr) return nullptr;
        const std::uint32_t key = pc | (thumb ? 1u : 0u);
        CodeBlock& b = slots_[((pc >> 1) ^ (pc >> 12)) & (kSlots - 1)];
        b.memory = p;
        if (b.key != key) [[unlikely]]
            build(b, key, 0);
        return &b;
    }

    // The word of instruction i changed in memory: the block is decoded
    // again from there.
    void redecode(CodeBlock& b, std::uint32_t i) { build(b, b.key, i); }

private:
    void build(CodeBlock& b, std::uint32_t key, std::uint32_t from);

    CodeBlock slots_[kSlots];
};

}  // namespace halvex::runtime
