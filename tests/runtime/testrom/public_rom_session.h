#pragma once
// A public test program in a headless session of its own, as a session runs
// a game: gba::GbaMachine built from the cartridge and the public
// replacement BIOS (for interrupts and the services the high-level BIOS
// leaves to it), attached with the BIOS intro skipped and the high-level
// BIOS, driven by the runtime's guest step with every instruction
// interpreted; the keypad is set at frame boundaries. The text the programs
// write is read back from their tile maps.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "machine/system/gba_machine.h"
#include "runtime/lifecycle/attach.h"
#include "runtime/lifecycle/process_state.h"

namespace halvex::runtime::testing {

inline constexpr std::uint16_t kNoKeys = 0x03FF;  // KEYINPUT: a clear bit is a pressed key
inline constexpr std::uint16_t kKeyA = 0x0001;
inline constexpr std::uint16_t kKeyDown = 0x0080;

inline std::string public_testrom(const std::string& relative) {
    return std::string(HALVEX_TESTROMS_DIR) + "/" + relative;
}

class PublicRomSession {
public:
    ~PublicRomSession() { reset_process_state(); }

    // False with the reason in *skip when the program or the BIOS is absent
    // or unreadable.
    bool start(const std::string& rom, std::string* skip) {
        const std::string bios = public_testrom("bios/cult-of-gba-bios.bin");
        if (!std::filesystem::exists(rom) || !std::filesystem::exists(bios)) {
            *skip = "public test ROM or replacement BIOS not found: " + rom + ", " + bios;
            return false;
        }
        machine_ = std::make_unique<gba::GbaMachine>();
        std::string error;
        if (!machine_->load_rom_file(rom, &error) || !machine_->load_bios_file(bios, "", &error)) {
            *skip = error;
            return false;
        }
        reset_process_state();
        attach(*machine_, AttachOptions{gba::BiosHleMode::Hle, CpuStart::kAfterBios, true});
        return true;
    }

    // Runs `frames` frames with `pressed` held (KEYINPUT bits of the keys).
    void run_frames(std::uint64_t frames, std::uint16_t pressed = 0) {
        machine_->bus().io.set_keyinput(static_cast<std::uint16_t>(kNoKeys & ~pressed));
        const std::uint64_t end = machine_->ppu().frame_count + frames;
        while (machine_->ppu().frame_count < end) guest_step();
    }

    // Row `row` of a 32-column tile map at `map_offset` in video RAM, 30
    // columns wide, as characters: (entry & 0x3FF) + `char_base`.
    std::string text_row(std::uint32_t map_offset, std::uint32_t row, std::uint32_t char_base) const {
        std::string s;
        for (std::uint32_t x = 0; x < 30; ++x) {
            std::uint16_t entry;
            std::memcpy(&entry, machine_->bus().vram + map_offset + (row * 32 + x) * 2, sizeof entry);
            const std::uint32_t c = (entry & 0x3FFu) + char_base;
            s += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        return s;
    }

    gba::GbaMachine& machine() { return *machine_; }

private:
    std::unique_ptr<gba::GbaMachine> machine_;
};

}  // namespace halvex::runtime::testing
