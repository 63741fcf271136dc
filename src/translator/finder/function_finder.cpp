/*
 * Records the finder's set-up and tests single entries against it. The add methods store what they
 * are given without checking it; check_seed later judges an entry by the image, the code copies
 * and the data ranges, so its answer depends on what was added before the call.
 */
#include "translator/finder/function_finder.h"

#include <cinttypes>
#include <cstdio>

namespace halvex {

// The bytes are not copied, so the buffer must outlive the finder. A null pointer forces the size
// to 0, which check_seed reports as an empty image.
FunctionFinder::FunctionFinder(const std::uint8_t* image_bytes, std::uint64_t size, std::uint32_t base)
    : image(image_bytes), image_size(image_bytes != nullptr ? size : 0), image_base(base) {}

FunctionFinder::~FunctionFinder() = default;

void FunctionFinder::add_data_range(std::uint32_t start, std::uint32_t end, const std::string& label) {
    data_ranges.push_back({start, end, label});
}

void FunctionFinder::add_code_copy(std::uint32_t dest, std::uint32_t src, std::uint32_t length,
                                   const std::string& label) {
    code_copies.push_back({dest, src, length, label});
}

void FunctionFinder::add_exclude(std::uint32_t address, const std::string& reason) {
    excluded.insert(address);
    // A repeated address keeps only its latest reason.
    exclude_reasons[address] = reason;
}

void FunctionFinder::add_seed(const FunctionSeed& seed) {
    // The key includes the mode, so ARM and Thumb entries at one address stay distinct.
    if (seed.extra_entry) extra_entry_keys.insert(seed_key(seed.address, seed.mode));
    seeds.push_back(seed);
}

bool FunctionFinder::check_seed(std::uint32_t address, CpuMode mode, std::uint32_t source,
                                std::string* error) const {
    char text[256];
    const std::uint32_t width = instruction_size(mode);
    // Held in 64 bits so that an image reaching the top of the 32-bit address space does not wrap
    // its end to 0.
    const std::uint64_t image_end = static_cast<std::uint64_t>(image_base) + image_size;
    auto fail = [&] {
        if (error != nullptr) *error = text;
        return false;
    };
    if (image_size == 0) {
        std::snprintf(text, sizeof text, "0x%08X: the image is empty", address);
        return fail();
    }
    if (address % width != 0) {
        std::snprintf(text, sizeof text, "0x%08X is not aligned for %s code", address,
                      mode == CpuMode::Thumb ? "Thumb" : "ARM");
        return fail();
    }
    std::uint32_t mapped = source;
    // A nonzero source bypasses the mapping.
    if (source != 0) {
        if (source < image_base || source >= image_end) {
            std::snprintf(text, sizeof text,
                          "0x%08X: its bytes at 0x%08X lie outside the image [0x%08X, 0x%08" PRIX64 ")",
                          address, source, image_base, image_end);
            return fail();
        }
    } else if (!map_addr_to_source(address, &mapped)) {
        std::snprintf(text, sizeof text, "0x%08X lies outside the image [0x%08X, 0x%08" PRIX64 ")", address,
                      image_base, image_end);
        return fail();
    }
    // With 2 bytes left, a 4-byte ARM entry fails here while a 2-byte Thumb entry passes.
    const std::uint64_t left = image_end - mapped;
    if (left < width) {
        std::snprintf(text, sizeof text,
                      "0x%08X: the image ends inside its first instruction (%" PRIu64 " of %u bytes)",
                      address, left, width);
        return fail();
    }
    // Looked up by the address the code runs at, not by the mapped one.
    if (const DataRange* range = find_data_range(address)) {
        std::snprintf(text, sizeof text, "0x%08X lies in the data range [0x%08X, 0x%08X) \"%s\"", address,
                      range->start, range->end, range->label.c_str());
        return fail();
    }
    return true;
}

}  // namespace halvex
