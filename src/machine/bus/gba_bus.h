#pragma once
// The guest machine as the processor sees it: the on-board memories, every
// device except the picture processor and the BIOS image, and the routing of
// each guest address to an array, a register file or a cartridge device,
// with the fixed wait-state table, open-bus values and the "BUS0" payload.
//
// Addresses are taken as the processor drives them. Memories and registers
// with a 16- or 32-bit bus ignore the low address lines, so every access is
// aligned down to its width here and none can reach past the end of an
// array; the 8-bit save memory sees the whole address and takes the byte
// lane it selects.

#include <cstdint>
#include <string>

#include "armv4t/cpu_state.h"
#include "machine/audio/gba_audio.h"
#include "machine/bus/bus_observer.h"
#include "machine/bus/memory_map.h"
#include "machine/cart/gpio.h"
#include "machine/cart/gyro.h"
#include "machine/cart/matrix_memory.h"
#include "machine/cart/rtc.h"
#include "machine/cart/solar_sensor.h"
#include "machine/io/gba_io.h"
#include "machine/ppu/video_writes.h"
#include "machine/save/gba_save.h"

namespace halvex::debug {
class SnapshotWriter;
class SnapshotReader;
}  // namespace halvex::debug

// Optional hooks on mapped 16-bit and 32-bit ROM reads; null unless a tool
// installs one. A nonzero result makes the read return *inout.
extern "C" {
extern int (*g_rom_read16_override)(std::uint32_t addr, std::uint16_t value, std::uint16_t* inout);
extern int (*g_rom_read32_override)(std::uint32_t addr, std::uint32_t value, std::uint32_t* inout);
}

namespace gba {

class GbaBios;

class MemoryBus : public armv4t::Bus {};

class GbaBus : public MemoryBus {
public:
    // "BUS0": the five arrays, last_bios_word, pc_in_bios, unmapped, then
    // the clock's and the mapper's records.
    static constexpr std::size_t kSnapshotCoreBytes =
        kEwramBytes + kIwramBytes + kPalBytes + kVramBytes + kOamBytes + 4 + 1 + 8;

    GbaBios* bios = nullptr;
    const u8* rom = nullptr;
    u64 rom_size = 0;
    bool pc_in_bios = true;  // the accessing instruction lies in the BIOS
    bool shadow_mixer_default = false;
    u32 bios_latch = 0;  // what BIOS reads return while executing outside it
    u32 pc = 0;          // the accessing instruction
    bool thumb = false;
    u8 ewram[kEwramBytes] = {};
    u8 iwram[kIwramBytes] = {};
    // Every write the bus makes to these three is noted in video_writes for
    // the picture processor; code that writes them directly notes its
    // writes there too.
    u8 pal[kPalBytes] = {};
    u8 vram[kVramBytes] = {};
    u8 oam[kOamBytes] = {};
    VideoWrites video_writes;
    GbaIo io;
    GbaAudio audio;
    GbaSave save;
    GbaMatrixMemory matrix;
    GbaRtc rtc;
    GbaGyro gyro;
    GpioPort gpio;
    GbaSolarSensor solar;
    bool solar_enable = false;
    u32 last_bios_word = 0;
    u64 unmapped = 0;
    BusWriteObserver* observer = nullptr;

    GbaBus();
    ~GbaBus() override;
    GbaBus(const GbaBus&) = delete;
    GbaBus& operator=(const GbaBus&) = delete;

    u8 read8(u32 addr) override;
    u16 read16(u32 addr) override;
    u32 read32(u32 addr) override;
    void write8(u32 addr, u8 value) override;
    void write16(u32 addr, u16 value) override;
    void write32(u32 addr, u32 value) override;
    u32 access_cycles(u32 addr, u8 width, bool seq) const override {
        return access_cycles_for(addr, width, seq);
    }
    // Counts one unmapped access and prints it when HALVEX_LOG_UNMAPPED exists.
    virtual void log_unmapped(u32 addr, u32 value, bool write, u8 width);

    // The instruction word prefetched while executing at `pc`: the halfword
    // at pc + 4 in both halves (Thumb) or the word at pc + 8 (ARM), from the
    // BIOS or the cartridge ROM; 0 from anywhere else.
    u32 prefetch_word(u32 pc, bool thumb) const;

    // The observer step of a write (observer set): true suppresses it.
    bool observe_write(Region r, u64 offset, u32 addr, u8 size, u32 value);

    // Writes the "BUS0" payload.
    void serialize(halvex::debug::SnapshotWriter& w) const;
    // Restores from "BUS0". A payload that ends right after `unmapped` keeps
    // the clock and the mapper as they are. A payload cut anywhere else, or
    // holding a record its component rejects, is refused: the reader's ok
    // flag is cleared, false returned and nothing changed.
    bool deserialize(halvex::debug::SnapshotReader& r);
    // Reads a "BUS0" payload as deserialize does and only reports whether it
    // would be accepted, so a state can be checked whole before any
    // component changes.
    bool validate_snapshot(halvex::debug::SnapshotReader& r) const;

private:
    template <class T>
    T read(u32 addr);
    template <class T>
    void write(u32 addr, T value);
    template <class T>
    T read_rom(u32 addr);
    template <class T>
    T read_rom_slow(u32 addr);
    template <class T>
    bool read_rom_image(u32 addr, T& v);
    template <class T>
    void write_rom(u32 addr, T value);
    template <class T>
    T read_save(u32 addr);
    template <class T>
    T read_open_bus(u32 addr);
    template <class T>
    T read_bios(u32 addr);
    template <class T>
    T read_slow(u32 addr);
    template <class T>
    T apply_rom_hook(u32 addr, T v);
    template <class T>
    void write_observed(u32 addr, T value);
    template <class T>
    void write_unobserved(u32 addr, T value);
    template <class T>
    void write_slow(u32 addr, T value);
    void write_video_byte(u32 addr, u8 value);
    template <class T>
    bool vram_window(u32 addr, u32* offset) const;
};

// Appends the live MP2K SoundInfo state as one JSON object. Every guest
// pointer is followed through the bus's reads, so any memory contents give
// valid JSON.
void mp2k_dump_live(GbaBus& bus, std::string& out);

}  // namespace gba
