#pragma once
// The memory diff trace (HALVEX_WRAM_TRACE): once per completed frame, one
// JSON line per guest memory byte that changed since the previous pass,
// within an address window (HALVEX_WRAM_TRACE_LO/_HI), over external and
// internal work RAM, the I/O registers, palette RAM, VRAM and OAM.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gba {
class GbaBus;
}  // namespace gba

namespace halvex {

class WramTrace {
public:
    struct Region {
        std::uint32_t base = 0;
        const std::uint8_t* live = nullptr;
        std::uint64_t size = 0;
        std::vector<std::uint8_t> previous;  // zero at registration
    };

    WramTrace() = default;
    ~WramTrace();
    WramTrace(const WramTrace&) = delete;
    WramTrace& operator=(const WramTrace&) = delete;

    // Opens `path` (truncating; a failure leaves the trace off, silently) and
    // registers each region that overlaps [lo, hi].
    void open(const std::string& path, std::uint32_t lo, std::uint32_t hi, const gba::GbaBus& bus);
    // From the environment: nothing unless HALVEX_WRAM_TRACE is set; its
    // empty value names "halvex_trace.jsonl".
    void open_from_environment(const gba::GbaBus& bus);

    bool active() const { return file_ != nullptr; }
    // One pass: the first only takes the contents; later ones write a line
    // per changed byte inside the window ("f" counts passes from 1).
    void pass();

    const std::vector<Region>& regions() const { return regions_; }

private:
    std::FILE* file_ = nullptr;
    std::uint32_t lo_ = 0;
    std::uint32_t hi_ = 0xFFFFFFFF;
    std::vector<Region> regions_;
    bool primed_ = false;
    std::uint64_t frame_ = 0;
};

}  // namespace halvex
