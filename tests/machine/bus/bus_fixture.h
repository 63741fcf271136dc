#pragma once
// A machine bus with a patterned 16 MiB ROM and a patterned BIOS image, for
// the bus, DMA and live-dump tests.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine/bios/gba_bios.h"
#include "machine/bus/gba_bus.h"

namespace bus_test {

using gba::u16;
using gba::u32;
using gba::u64;
using gba::u8;

class BusFixture : public ::testing::Test {
protected:
    static constexpr u32 kRomSize = 16u << 20;

    void SetUp() override {
        bus = std::make_unique<gba::GbaBus>();
        bus->io.dma_bus = bus.get();
    }

    // Byte i of the ROM is (i * 7 + 3) & 0xFF.
    void attach_rom(u32 size = kRomSize) {
        rom.resize(size);
        for (u32 i = 0; i < size; ++i) rom[i] = static_cast<u8>(i * 7 + 3);
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->matrix.configure(rom.data(), rom.size());
    }
    u16 rom16(u32 offset) const { return static_cast<u16>(rom[offset] | rom[offset + 1] << 8); }

    // Byte i of the BIOS is (i ^ 0xA5) & 0xFF.
    void attach_bios() {
        bios = std::make_unique<gba::GbaBios>();
        for (u32 i = 0; i < gba::GbaBios::kSize; ++i) bios->image[i] = static_cast<u8>(i ^ 0xA5);
        bios->loaded = true;
        bus->bios = bios.get();
    }

    std::unique_ptr<gba::GbaBus> bus;
    std::unique_ptr<gba::GbaBios> bios;
    std::vector<u8> rom;
};

}  // namespace bus_test
