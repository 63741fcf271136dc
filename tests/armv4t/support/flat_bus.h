#pragma once
// A flat little-endian RAM bus mapped at address 0 and mirrored every `size`
// bytes (a power of two), counting accesses. Used by the unit tests and the
// benchmarks.

#include <cstring>
#include <vector>

#include "armv4t/cpu_state.h"

namespace armv4t::testing {

class FlatBus : public Bus {
public:
    explicit FlatBus(u32 size) : mem_(size), mask_(size - 1) {}

    u8 read8(u32 addr) override {
        ++reads;
        return mem_[addr & mask_];
    }
    u16 read16(u32 addr) override {
        ++reads;
        u16 v;
        std::memcpy(&v, &mem_[addr & mask_ & ~1u], 2);
        return v;
    }
    u32 read32(u32 addr) override {
        ++reads;
        u32 v;
        std::memcpy(&v, &mem_[addr & mask_ & ~3u], 4);
        return v;
    }
    void write8(u32 addr, u8 value) override {
        ++writes;
        mem_[addr & mask_] = value;
    }
    void write16(u32 addr, u16 value) override {
        ++writes;
        std::memcpy(&mem_[addr & mask_ & ~1u], &value, 2);
    }
    void write32(u32 addr, u32 value) override {
        ++writes;
        std::memcpy(&mem_[addr & mask_ & ~3u], &value, 4);
    }

    // Direct access for set-up and checks (not counted).
    u32 peek32(u32 addr) const {
        u32 v;
        std::memcpy(&v, &mem_[addr & mask_ & ~3u], 4);
        return v;
    }
    u16 peek16(u32 addr) const {
        u16 v;
        std::memcpy(&v, &mem_[addr & mask_ & ~1u], 2);
        return v;
    }
    void poke32(u32 addr, u32 value) { std::memcpy(&mem_[addr & mask_ & ~3u], &value, 4); }
    void poke16(u32 addr, u16 value) { std::memcpy(&mem_[addr & mask_ & ~1u], &value, 2); }
    void poke8(u32 addr, u8 value) { mem_[addr & mask_] = value; }
    std::vector<u8>& memory() { return mem_; }

    u64 reads = 0;
    u64 writes = 0;

private:
    std::vector<u8> mem_;
    u32 mask_;
};

}  // namespace armv4t::testing
