/*
 * Builds the machine around one heap-held bus and loads a BIOS and a cartridge into it.
 * Construction takes the bus, then wire() links the picture processor and the port devices to it.
 * Loading checks its input before it changes a member, so a refused image leaves the earlier one
 * in place. The bus keeps plain pointers into bios_ and rom_, so their storage has to stay put
 * while it uses them.
 */
#include "machine/system/gba_machine.h"

#include <algorithm>
#include <utility>

#include "common/sha1.h"
#include "machine/audio/mp2k/mp2k_detect.h"
#include "platform/file_reader.h"

namespace gba {

namespace {

// The save memory of each detected kind, at its own size unless the session
// asks for another.
void configure_save(GbaSave& save, SaveType type, std::uint64_t size) {
    // A nonzero size is passed on as it is for each known kind; 0 picks the kind's own size. An
    // unknown kind configures nothing, so the save stays blank.
    switch (type) {
        case kSaveSram:
            save.configure_sram(size != 0 ? size : GbaSave::kSram32K);
            break;
        case kSaveEeprom:
            save.configure_eeprom(size != 0 ? size : GbaSave::kEepromStorage);
            break;
        case kSaveFlash64K:
            save.configure_flash(size != 0 ? size : GbaSave::kFlash64K);
            break;
        case kSaveFlash128K:
            save.configure_flash(size != 0 ? size : GbaSave::kFlash128K);
            break;
        case kSaveUnknown:
            break;
    }
}

}  // namespace

GbaMachine::GbaMachine() : GbaMachine(std::make_unique<GbaBus>()) {}

GbaMachine::GbaMachine(std::unique_ptr<GbaBus> bus) : bus_(std::move(bus)) {
    wire();
}

GbaMachine::~GbaMachine() = default;

// These are raw pointers between members of one machine, ppu_ included. They stay valid because
// the machine cannot be copied and the bus keeps its heap address.
void GbaMachine::wire() {
    GbaBus& b = *bus_;
    b.io.ppu = &ppu_;
    b.io.dma_bus = bus_.get();
    // The port's devices, in the order the cartridge wires them; each takes
    // part only once configured from a cartridge that has it.
    b.gpio.attach(&b.rtc);
    b.gpio.attach(&b.gyro);
    b.gpio.attach(&b.solar);
}

bool GbaMachine::load_bios(std::span<const std::uint8_t> image, std::string* error) {
    if (image.size() != GbaBios::kSize) {
        if (error) *error = "BIOS size mismatch: expected 16384 bytes, got " + std::to_string(image.size());
        return false;
    }
    std::copy(image.begin(), image.end(), bios_.image.begin());
    bios_.sha1_hex = halvex::common::sha1(bios_.image.data(), GbaBios::kSize).hex();
    bios_.loaded = true;
    bus_->bios = &bios_;
    return true;
}

bool GbaMachine::load_bios_file(const std::string& path, const std::string& expected_sha1_hex,
                                std::string* error) {
    // A temporary takes the file first, so a failed read or digest check leaves bios_ as it was.
    GbaBios loaded;
    if (!loaded.load_from_file(path, expected_sha1_hex, error)) return false;
    bios_ = loaded;
    bus_->bios = &bios_;
    return true;
}

bool GbaMachine::load_rom(std::vector<std::uint8_t> image, std::string* error,
                          const CartridgeOptions& options) {
    // Both limits are themselves allowed: 192 bytes pass, 191 do not.
    if (image.size() < kMinRomBytes || image.size() > kMaxRomBytes) {
        if (error) *error = "invalid ROM size: " + std::to_string(image.size()) + " bytes";
        return false;
    }
    // The image moves in before any pointer is taken, because the bus must point into the buffer
    // that rom_ owns.
    rom_ = std::move(image);
    header_ = parse_rom(rom_.data(), rom_.size());
    const std::uint8_t* rom = rom_.data();
    const std::uint64_t size = rom_.size();
    GbaBus& b = *bus_;
    b.rom = rom;
    b.rom_size = size;
    b.matrix.configure(rom, size);
    b.rtc.configure(rom, size);
    b.gyro.configure(rom, size);
    b.solar.configure(b.solar_enable);
    b.audio.configure_shadow(mp2k_detect(rom, size), rom, size, b.ewram, kEwramBytes, b.iwram, kIwramBytes,
                             options.audio_shadow);
    // Drops the previous cartridge's save. Without this, a ROM with no detected save kind would
    // keep the old one.
    b.save = GbaSave{};
    configure_save(b.save, header_.save_type, options.save_size);
    return true;
}

bool GbaMachine::load_rom_file(const std::string& path, std::string* error, const CartridgeOptions& options) {
    halvex::platform::FileReader file;
    if (!file.open(path)) {
        if (error) *error = "cannot open ROM file: " + path + file.failure().detail();
        return false;
    }
    // The size is checked before anything is read.
    const std::int64_t size = file.size();
    // Tested before the casts below, where -1 would become a huge unsigned size and be reported as
    // an invalid ROM size.
    if (size < 0) {
        if (error) *error = "cannot measure ROM file: " + path;
        return false;
    }
    if (static_cast<std::uint64_t>(size) < kMinRomBytes || static_cast<std::uint64_t>(size) > kMaxRomBytes) {
        if (error) *error = "invalid ROM size: " + std::to_string(size) + " bytes";
        return false;
    }
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
    if (file.read(image.data(), image.size()) != image.size()) {
        if (error) *error = "short read from ROM file: " + path;
        return false;
    }
    return load_rom(std::move(image), error, options);
}

}  // namespace gba
