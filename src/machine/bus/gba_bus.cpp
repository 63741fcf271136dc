// Guest reads and writes by region, open bus, the cartridge's ROM, GPIO,
// EEPROM and save windows, unmapped accesses and the observer step.

#include "machine/bus/gba_bus.h"

#include <cstdio>
#include <cstring>

#include "machine/bios/gba_bios.h"
#include "platform/env_catalogue.h"

extern "C" {
int (*g_rom_read16_override)(std::uint32_t addr, std::uint16_t value, std::uint16_t* inout) = nullptr;
int (*g_rom_read32_override)(std::uint32_t addr, std::uint32_t value, std::uint32_t* inout) = nullptr;
}

namespace gba {

namespace {

template <class T>
inline T load(const u8* base, u32 offset) {
    T v;
    std::memcpy(&v, base + offset, sizeof(T));
    return v;
}

template <class T>
inline void store(u8* base, u32 offset, T v) {
    std::memcpy(base + offset, &v, sizeof(T));
}

// Offset of an access inside an array of `Size` bytes (a power of two):
// mirrored, and aligned down to the access width.
template <class T, u32 Size>
constexpr u32 array_offset(u32 addr) {
    return addr & (Size - 1) & ~u32{sizeof(T) - 1};
}

// Video RAM: 96 KiB in a 128 KiB window; the last 32 KiB repeat the 32 KiB
// of object tiles below them.
template <class T>
constexpr u32 vram_offset(u32 addr) {
    const u32 offset = array_offset<T, 0x20000>(addr);
    return offset < kVramBytes ? offset : offset - 0x8000;
}

// The byte, halfword or word lane of a 32-bit value that a narrower read of
// `addr` sees.
template <class T>
inline T lane(u32 v, u32 addr) {
    if constexpr (sizeof(T) == 1) return static_cast<T>(v >> ((addr & 3) * 8));
    if constexpr (sizeof(T) == 2) return static_cast<T>(v >> ((addr & 2) * 8));
    return static_cast<T>(v);
}

// The GPIO registers at ROM offsets 0xC4-0xC9; an access must lie inside.
template <class T>
inline bool gpio_window(u32 offset) {
    return offset - GpioPort::kData <= 6 - sizeof(T);
}

constexpr u32 kRomMask = 0x1FFFFFF;

}  // namespace

GbaBus::GbaBus() {
    io.audio = &audio;
}

// Save memory, sound unit and I/O block go in that order (reverse
// declaration); the other components hold no resources.
GbaBus::~GbaBus() = default;

// Where an access of video RAM lands: 96 KiB in a 128 KiB window whose last
// 32 KiB repeat the 32 KiB of object tiles below them; in the bitmap modes
// (3-5) the first half of that repeat, offsets 0x18000-0x1BFFF, shows
// nothing (reads give 0, writes are dropped), while 0x1C000-0x1FFFF still
// repeat 0x14000-0x17FFF. False for the part that shows nothing.
template <class T>
bool GbaBus::vram_window(u32 addr, u32* offset) const {
    const u32 o = array_offset<T, 0x20000>(addr);
    if (o < kVramBytes) {
        *offset = o;
        return true;
    }
    if (o < 0x1C000 && (io.regs[io_reg::kDispcnt] & 7) >= 3) return false;
    *offset = o - 0x8000;
    return true;
}

template <class T>
T GbaBus::read_bios(u32 addr) {
    if (bios && pc_in_bios) {
        if constexpr (sizeof(T) == 1) return bios->read8(addr);
        if constexpr (sizeof(T) == 2) return bios->read16(addr);
        if constexpr (sizeof(T) == 4) {
            last_bios_word = bios->read32(addr);
            return last_bios_word;
        }
    }
    // Outside the BIOS the last fetched BIOS word stays on the bus.
    return lane<T>(bios_latch, addr);
}

template <class T>
T GbaBus::read_open_bus(u32 addr) {
    const u32 v = prefetch_word(pc, thumb);
    log_unmapped(addr, v, false, sizeof(T));
    return lane<T>(v, addr);
}

template <class T>
T GbaBus::read_save(u32 addr) {
    // The save chips sit on an 8-bit bus: wider reads repeat the byte.
    constexpr u32 kRepeat = sizeof(T) == 1 ? 0x01 : sizeof(T) == 2 ? 0x0101 : 0x01010101;
    const u32 offset = addr - 0x0E000000u;
    if (save.sram_enabled) return static_cast<T>(save.sram_read(offset) * kRepeat);
    if (save.flash_enabled) return static_cast<T>(save.flash_read(offset) * kRepeat);
    // No chip answers: the pulled-up data bus reads as all ones.
    log_unmapped(addr, 0, false, sizeof(T));
    return static_cast<T>(0xFF * kRepeat);
}

// A mapped ROM read through an installed hook.
template <class T>
[[gnu::noinline]] T GbaBus::apply_rom_hook(u32 addr, T v) {
    if constexpr (sizeof(T) == 2) {
        u16 copy = v;
        if (g_rom_read16_override(addr, v, &copy)) v = copy;
    } else if constexpr (sizeof(T) == 4) {
        u32 copy = v;
        if (g_rom_read32_override(addr, v, &copy)) v = copy;
    }
    return v;
}

template <class T>
inline bool rom_hook_installed() {
    if constexpr (sizeof(T) == 2) return g_rom_read16_override != nullptr;
    if constexpr (sizeof(T) == 4) return g_rom_read32_override != nullptr;
    return false;
}

// The image through the mapper, then the optional hook.
template <class T>
inline bool GbaBus::read_rom_image(u32 addr, T& v) {
    u64 phys;
    if (!rom || !matrix.translate(addr & kRomMask, sizeof(T), &phys)) return false;
    v = load<T>(rom, static_cast<u32>(phys));
    if (rom_hook_installed<T>()) [[unlikely]]
        v = apply_rom_hook<T>(addr, v);
    return true;
}

// Instruction fetches come this way: the image, unless the address is one of
// the GPIO registers or in the EEPROM window.
template <class T>
[[gnu::always_inline]] inline T GbaBus::read_rom(u32 addr) {
    T v;
    if (!gpio_window<T>(addr & kRomMask) && (addr >> 24) != 0xD && read_rom_image<T>(addr, v)) [[likely]]
        return v;
    return read_rom_slow<T>(addr);
}

template <class T>
[[gnu::noinline]] T GbaBus::read_rom_slow(u32 addr) {
    const u32 offset = addr & kRomMask;
    if (gpio_window<T>(offset) && gpio.read_enable && gpio.active()) {
        u32 v = 0;
        for (u32 i = 0; i < sizeof(T); ++i) v |= u32{gpio.read(offset + i)} << (8 * i);
        return static_cast<T>(v);
    }
    if ((addr >> 24) == 0xD && save.eeprom_enabled) return static_cast<T>(save.eeprom_read_bit());
    T v;
    if (read_rom_image<T>(addr, v)) return v;
    // Beyond the image the cartridge bus returns the halfword address.
    const u32 h = offset >> 1;
    if constexpr (sizeof(T) == 1) return static_cast<T>((h & 0xFFFF) >> ((offset & 1) * 8));
    if constexpr (sizeof(T) == 2) return static_cast<T>(h & 0xFFFF);
    return static_cast<T>((h & 0xFFFF) | ((h + 1) & 0xFFFF) << 16);
}

// BIOS, I/O, save memory and open bus.
template <class T>
[[gnu::noinline]] T GbaBus::read_slow(u32 addr) {
    switch (addr >> 24) {
        case 0x0:
            if (addr < kBiosBytes) return read_bios<T>(addr);
            return read_open_bus<T>(addr);
        case 0x4: {
            if (observer) [[unlikely]]
                observer->on_bus_read(addr);
            const u32 offset = (addr - 0x04000000u) & ~u32{sizeof(T) - 1};
            if constexpr (sizeof(T) == 1) return io.read8(offset);
            if constexpr (sizeof(T) == 2) return io.read16(offset);
            if constexpr (sizeof(T) == 4) return io.read32(offset);
        }
        case 0xE:
        case 0xF:
            return read_save<T>(addr);
        default:
            return read_open_bus<T>(addr);
    }
}

// The memories and the ROM image inline; everything else out of line, so
// the common accesses need no stack frame.
template <class T>
T GbaBus::read(u32 addr) {
    switch (addr >> 24) {
        case 0x2:
            return load<T>(ewram, array_offset<T, kEwramBytes>(addr));
        case 0x3:
            return load<T>(iwram, array_offset<T, kIwramBytes>(addr));
        case 0x5:
            return load<T>(pal, array_offset<T, kPalBytes>(addr));
        case 0x6: {
            u32 offset;
            return vram_window<T>(addr, &offset) ? load<T>(vram, offset) : T{0};
        }
        case 0x7:
            return load<T>(oam, array_offset<T, kOamBytes>(addr));
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xC:
        case 0xD:
            return read_rom<T>(addr);
        default:
            return read_slow<T>(addr);
    }
}

template <class T>
void GbaBus::write_rom(u32 addr, T value) {
    addr &= ~u32{sizeof(T) - 1};
    const u32 offset = addr & kRomMask;
    if (matrix.active && GbaMatrixMemory::is_register_address(addr)) {
        if constexpr (sizeof(T) == 2) return matrix.write16(addr, value);
        if constexpr (sizeof(T) == 4) return matrix.write32(addr, value);
        return log_unmapped(addr, value, true, 1);
    }
    // The port's registers carry their bits in the low byte: one write
    // whatever the width.
    if (gpio_window<T>(offset) && gpio.active()) return gpio.write(offset, static_cast<u8>(value));
    if ((addr >> 24) == 0xD && save.eeprom_enabled) return save.eeprom_write_bit(static_cast<u16>(value));
    log_unmapped(addr, value, true, sizeof(T));
}

// Palette RAM, video RAM and object memory have a 16-bit data bus. A byte
// written to palette RAM or to background video RAM lands in both halves of
// its halfword; object tiles (from 0x10000, from 0x14000 in the bitmap modes
// 3-5) and object memory ignore byte writes.
void GbaBus::write_video_byte(u32 addr, u8 value) {
    const u16 both = static_cast<u16>(value * 0x0101);
    switch (addr >> 24) {
        case 0x5:
            video_writes.note_pal();
            return store<u16>(pal, array_offset<u16, kPalBytes>(addr), both);
        case 0x6: {
            u32 offset;
            if (!vram_window<u16>(addr, &offset)) return;
            const u32 obj_base = (io.regs[io_reg::kDispcnt] & 7) >= 3 ? 0x14000 : 0x10000;
            if (offset < obj_base) {
                video_writes.note_vram(offset);
                store<u16>(vram, offset, both);
            }
            return;
        }
        default:
            return;  // object memory
    }
}

// The observer step, then the write unless the observer suppresses it.
template <class T>
[[gnu::noinline]] void GbaBus::write_observed(u32 addr, T value) {
    const Region r = classify(addr);
    u32 offset = resolve_offset(addr, r);
    if (r == Region::Ewram || r == Region::Iwram || r == Region::Pal || r == Region::Vram || r == Region::Oam)
        offset = r == Region::Vram ? vram_offset<T>(addr) : offset & ~u32{sizeof(T) - 1};
    if (!observe_write(r, offset, addr, sizeof(T), value)) write_unobserved<T>(addr, value);
}

// BIOS, I/O, cartridge, save memory and the unmapped space.
template <class T>
[[gnu::noinline]] void GbaBus::write_slow(u32 addr, T value) {
    switch (addr >> 24) {
        case 0x0:
            if (addr < kBiosBytes) return;  // read-only, not counted
            return log_unmapped(addr, value, true, sizeof(T));
        case 0x4: {
            const u32 offset = (addr - 0x04000000u) & ~u32{sizeof(T) - 1};
            if constexpr (sizeof(T) == 1) return io.write8(offset, value);
            if constexpr (sizeof(T) == 2) return io.write16(offset, value);
            if constexpr (sizeof(T) == 4) return io.write32(offset, value);
        }
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xC:
        case 0xD:
            return write_rom<T>(addr, value);
        case 0xE:
        case 0xF: {
            // An 8-bit bus: the chip sees the full address and takes the byte
            // lane of the value that the address selects.
            const u32 offset = addr - 0x0E000000u;
            const u8 byte = static_cast<u8>(value >> (8 * (addr & (sizeof(T) - 1))));
            if (save.sram_enabled) return save.sram_write(offset, byte);
            if (save.flash_enabled) return save.flash_write(offset, byte);
            return log_unmapped(addr, value, true, sizeof(T));
        }
        default:
            return log_unmapped(addr, value, true, sizeof(T));
    }
}

template <class T>
inline void GbaBus::write_unobserved(u32 addr, T value) {
    switch (addr >> 24) {
        case 0x2:
            return store<T>(ewram, array_offset<T, kEwramBytes>(addr), value);
        case 0x3:
            return store<T>(iwram, array_offset<T, kIwramBytes>(addr), value);
        case 0x5:
            if constexpr (sizeof(T) == 1) return write_video_byte(addr, value);
            video_writes.note_pal();
            return store<T>(pal, array_offset<T, kPalBytes>(addr), value);
        case 0x6: {
            if constexpr (sizeof(T) == 1) return write_video_byte(addr, value);
            u32 offset;
            if (vram_window<T>(addr, &offset)) {
                video_writes.note_vram(offset);
                store<T>(vram, offset, value);
            }
            return;
        }
        case 0x7:
            if constexpr (sizeof(T) == 1) return;  // object memory ignores bytes
            video_writes.note_oam();
            return store<T>(oam, array_offset<T, kOamBytes>(addr), value);
        default:
            return write_slow<T>(addr, value);
    }
}

template <class T>
void GbaBus::write(u32 addr, T value) {
    if (observer) [[unlikely]]
        return write_observed<T>(addr, value);
    write_unobserved<T>(addr, value);
}

u8 GbaBus::read8(u32 addr) {
    return read<u8>(addr);
}
u16 GbaBus::read16(u32 addr) {
    return read<u16>(addr);
}
u32 GbaBus::read32(u32 addr) {
    return read<u32>(addr);
}
void GbaBus::write8(u32 addr, u8 value) {
    write<u8>(addr, value);
}
void GbaBus::write16(u32 addr, u16 value) {
    write<u16>(addr, value);
}
void GbaBus::write32(u32 addr, u32 value) {
    write<u32>(addr, value);
}

u32 GbaBus::prefetch_word(u32 at, bool in_thumb) const {
    const u32 width = in_thumb ? 2 : 4;
    const u32 a = at + (in_thumb ? 4 : 8);
    u32 v = 0;
    if (a < kBiosBytes) {
        if (!bios) return 0;
        v = in_thumb ? bios->read16(a) : bios->read32(a);
    } else {
        u64 phys;
        if (!rom || a < 0x08000000u || a > 0x0DFFFFFFu || !matrix.translate(a & kRomMask, width, &phys))
            return 0;
        v = in_thumb ? load<u16>(rom, static_cast<u32>(phys)) : load<u32>(rom, static_cast<u32>(phys));
    }
    return in_thumb ? v * 0x10001u : v;
}

void GbaBus::log_unmapped(u32 addr, u32 value, bool write, u8 width) {
    ++unmapped;
    if (halvex::platform::env_set(halvex::platform::Env::kLogUnmapped))
        std::fprintf(stderr, "[gba:bus] UNMAPPED %s%u @ 0x%08x = 0x%x\n", write ? "W" : "R", unsigned{width},
                     addr, value);
}

bool GbaBus::observe_write(Region r, u64 offset, u32 addr, u8 size, u32 value) {
    u8 area = 5;
    const u8* base = nullptr;
    u64 limit = 0;
    switch (r) {
        case Region::Ewram:
            area = 0, base = ewram, limit = kEwramBytes;
            break;
        case Region::Iwram:
            area = 1, base = iwram, limit = kIwramBytes;
            break;
        case Region::Pal:
            area = 2, base = pal, limit = kPalBytes;
            break;
        case Region::Vram:
            area = 3, base = vram, limit = kVramBytes;
            break;
        case Region::Oam:
            area = 4, base = oam, limit = kOamBytes;
            break;
        default:
            break;
    }
    u32 old = 0;
    if (base && offset + size <= limit)
        for (u32 i = 0; i < size; ++i) old |= u32{base[offset + i]} << (8 * i);
    return observer->on_bus_write(area, offset, addr, size, old, value);
}

}  // namespace gba
