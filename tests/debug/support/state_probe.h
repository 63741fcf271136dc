#pragma once
// What the save-state tests compare: a fast 64-bit hash of byte ranges, and a
// hash of everything a load may replace or must leave alone: the whole
// serialized state (register file, call-return stack, every component
// payload, the counters) plus the component state no payload carries.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "debug/state/save_state.h"
#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"

namespace halvex::debug::testing {

class Hash64 {
public:
    void add(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            mix(w);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, p + i, n - i);
        mix(tail ^ (std::uint64_t{n} << 56));
    }
    template <class T>
    void add_value(const T& v) {
        add(&v, sizeof v);
    }
    std::uint64_t value() const { return h_; }

private:
    void mix(std::uint64_t w) {
        h_ ^= w;
        h_ *= 0x9E3779B97F4A7C15ull;
        h_ ^= h_ >> 29;
    }
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

// The state hash: the state as saved (without the mods, whose providers the
// tests check on their own) and what the payloads leave out.
inline std::uint64_t state_hash(const SnapshotContext& ctx) {
    SnapshotContext plain = ctx;
    plain.mods = nullptr;
    std::vector<std::uint8_t> bytes;
    std::string err;
    if (!save_state_bytes(&bytes, plain, &err)) return 0;
    Hash64 h;
    h.add(bytes.data(), bytes.size());
    const gba::GbaBus& bus = *ctx.bus;
    const gba::GbaPpu& ppu = *ctx.ppu;
    h.add_value(bus.audio.ch3);
    h.add_value(bus.audio.ch4);
    h.add(bus.audio.ring.data(), bus.audio.ring.size() * sizeof(std::int16_t));
    h.add_value(bus.io.keys_real);
    h.add_value(bus.io.keys_synth);
    h.add_value(bus.io.dma_cycle_debt);
    h.add_value(bus.rtc.baseline_steady);
    h.add(ppu.working_frame.data(), ppu.working_frame.size());
    h.add(ppu.latched_frame.data(), ppu.latched_frame.size());
    h.add_value(ppu.affine_ref);
    return h.value();
}

// The guest-visible memories and I/O registers of one moment.
inline std::uint64_t memory_hash(const gba::GbaBus& bus) {
    Hash64 h;
    h.add(bus.ewram, sizeof bus.ewram);
    h.add(bus.iwram, sizeof bus.iwram);
    h.add(bus.pal, sizeof bus.pal);
    h.add(bus.vram, sizeof bus.vram);
    h.add(bus.oam, sizeof bus.oam);
    h.add(bus.io.regs, sizeof bus.io.regs);
    return h.value();
}

}  // namespace halvex::debug::testing
