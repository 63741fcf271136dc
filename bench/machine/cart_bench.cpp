// Cartridge start-up work and the guest's save and ROM paths.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/crc32.h"
#include "machine/cart/matrix_memory.h"
#include "machine/cart/rom_header.h"
#include "common/sha1.h"
#include "machine/save/gba_save.h"

namespace {

// Times hashing, checksumming and save type detection over one 16 MiB image, then the address
// translation and save reads a guest makes while running. The three whole-image benchmarks share
// that image and report bytes per second; the others build their own small device state and report
// items per second. Setup comes before each timed loop, so only the operation itself is measured.
constexpr std::size_t k16M = 16u << 20;

// Built on the first call and kept for the process; callers fetch it before their loop so that
// filling it is not timed. The fixed seed gives the same bytes in every run.
const std::vector<std::uint8_t>& rom_image() {
    static const std::vector<std::uint8_t> s_rom = [] {
        std::vector<std::uint8_t> v(k16M);
        std::uint32_t x = 0x12345678;
        for (auto& b : v) {
            x = x * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of a generator modulo 2^32 repeat after
            // short periods.
            b = static_cast<std::uint8_t>(x >> 24);
        }
        return v;
    }();
    return s_rom;
}

void BM_Sha1_16MiB(benchmark::State& state) {
    const auto& rom = rom_image();
    for (auto _ : state) benchmark::DoNotOptimize(halvex::common::sha1(rom.data(), rom.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(rom.size()));
}
BENCHMARK(BM_Sha1_16MiB)->Unit(benchmark::kMillisecond);

void BM_Crc32_16MiB(benchmark::State& state) {
    const auto& rom = rom_image();
    for (auto _ : state) benchmark::DoNotOptimize(halvex::common::crc32(rom.data(), rom.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(rom.size()));
}
BENCHMARK(BM_Crc32_16MiB)->Unit(benchmark::kMillisecond);

// A full scan: the image holds no library string.
void BM_DetectSaveType_16MiB(benchmark::State& state) {
    const auto& rom = rom_image();
    for (auto _ : state)
        benchmark::DoNotOptimize(gba::detect_save_type(rom.data(), rom.size(), nullptr, nullptr));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(rom.size()));
}
BENCHMARK(BM_DetectSaveType_16MiB)->Unit(benchmark::kMillisecond);

void BM_MatrixTranslate(benchmark::State& state) {
    std::vector<std::uint8_t> header(0x100, 0);
    header[0xAC] = 'M';
    gba::GbaMatrixMemory m;
    // The size given is 64 MiB but the vector holds 256 bytes, so phys may only be used as a
    // number here, not to index the vector.
    m.configure(header.data(), 0x4000000);
    std::uint64_t off = 0;
    for (auto _ : state) {
        std::uint64_t phys = 0;
        // The mask keeps offsets word-aligned within 16 KiB: after 4,096 iterations 0x4000 wraps
        // to 0.
        benchmark::DoNotOptimize(m.translate(off & 0x3FFF, 4, &phys));
        benchmark::DoNotOptimize(phys);
        off += 4;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MatrixTranslate);

void BM_FlashRead(benchmark::State& state) {
    gba::GbaSave s;
    s.configure_flash(0x20000);
    std::uint32_t off = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.flash_read(off));
        ++off;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FlashRead);

// One 6-bit EEPROM read request and its 68 data bits.
void BM_EepromBlockRead(benchmark::State& state) {
    gba::GbaSave s;
    s.configure_eeprom(512);
    for (auto _ : state) {
        s.eeprom_write_bit(1);
        s.eeprom_write_bit(1);
        // Sends 0,1,0,1,0,1, high bit first: block 21 of the 64 eight-byte blocks in 512 bytes.
        for (int i = 0; i < 6; ++i) s.eeprom_write_bit(static_cast<std::uint16_t>(i & 1));
        s.eeprom_write_bit(0);
        std::uint32_t acc = 0;
        // Unsigned wrap leaves the last 32 bits read in acc; using every result keeps the reads
        // from being dropped.
        for (int i = 0; i < 68; ++i) acc = acc * 2 + s.eeprom_read_bit();
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_EepromBlockRead);

}  // namespace
