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
#include "armv4t/interpreter/exec_straight.h"
#include "runtime/abi/inline_state.h"

namespace halvex::runtime {

inline constexpr std::uint32_t kBlockInsns = 16;
inline constexpr std::uint32_t kBlockChunk = 256;

// The header and the general-purpose port window (offsets 0xC4-0xC9) lie in
// the first chunk of the cartridge image: its code is fetched through the
// bus.
inline constexpr std::uint32_t kRomPlainFrom = 0x100;

// Where the code at pc can be read as plain host memory for `bytes` bytes
// (no crossing of the region's end or a mirror boundary); null otherwise.
inline const std::uint8_t* code_memory(std::uint32_t pc, std::uint32_t bytes) {
    const std::uint32_t region = pc >> 24;
    if (region == 0x02u || region == 0x03u) {
        std::uint8_t* const ram = region == 0x02u ? g_runtime_inline.ewram : g_runtime_inline.iwram;
        const std::uint32_t size = region == 0x02u ? 0x40000u : 0x8000u;
        const std::uint32_t offset = pc & (size - 1);
        if (ram == nullptr || size - offset < bytes) return nullptr;
        return ram + offset;
    }
    if (region - 0x08u > 0x04u || g_runtime_inline.rom_slot == nullptr) return nullptr;
    if (g_rom_read16_override != nullptr || g_rom_read32_override != nullptr ||
        *g_runtime_inline.rom_mapper_active)
        return nullptr;
    const std::uint32_t offset = pc & 0x1FFFFFFu;
    const std::uint8_t* const rom = *g_runtime_inline.rom_slot;
    const std::uint64_t size = *g_runtime_inline.rom_size;
    if (rom == nullptr || offset < kRomPlainFrom || offset > size || size - offset < bytes) return nullptr;
    return rom + offset;
}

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

// B and BL (in Thumb code the second half of the pair): a transfer to the
// target the instruction names, in the same instruction set.
inline bool is_direct_branch(armv4t::IrOp op) {
    return op == armv4t::IrOp::B || op == armv4t::IrOp::BL || op == armv4t::IrOp::BL_LO;
}

inline constexpr std::uint32_t kNoStay = 0xFFFFFFFFu;

struct CodeBlock {
    std::uint32_t key = 0xFFFFFFFFu;  // entry pc | 1 for Thumb; no entry is all ones
    std::uint32_t count = 0;
    std::uint32_t after = 0;  // the address after the last instruction
    // The target a bridge last stayed at from the block's last instruction
    // without a look for translated code (bridge_calls.h), or kNoStay: the
    // block's own note of the bridge's stay at that branch. After a direct
    // branch it is the target alone (the branch keeps the instruction set),
    // else the target | 1 for Thumb.
    std::uint32_t stay = kNoStay;
    bool direct_end = false;  // the last instruction is a direct branch (B, BL)
    // The last instruction is a B back to the entry.
    bool loops_back = false;
    // The block is a polling loop (armv4t/idle_loop.h): its last instruction
    // branches back to its entry, where the idle-loop probe follows it.
    bool idle_loop = false;
    // Its words lie in the cartridge image, which nothing writes: they need
    // no comparison before they run.
    bool immutable = false;
    // Bit i: instruction i's straight form may reach the bus or read R15
    // (exec_straight.h).
    std::uint16_t reaches_out = 0;
    // The blocks the flow went on to last: [0] at the address after the
    // block, [1] elsewhere (where its branch went); each as it was then (its
    // slot may hold another block since: the key tells).
    CodeBlock* next[2] = {nullptr, nullptr};
    const std::uint8_t* memory = nullptr;  // the entry's bytes, as of the latest find
    armv4t::Instr ins[kBlockInsns];
    // How each instruction runs when it goes straight on (exec_straight.h).
    armv4t::interp::StraightForm form[kBlockInsns];
    // A conditional instruction's form as if it were unconditional.
    armv4t::interp::StraightForm cond_form[kBlockInsns];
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
