/*
 * Implements plain SRAM access and the raw image import and export of all three backup kinds. A
 * kind's configure call comes first: it fixes the size that imports are checked against, and until
 * then imports are refused and exports are empty. One dirty flag serves all kinds; guest writes
 * that change a cell set it, and configuring or importing clears it.
 */
#include "machine/save/gba_save.h"

#include <cstring>

namespace gba {

GbaSave::GbaSave() {
    eeprom_data.fill(0xFF);
}

namespace {

// Common rule of the raw image imports: refused (false, nothing changed) when
// the kind is off, the data pointer is null with a length, or the image is
// larger than the memory.
bool import_allowed(bool enabled, const std::uint8_t* data, std::uint64_t len, std::uint64_t size) {
    if (!enabled) return false;
    if (data == nullptr && len != 0) return false;
    // A null pointer with length 0 passes, and the import then leaves the memory fully erased.
    return len <= size;
}

// Erased cells of every kind read 0xFF; a shorter image is filled up with it.
void fill_image(std::vector<std::uint8_t>& dst, std::uint64_t size, const std::uint8_t* data,
                std::uint64_t len) {
    dst.assign(static_cast<std::size_t>(size), 0xFF);
    // The length test keeps a null pointer away from memcpy, which doesn't permit one even for
    // zero bytes.
    if (len != 0) std::memcpy(dst.data(), data, static_cast<std::size_t>(len));
}

}  // namespace

void GbaSave::configure_sram(std::uint64_t size) {
    sram_enabled = true;
    // Any unsupported size falls back to 32 KiB.
    sram_size = (size == kSram32K || size == kSram64K) ? size : kSram32K;
    sram_data.assign(static_cast<std::size_t>(sram_size), 0xFF);
    dirty = false;
}

std::uint8_t GbaSave::sram_read(std::uint32_t offset) const {
    // The fields are public, so the vector's length is checked against sram_size before the modulo
    // below is trusted as an index.
    if (!sram_enabled || sram_size == 0 || sram_data.size() != sram_size) return 0xFF;
    // Offsets beyond the memory mirror it: with 32 KiB, 0x8005 reads cell 5.
    return sram_data[offset % sram_size];
}

void GbaSave::sram_write(std::uint32_t offset, std::uint8_t value) {
    if (!sram_enabled || sram_size == 0 || sram_data.size() != sram_size) return;
    std::uint8_t& cell = sram_data[offset % sram_size];
    if (cell != value) {
        cell = value;
        dirty = true;
    }
}

bool GbaSave::load_sram_bytes(const std::uint8_t* data, std::uint64_t len) {
    if (!import_allowed(sram_enabled, data, len, sram_size)) return false;
    fill_image(sram_data, sram_size, data, len);
    dirty = false;
    return true;
}

std::vector<std::uint8_t> GbaSave::sram_bytes() const {
    return sram_enabled ? sram_data : std::vector<std::uint8_t>{};
}

bool GbaSave::load_flash_bytes(const std::uint8_t* data, std::uint64_t len) {
    if (!import_allowed(flash_enabled, data, len, flash_size)) return false;
    fill_image(flash_data, flash_size, data, len);
    // Bank, command state and ID mode go back to their power-on values, so the new image isn't
    // read through a half-finished command.
    flash_bank = 0;
    flash_state = 0;
    flash_id_mode = false;
    dirty = false;
    return true;
}

std::vector<std::uint8_t> GbaSave::flash_bytes() const {
    return flash_enabled ? flash_data : std::vector<std::uint8_t>{};
}

bool GbaSave::load_eeprom_bytes(const std::uint8_t* data, std::uint64_t len) {
    if (!import_allowed(eeprom_enabled, data, len, eeprom_size)) return false;
    // The array has a fixed 8 KiB, so cells past the configured size are erased too.
    eeprom_data.fill(0xFF);
    if (len != 0) std::memcpy(eeprom_data.data(), data, static_cast<std::size_t>(len));
    eeprom_bits.clear();
    end_eeprom_read();
    eeprom_read_addr = 0;
    dirty = false;
    return true;
}

std::vector<std::uint8_t> GbaSave::eeprom_bytes() const {
    if (!eeprom_enabled) return {};
    // Only the configured part is exported, 512 bytes for the small chip.
    return std::vector<std::uint8_t>(eeprom_data.begin(),
                                     eeprom_data.begin() + static_cast<std::ptrdiff_t>(eeprom_size));
}

}  // namespace gba
