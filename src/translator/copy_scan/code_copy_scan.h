#pragma once
// Work-RAM code copies found from a cartridge image: the program is run for
// a while on the whole machine (the BIOS image for its interrupt code, its
// services emulated, the boot skipped, every instruction through the
// interpreter bridge, no keys pressed) and its work RAM is then
// matched against the image. A stretch of work RAM that holds the image's
// bytes and that the program ran code in is a code copy: the start-up
// code's copy loops, CpuSet and DMA copies alike. The addresses it ran
// there (calls, loop heads, dispatched entries) are returned as seeds, so
// the translation covers the copied code without the user naming it.

#include <cstdint>
#include <string>
#include <vector>

#include "translator/finder/finder_types.h"
#include "translator/image/image_translation.h"

namespace halvex {

struct CodeCopyScanOptions {
    std::uint32_t frames = 300;    // guest frames run before work RAM is read
    std::uint32_t min_bytes = 64;  // shorter matches are not taken as copies
};

struct CodeCopyScan {
    std::vector<CodeCopy> copies;  // by work-RAM address
    std::vector<ImageSeed> seeds;  // addresses run inside the copies
    std::uint64_t frames = 0;      // frames the program ran
};

// Stretches of `ram` (guest address `ram_base`) of at least `min_bytes`
// bytes, 4-aligned on both sides, that equal bytes of the cartridge image
// `rom` (guest address 0x08000000); a stretch whose words are all one value
// (cleared or filled memory) is not one. Longest first where matches
// compete; each work-RAM byte belongs to one stretch at most.
std::vector<CodeCopy> match_work_ram(const std::uint8_t* ram, std::uint32_t ram_size, std::uint32_t ram_base,
                                     const std::vector<std::uint8_t>& rom, std::uint32_t min_bytes);

// Runs the cartridge with the BIOS image and finds its code copies. False
// with a message when an image cannot be loaded. The runtime's process state
// is reset before and after: nothing else may run guest code meanwhile. A
// program that runs astray ends in the runtime's fatal stop: callers that
// must go on run the scan in a process of its own.
bool scan_code_copies(const std::vector<std::uint8_t>& rom, const std::vector<std::uint8_t>& bios,
                      const CodeCopyScanOptions& options, CodeCopyScan* out, std::string* error);

}  // namespace halvex
