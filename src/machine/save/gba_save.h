#pragma once
// Cartridge backup memory: battery-backed SRAM, command-driven Flash (64 KiB
// and 128 KiB parts) and serial EEPROM (512-byte and 8 KiB parts). The three
// kinds live side by side; each is switched on only by its configure call, and
// the bus's routing order decides which one the guest sees.

#include <array>
#include <cstdint>
#include <vector>

namespace halvex::debug {
class SnapshotWriter;
class SnapshotReader;
}  // namespace halvex::debug

namespace gba {

class GbaSave {
public:
    static constexpr std::uint64_t kSram32K = 0x8000;
    static constexpr std::uint64_t kSram64K = 0x10000;
    static constexpr std::uint64_t kFlash64K = 0x10000;
    static constexpr std::uint64_t kFlash128K = 0x20000;
    static constexpr std::uint64_t kEepromStorage = 8192;
    static constexpr std::uint8_t kFlashMaker = 0xC2;       // Macronix
    static constexpr std::uint8_t kFlashDevice64K = 0x1C;   // MX29L512
    static constexpr std::uint8_t kFlashDevice128K = 0x09;  // MX29L010

    bool sram_enabled = false;
    std::uint64_t sram_size = 0;
    std::vector<std::uint8_t> sram_data;

    bool eeprom_enabled = false;
    bool dirty = false;
    std::uint64_t eeprom_size = 0;
    std::uint32_t eeprom_addr_bits = 0;
    std::uint32_t eeprom_block_mask = 0;
    std::array<std::uint8_t, kEepromStorage> eeprom_data;
    std::vector<std::uint8_t> eeprom_bits;  // one element (0 or 1) per received bit
    bool eeprom_reading = false;
    std::uint32_t eeprom_read_addr = 0;
    std::uint32_t eeprom_read_pos = 0;

    bool flash_enabled = false;
    std::uint64_t flash_size = 0;
    std::uint32_t flash_banks = 1;
    std::uint8_t flash_maker = kFlashMaker;
    std::uint8_t flash_device = kFlashDevice128K;
    std::uint8_t flash_state = 0;
    bool flash_id_mode = false;
    std::uint8_t flash_bank = 0;
    std::vector<std::uint8_t> flash_data;

    GbaSave();

    // SRAM
    void configure_sram(std::uint64_t size);
    std::uint8_t sram_read(std::uint32_t offset) const;
    void sram_write(std::uint32_t offset, std::uint8_t value);
    bool load_sram_bytes(const std::uint8_t* data, std::uint64_t len);
    std::vector<std::uint8_t> sram_bytes() const;

    // Flash
    void configure_flash(std::uint64_t size);
    std::uint8_t flash_read(std::uint32_t offset);
    void flash_write(std::uint32_t offset, std::uint8_t value);
    bool load_flash_bytes(const std::uint8_t* data, std::uint64_t len);
    std::vector<std::uint8_t> flash_bytes() const;

    // EEPROM
    void configure_eeprom(std::uint64_t size);
    void eeprom_write_bit(std::uint16_t value);
    std::uint16_t eeprom_read_bit();
    std::uint32_t command_address() const;
    std::uint32_t finish_eeprom_read();
    void finish_eeprom_write();
    bool load_eeprom_bytes(const std::uint8_t* data, std::uint64_t len);
    std::vector<std::uint8_t> eeprom_bytes() const;

    // "SAV0" snapshot payload. A payload that is short, or whose sizes,
    // lengths or indices break the limits above, clears the reader's ok flag
    // and leaves this object exactly as it was. validate_snapshot reads a
    // payload the same way and only reports whether it would be accepted.
    void serialize(halvex::debug::SnapshotWriter& w) const;
    bool validate_snapshot(halvex::debug::SnapshotReader& r) const;
    void deserialize(halvex::debug::SnapshotReader& r);

private:
    void end_eeprom_read();
};

}  // namespace gba
