#pragma once
// The whole Game Boy Advance as one object: the bus with every device it
// holds, the picture processor, the BIOS image and the cartridge image, wired
// to each other at construction. load_bios and load_rom are the one way to
// give it a BIOS and a cartridge; load_rom configures every cartridge device
// from the image (the ROM mapper; the clock, gyro and solar sensor on the
// general-purpose port; the sound driver's shadow) and the save memory its
// header asks for. The session, the tests and the tools all build their
// machine here.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "machine/bios/gba_bios.h"
#include "machine/bus/gba_bus.h"
#include "machine/cart/rom_header.h"
#include "machine/ppu/gba_ppu.h"
#include "machine/system/device_events.h"

namespace gba {

// Choices of the session that load_rom applies.
struct CartridgeOptions {
    // Arms the sound driver's shadow mixer when the driver is found
    // (HALVEX_AUDIO_SHADOW overrides).
    bool audio_shadow = false;
    // Bytes of save memory; 0 takes the detected kind's own size.
    std::uint64_t save_size = 0;
};

class GbaMachine {
public:
    static constexpr std::uint64_t kMinRomBytes = 0xC0;       // the header
    static constexpr std::uint64_t kMaxRomBytes = 32u << 20;  // the cartridge address space

    // The machine's own bus, or one of a derived type (a test bus).
    GbaMachine();
    explicit GbaMachine(std::unique_ptr<GbaBus> bus);
    ~GbaMachine();
    GbaMachine(const GbaMachine&) = delete;
    GbaMachine& operator=(const GbaMachine&) = delete;

    GbaBus& bus() { return *bus_; }
    const GbaBus& bus() const { return *bus_; }
    GbaPpu& ppu() { return ppu_; }
    const GbaPpu& ppu() const { return ppu_; }
    const GbaBios& bios() const { return bios_; }
    // The cartridge image and its header (empty and not ok before load_rom).
    const std::vector<std::uint8_t>& rom() const { return rom_; }
    const RomHeader& header() const { return header_; }

    // A BIOS image of exactly 16 KiB; a file, with its SHA-1 checked when
    // `expected_sha1_hex` is not empty. On failure the message goes to
    // *error (when not null) and the machine keeps the BIOS it had.
    bool load_bios(std::span<const std::uint8_t> image, std::string* error);
    bool load_bios_file(const std::string& path, const std::string& expected_sha1_hex, std::string* error);

    // Takes the cartridge image (192 bytes to 32 MiB), parses its header and
    // configures the cartridge from it: the bus maps the image, the ROM
    // mapper, the clock, the gyro, the solar sensor and the sound driver's
    // shadow are configured, and the save memory becomes the kind the save
    // library's identification string names (SRAM 32 KiB, EEPROM 8 KiB,
    // Flash 64 or 128 KiB; none when no string is found), blank. Whether the
    // header is valid is the caller's to judge (header().ok); a header the
    // parser rejects still configures what the image holds. A size out of
    // range is refused: message in *error, the machine unchanged.
    bool load_rom(std::vector<std::uint8_t> image, std::string* error,
                  const CartridgeOptions& options = CartridgeOptions{});
    bool load_rom_file(const std::string& path, std::string* error,
                       const CartridgeOptions& options = CartridgeOptions{});

    // The one device-event stepping (device_events.h) over this machine.
    std::uint32_t cycles_until_next_event() const { return cycles_until_next_device_event(*bus_, ppu_); }
    std::uint32_t run_devices(std::uint32_t cycles, const DeviceEventHooks& hooks = DeviceEventHooks{}) {
        return gba::run_devices(*bus_, ppu_, cycles, hooks);
    }

private:
    void wire();

    std::unique_ptr<GbaBus> bus_;
    GbaPpu ppu_;
    GbaBios bios_;
    std::vector<std::uint8_t> rom_;
    RomHeader header_;
};

}  // namespace gba
