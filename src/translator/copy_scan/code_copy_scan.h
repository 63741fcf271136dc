#pragma once
// What a run of a cartridge shows that its image alone does not: the program
// is run for a while on the whole machine (the BIOS image for its interrupt
// code, its services emulated, the boot skipped, every instruction through
// the interpreter bridge, the keys of a key script pressed, none without
// one), and the addresses the bridge entered are kept: where dispatch found
// no routine, the calls it made and the heads of the loops it ran. Those in
// the cartridge image are entries of the translation. Work RAM is matched
// against the image whenever code ran there that no stretch found so far
// holds: a stretch that holds the image's bytes and that the program ran
// code in is a code copy (the start-up code's copy loops, CpuSet and DMA
// copies alike, and code a level loads later over other code), and the
// addresses run there are its entries, so the translation covers the copied
// code without the user naming it.

#include <cstdint>
#include <string>
#include <vector>

#include "common/key_trace.h"
#include "translator/finder/finder_types.h"
#include "translator/image/image_translation.h"

namespace halvex {

struct CodeCopyScanOptions {
    std::uint32_t frames = 300;    // guest frames run
    std::uint32_t min_bytes = 64;  // shorter matches are not taken as copies
    // The key script (a key trace); empty: no key is pressed.
    std::vector<common::KeyEvent> keys;
    // Called every 6,000 frames with the frames run and the frames to run
    // (null: no progress is reported).
    void (*progress)(void* context, std::uint64_t done, std::uint64_t total) = nullptr;
    void* progress_context = nullptr;
};

struct CodeCopyScan {
    // By the order they were found; two copies may share a work-RAM address
    // when the program put other code there later.
    std::vector<CodeCopy> copies;
    std::vector<ImageSeed>
        seeds;  // addresses run inside the copies, each with its source in the copy it ran in
    std::vector<ImageSeed> entries;  // addresses run in the cartridge image
    std::uint64_t frames = 0;        // frames the program ran
};

// The cartridge image's 4-aligned 16-byte windows, indexed once for any
// number of matches against work RAM.
class ImageWindows {
public:
    explicit ImageWindows(const std::vector<std::uint8_t>& rom);

    // Stretches of `ram` (guest address `ram_base`) of at least `min_bytes`
    // bytes, 4-aligned on both sides, that equal bytes of the cartridge image
    // (guest address 0x08000000); a stretch whose words are all one value
    // (cleared or filled memory) is not one. Longest first where matches
    // compete; each work-RAM byte belongs to one stretch at most.
    std::vector<CodeCopy> match(const std::uint8_t* ram, std::uint32_t ram_size, std::uint32_t ram_base,
                                std::uint32_t min_bytes) const;

private:
    const std::vector<std::uint8_t>& rom_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> index_;
};

// ImageWindows(rom).match(...), for one match.
std::vector<CodeCopy> match_work_ram(const std::uint8_t* ram, std::uint32_t ram_size, std::uint32_t ram_base,
                                     const std::vector<std::uint8_t>& rom, std::uint32_t min_bytes);

// Runs the cartridge with the BIOS image and keeps what the run shows. False
// with a message when an image cannot be loaded. The runtime's process state
// is reset before and after: nothing else may run guest code meanwhile. A
// program that runs astray ends in the runtime's fatal stop: callers that
// must go on run the scan in a process of its own.
bool scan_code_copies(const std::vector<std::uint8_t>& rom, const std::vector<std::uint8_t>& bios,
                      const CodeCopyScanOptions& options, CodeCopyScan* out, std::string* error);

}  // namespace halvex
