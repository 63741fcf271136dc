/*
 * Finds memory changes by comparing live guest memory with a copy kept from the previous pass,
 * instead of watching writes. Opening picks the regions and clears the state, the first pass fills
 * the copies, and later passes write the differences. A byte changed and changed back between two
 * passes leaves no line.
 */
#include "session/wram_trace.h"

#include <cinttypes>

#include "machine/bus/gba_bus.h"
#include "platform/env_catalogue.h"
#include "platform/replacing_file.h"

namespace halvex {

using platform::Env;

WramTrace::~WramTrace() {
    if (file_ != nullptr) std::fclose(file_);
}

// Opening again closes the current trace and starts afresh. The regions keep pointers into the
// bus, so it must outlive the trace.
void WramTrace::open(const std::string& path, std::uint32_t lo, std::uint32_t hi, const gba::GbaBus& bus) {
    if (file_ != nullptr) std::fclose(file_);
    regions_.clear();
    primed_ = false;
    frame_ = 0;
    // Never waits on a named pipe that no one reads.
    std::string reason;
    file_ = platform::open_output_stream(path, true, &reason);
    if (file_ == nullptr) {
        std::fprintf(stderr, "[halvex:runtime] cannot write the work-RAM trace %s: %s\n", path.c_str(),
                     reason.c_str());
        return;
    }
    lo_ = lo;
    hi_ = hi;
    const struct {
        std::uint32_t base;
        const std::uint8_t* live;
        std::uint64_t size;
    } offered[] = {
        {0x02000000, bus.ewram, sizeof bus.ewram}, {0x03000000, bus.iwram, sizeof bus.iwram},
        {0x04000000, bus.io.regs, 0x400},          {0x05000000, bus.pal, sizeof bus.pal},
        {0x06000000, bus.vram, sizeof bus.vram},   {0x07000000, bus.oam, sizeof bus.oam},
    };
    for (const auto& r : offered) {
        // A region is taken whole even if the window covers only part of it; pass() filters the
        // single addresses.
        if (r.base <= hi && std::uint64_t{lo} < std::uint64_t{r.base} + r.size)
            regions_.push_back(Region{r.base, r.live, r.size, std::vector<std::uint8_t>(r.size, 0)});
    }
}

void WramTrace::open_from_environment(const gba::GbaBus& bus) {
    if (!platform::env_set(Env::kWramTrace)) return;
    const char* value = platform::env_text(Env::kWramTrace);
    const std::string path = value != nullptr && value[0] != '\0' ? value : "halvex_trace.jsonl";
    const std::uint32_t lo =
        static_cast<std::uint32_t>(platform::env_unsigned(Env::kWramTraceLo).value_or(0));
    const std::uint32_t hi =
        static_cast<std::uint32_t>(platform::env_unsigned(Env::kWramTraceHi).value_or(0xFFFFFFFFu));
    open(path, lo, hi, bus);
}

void WramTrace::pass() {
    if (file_ == nullptr) return;
    for (Region& r : regions_) {
        for (std::uint64_t i = 0; i < r.size; ++i) {
            const std::uint8_t now = r.live[i];
            std::uint8_t& was = r.previous[i];
            if (now == was) continue;
            const std::uint64_t addr = std::uint64_t{r.base} + i;
            if (primed_ && addr >= lo_ && addr <= hi_) {
                std::fprintf(file_,
                             "{\"f\":%" PRIu64 ",\"adr\":\"0x%08x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n",
                             frame_, static_cast<unsigned>(addr), was, now);
            }
            // Updated even when no line is written, so each pass compares with the one before.
            was = now;
        }
    }
    // The first pass runs as frame 0 and writes nothing, so the first "f" in the file can be 1.
    primed_ = true;
    ++frame_;
    // Flushing each pass hands its lines to the system even if the program later ends abruptly.
    std::fflush(file_);
}

}  // namespace halvex
