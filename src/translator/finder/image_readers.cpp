// The image model: code copies map run-time addresses onto image bytes; data
// ranges are never code.

#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"
#include "translator/finder/function_finder.h"

namespace halvex {
namespace {

// The first code copy whose run-time range holds the address.
const CodeCopy* copy_holding(const std::vector<CodeCopy>& copies, std::uint32_t address) {
    // Where ranges overlap, the order of the list decides which copy wins.
    for (const CodeCopy& copy : copies) {
        // The first test keeps the subtraction from wrapping, and comparing the distance avoids
        // dest + length, which could overflow at the top of the address space. With dest
        // 0x03000000 and length 0x100, 0x030000FF is inside and 0x03000100 is not.
        if (copy.dest <= address && address - copy.dest < copy.length) return &copy;
    }
    return nullptr;
}

}  // namespace

// Takes an address that is already mapped and looks at no code copies. The offset is written on
// success alone, so a caller must test the result before using it.
bool FunctionFinder::image_offset(std::uint64_t mapped, std::uint32_t count, std::uint64_t* offset) const {
    if (mapped < image_base) return false;
    const std::uint64_t off = mapped - image_base;
    // The first test also bounds off before count is added, so the sum cannot wrap. With a size of
    // 0x100, a read of 4 bytes at 0xFE would end at 0x102 and is refused.
    if (off >= image_size || off + count > image_size) return false;
    *offset = off;
    return true;
}

bool FunctionFinder::map_addr_to_source(std::uint32_t address, std::uint32_t* out) const {
    std::uint32_t mapped = address;
    // A copy from 0x08001000 to 0x03000000 maps 0x03000010 to 0x08001010. The result still has to
    // pass the image test below, since a copy's source may lie elsewhere.
    if (const CodeCopy* copy = copy_holding(code_copies, address)) mapped = address - copy->dest + copy->src;
    if (mapped < image_base || mapped - image_base >= image_size) return false;
    *out = mapped;
    return true;
}

bool FunctionFinder::can_read_at(std::uint32_t address, std::uint32_t count) const {
    std::uint32_t mapped = 0;
    // Just the first byte is mapped; the others are taken to follow it in the image.
    if (!map_addr_to_source(address, &mapped)) return false;
    // In 64 bits: no wrap even for an image that reaches the top of the map.
    return static_cast<std::uint64_t>(mapped - image_base) + count <= image_size;
}

std::uint32_t FunctionFinder::read_u32(std::uint32_t address) const {
    std::uint32_t mapped = 0;
    // For an unmapped address the difference wraps in 32 bits, so one below the base turns into a
    // large offset for the bound to test.
    const std::uint64_t offset = map_addr_to_source(address, &mapped)
                                     ? mapped - image_base
                                     : static_cast<std::uint32_t>(address - image_base);
    // Callers test can_read_at first; the bound keeps a careless caller from
    // reading past the buffer.
    if (offset + 4 > image_size) return 0;
    const std::uint8_t* p = image + offset;
    // Built byte by byte, least significant first, so neither host byte order nor alignment
    // matters: 78 56 34 12 gives 0x12345678.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t FunctionFinder::read_u16(std::uint32_t address) const {
    std::uint32_t mapped = 0;
    const std::uint64_t offset = map_addr_to_source(address, &mapped)
                                     ? mapped - image_base
                                     : static_cast<std::uint32_t>(address - image_base);
    if (offset + 2 > image_size) return 0;
    const std::uint8_t* p = image + offset;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t FunctionFinder::read_u32_public(std::uint32_t address) const {
    // A zero can mean an unreadable address as well as a stored zero word.
    return can_read_at(address, 4) ? read_u32(address) : 0;
}

const DataRange* FunctionFinder::find_data_range(std::uint32_t address) const {
    for (const DataRange& range : data_ranges) {
        // Ranges are half open, so an address equal to end belongs to whatever follows.
        if (range.start <= address && address < range.end) return &range;
    }
    return nullptr;
}

void FunctionFinder::record_collision(std::uint32_t address, std::uint32_t owner,
                                      const std::string& owner_name, const std::string& kind) {
    if (walk_is_speculative) {
        // A guess that met data is dropped whole at the end of its walk.
        speculative_collision = true;
        return;
    }
    Collision c{address, owner, owner_name, kind, 0, 0, {}};
    // Outside a data range the range fields keep their zeros and empty label.
    if (const DataRange* range = find_data_range(address)) {
        c.range_start = range->start;
        c.range_end = range->end;
        c.range_label = range->label;
    }
    collisions.push_back(std::move(c));
}

bool FunctionFinder::fetch_instr(const Function& function, std::uint32_t pc, armv4t::Instr* out) const {
    const std::uint32_t width = instruction_size(function.mode);
    // Uses the function's own distance to its source instead of searching the copies: start
    // 0x03000000, source 0x08001000 and pc 0x03000004 give 0x08001004. Signed 64-bit arithmetic
    // lets a negative result be caught below. The decoders still receive the run-time pc.
    const std::int64_t at = static_cast<std::int64_t>(pc) - function.start + function.source;
    std::uint64_t offset = 0;
    if (at < 0 || !image_offset(static_cast<std::uint64_t>(at), width, &offset)) return false;
    const std::uint8_t* p = image + offset;
    if (function.mode == CpuMode::Thumb) {
        *out = armv4t::ThumbDecoder::decode(static_cast<std::uint16_t>(p[0] | p[1] << 8), pc);
    } else {
        const std::uint32_t word = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24;
        *out = armv4t::ArmDecoder::decode(word, pc);
    }
    return true;
}

}  // namespace halvex
