// Serial EEPROM: the guest clocks commands in one bit per write (bit 0 of the
// value) and data out one bit per read. A read request is 2 command bits,
// L address bits and a stop bit; a write request adds 64 data bits before the
// stop bit. A read delivers 4 dummy zero bits, then the 8-byte block most
// significant bit first.

#include "machine/save/gba_save.h"

namespace gba {
namespace {

constexpr std::uint32_t kReadCommand = 3;   // bits 1, 1
constexpr std::uint32_t kWriteCommand = 2;  // bits 1, 0
constexpr std::uint32_t kDummyBits = 4;
constexpr std::uint32_t kReadBits = kDummyBits + 64;  // 68 bits per read sequence

}  // namespace

void GbaSave::configure_eeprom(std::uint64_t size) {
    if (size == 0 || size > kEepromStorage) {
        eeprom_size = kEepromStorage;
        eeprom_block_mask = 0x3FF;
        eeprom_addr_bits = 14;
    } else {
        eeprom_size = size;
        eeprom_block_mask = static_cast<std::uint32_t>(size / 8) - 1;
        eeprom_addr_bits = size <= 512 ? 6 : 14;
    }
    eeprom_data.fill(0xFF);
    eeprom_bits.clear();
    end_eeprom_read();
    eeprom_read_addr = 0;
    eeprom_enabled = true;
    dirty = false;
}

void GbaSave::end_eeprom_read() {
    eeprom_reading = false;
    eeprom_read_pos = 0;
}

std::uint32_t GbaSave::command_address() const {
    const std::uint32_t bits = eeprom_addr_bits;
    if (bits == 0 || eeprom_bits.size() < 2 + std::size_t{bits}) return 0;
    std::uint32_t block = 0;
    for (std::uint32_t i = 0; i < bits; ++i) block = (block << 1) | (eeprom_bits[2 + i] & 1u);
    return block & eeprom_block_mask;
}

std::uint32_t GbaSave::finish_eeprom_read() {
    eeprom_read_addr = command_address() * 8;
    eeprom_read_pos = 0;
    eeprom_reading = true;
    eeprom_bits.clear();
    return eeprom_read_addr;
}

void GbaSave::finish_eeprom_write() {
    const std::size_t data_start = 2 + std::size_t{eeprom_addr_bits};
    if (eeprom_bits.size() < data_start + 64) return;
    const std::uint64_t base = std::uint64_t{command_address()} * 8;
    for (std::uint32_t i = 0; i < 8; ++i) {
        std::uint8_t byte = 0;
        for (std::uint32_t b = 0; b < 8; ++b)
            byte = static_cast<std::uint8_t>((byte << 1) | (eeprom_bits[data_start + i * 8 + b] & 1u));
        const std::uint64_t index = base + i;
        if (index >= eeprom_size) continue;
        if (eeprom_data[index] != byte) {
            eeprom_data[index] = byte;
            dirty = true;
        }
    }
    eeprom_bits.clear();
    end_eeprom_read();
}

void GbaSave::eeprom_write_bit(std::uint16_t value) {
    if (!eeprom_enabled) return;
    eeprom_bits.push_back(static_cast<std::uint8_t>(value & 1));
    const std::size_t n = eeprom_bits.size();
    if (n < 2) return;
    const std::uint32_t command = (std::uint32_t{eeprom_bits[0]} << 1) | eeprom_bits[1];
    if (command == kReadCommand) {
        if (n == std::size_t{eeprom_addr_bits} + 3) finish_eeprom_read();
    } else if (command == kWriteCommand) {
        if (n == std::size_t{eeprom_addr_bits} + 67) finish_eeprom_write();
    } else {
        // Not a command: drop the bits and any read in progress.
        eeprom_bits.clear();
        end_eeprom_read();
    }
}

std::uint16_t GbaSave::eeprom_read_bit() {
    if (!eeprom_enabled || !eeprom_reading) return 1;  // ready
    const std::uint32_t p = eeprom_read_pos;
    std::uint16_t bit = 0;
    if (p >= kDummyBits) {
        const std::uint32_t k = p - kDummyBits;
        const std::uint64_t index = std::uint64_t{eeprom_read_addr} + k / 8;
        if (index < eeprom_size) bit = (eeprom_data[index] >> (7 - (k % 8))) & 1;
    }
    if (++eeprom_read_pos >= kReadBits) end_eeprom_read();
    return bit;
}

}  // namespace gba
