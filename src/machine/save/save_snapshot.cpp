// "SAV0" payload: the EEPROM part, then the optional Flash and SRAM parts.
// The reader fills temporaries, checks every size, length and index against
// the limits the operations keep, and only then replaces the live state.

#include "common/snapshot.h"
#include "machine/save/gba_save.h"

namespace gba {
namespace {

struct EepromPart {
    bool enabled = false;
    bool dirty = false;
    std::uint64_t size = 0;
    std::uint32_t addr_bits = 0;
    std::uint32_t block_mask = 0;
    std::array<std::uint8_t, GbaSave::kEepromStorage> data{};
    std::vector<std::uint8_t> bits;
    bool reading = false;
    std::uint32_t read_addr = 0;
    std::uint32_t read_pos = 0;
};

struct FlashPart {
    bool enabled = false;
    std::uint64_t size = 0;
    std::uint32_t banks = 0;
    std::uint8_t maker = 0;
    std::uint8_t device = 0;
    std::uint8_t state = 0;
    bool id_mode = false;
    std::uint8_t bank = 0;
    std::vector<std::uint8_t> data;
};

struct SramPart {
    bool enabled = false;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> data;
};

// The received bits are only ever a command still being collected: after two
// bits a valid command, and fewer bits than the one that completes it.
bool pending_bits_valid(const std::vector<std::uint8_t>& bits, std::uint32_t addr_bits) {
    for (std::uint8_t b : bits)
        if (b > 1) return false;
    if (bits.size() < 2) return true;
    const unsigned command = (bits[0] << 1) | bits[1];
    if (command == 3) return bits.size() < std::size_t{addr_bits} + 3;
    if (command == 2) return bits.size() < std::size_t{addr_bits} + 67;
    return false;
}

bool eeprom_valid(const EepromPart& e) {
    if (e.size > GbaSave::kEepromStorage) return false;
    if (e.enabled) {
        if (e.size == 0) return false;
        if (e.addr_bits != (e.size <= 512 ? 6u : 14u)) return false;
        if (e.block_mask != static_cast<std::uint32_t>(e.size / 8) - 1) return false;
    } else {
        if (e.addr_bits != 0 && e.addr_bits != 6 && e.addr_bits != 14) return false;
        if (!e.bits.empty()) return false;  // a disabled EEPROM receives nothing
    }
    if (!pending_bits_valid(e.bits, e.addr_bits)) return false;
    if (e.read_pos >= 68) return false;
    // The read address is a received block address times 8.
    if (e.read_addr % 8 != 0) return false;
    const std::uint64_t block = e.read_addr / 8;
    if (block >= (std::uint64_t{1} << e.addr_bits) || (block & ~std::uint64_t{e.block_mask}) != 0)
        return false;
    return true;
}

bool flash_valid(const FlashPart& f) {
    const bool legal_size = f.size == GbaSave::kFlash64K || f.size == GbaSave::kFlash128K;
    if (f.enabled ? !legal_size : !(legal_size || f.size == 0)) return false;
    if (f.banks != 1 && f.banks != 2) return false;
    if (f.enabled && f.banks != f.size / 0x10000) return false;
    if (f.bank >= f.banks) return false;
    if (f.state > 7) return false;
    return f.data.size() == f.size;
}

bool sram_valid(const SramPart& s) {
    const bool legal_size = s.size == GbaSave::kSram32K || s.size == GbaSave::kSram64K;
    if (s.enabled ? !legal_size : !(legal_size || s.size == 0)) return false;
    return s.data.size() == s.size;
}

}  // namespace

void GbaSave::serialize(halvex::debug::SnapshotWriter& w) const {
    w.boolean(eeprom_enabled);
    w.boolean(dirty);
    w.u64(eeprom_size);
    w.u32(eeprom_addr_bits);
    w.u32(eeprom_block_mask);
    w.bytes(eeprom_data.data(), eeprom_data.size());
    w.blob(eeprom_bits);
    w.boolean(eeprom_reading);
    w.u32(eeprom_read_addr);
    w.u32(eeprom_read_pos);

    w.boolean(flash_enabled);
    w.u64(flash_size);
    w.u32(flash_banks);
    w.u8(flash_maker);
    w.u8(flash_device);
    w.u8(flash_state);
    w.boolean(flash_id_mode);
    w.u8(flash_bank);
    w.blob(flash_data);

    w.boolean(sram_enabled);
    w.u64(sram_size);
    w.blob(sram_data);
}

namespace {

struct SavePayload {
    EepromPart e;
    FlashPart f;
    SramPart s;
    bool has_flash = false;
    bool has_sram = false;
};

// Reads a payload into `p`; false (the reader's ok flag cleared) when it is
// short or breaks a limit.
bool decode(halvex::debug::SnapshotReader& r, SavePayload& p) {
    EepromPart& e = p.e;
    e.enabled = r.boolean();
    e.dirty = r.boolean();
    e.size = r.u64();
    e.addr_bits = r.u32();
    e.block_mask = r.u32();
    r.bytes(e.data.data(), e.data.size());
    r.blob(e.bits);  // a length beyond the payload fails without allocating it
    e.reading = r.boolean();
    e.read_addr = r.u32();
    e.read_pos = r.u32();

    FlashPart& f = p.f;
    p.has_flash = !r.at_end();
    if (p.has_flash) {
        f.enabled = r.boolean();
        f.size = r.u64();
        f.banks = r.u32();
        f.maker = r.u8();
        f.device = r.u8();
        // A 64 KiB part reports the 64 KiB device ID whatever an older state stored.
        if (f.enabled && f.size == GbaSave::kFlash64K && f.maker == GbaSave::kFlashMaker &&
            f.device == GbaSave::kFlashDevice128K)
            f.device = GbaSave::kFlashDevice64K;
        f.state = r.u8();
        f.id_mode = r.boolean();
        f.bank = r.u8();
        r.blob(f.data);
    }

    SramPart& s = p.s;
    p.has_sram = p.has_flash && !r.at_end();
    if (p.has_sram) {
        s.enabled = r.boolean();
        s.size = r.u64();
        r.blob(s.data);
    }

    if (!r.ok()) return false;
    if (!eeprom_valid(e) || (p.has_flash && !flash_valid(f)) || (p.has_sram && !sram_valid(s))) {
        r.fail();
        return false;
    }
    return true;
}

}  // namespace

bool GbaSave::validate_snapshot(halvex::debug::SnapshotReader& r) const {
    SavePayload p;
    return decode(r, p);
}

void GbaSave::deserialize(halvex::debug::SnapshotReader& r) {
    SavePayload p;
    if (!decode(r, p)) return;
    EepromPart& e = p.e;
    FlashPart& f = p.f;
    SramPart& s = p.s;

    eeprom_enabled = e.enabled;
    dirty = e.dirty;
    eeprom_size = e.size;
    eeprom_addr_bits = e.addr_bits;
    eeprom_block_mask = e.block_mask;
    eeprom_data = e.data;
    eeprom_bits.assign(e.bits.begin(), e.bits.end());  // keeps the buffer's capacity
    eeprom_reading = e.reading;
    eeprom_read_addr = e.read_addr;
    eeprom_read_pos = e.read_pos;
    if (p.has_flash) {
        flash_enabled = f.enabled;
        flash_size = f.size;
        flash_banks = f.banks;
        flash_maker = f.maker;
        flash_device = f.device;
        flash_state = f.state;
        flash_id_mode = f.id_mode;
        flash_bank = f.bank;
        flash_data = std::move(f.data);
    }
    if (p.has_sram) {
        sram_enabled = s.enabled;
        sram_size = s.size;
        sram_data = std::move(s.data);
    }
}

}  // namespace gba
