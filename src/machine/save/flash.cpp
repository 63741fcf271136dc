// Flash command protocol of the Macronix-style parts: unlock with
// 0x5555<-0xAA, 0x2AAA<-0x55, then a command byte at 0x5555.

#include <algorithm>

#include "machine/save/gba_save.h"

namespace gba {
namespace {

// The value is kept in flash_state as a plain byte, and the image import resets it with a literal
// 0, so kIdle has to stay 0.
enum FlashState : std::uint8_t {
    kIdle = 0,
    kUnlock1 = 1,     // 0x5555<-0xAA seen
    kUnlocked = 2,    // 0x2AAA<-0x55 seen: command expected
    kErase1 = 3,      // erase prefix (0x80) seen
    kErase2 = 4,      // second unlock of the erase sequence, first byte
    kEraseCmd = 5,    // erase command expected
    kProgram = 6,     // next write programs one byte
    kBankSelect = 7,  // next write selects the 64 KiB bank
};

constexpr std::uint32_t kCmdAddr = 0x5555;
constexpr std::uint32_t kUnlockAddr = 0x2AAA;
constexpr std::uint32_t kBankSize = 0x10000;
constexpr std::uint32_t kSectorSize = 0x1000;

}  // namespace

// Every size other than 64 KiB selects the 128 KiB part. The contents start out erased, so a saved
// image has to be loaded after this call.
void GbaSave::configure_flash(std::uint64_t size) {
    flash_enabled = true;
    if (size == kFlash64K) {
        flash_size = kFlash64K;
        flash_device = kFlashDevice64K;
        flash_banks = 1;
    } else {
        flash_size = kFlash128K;
        flash_device = kFlashDevice128K;
        flash_banks = 2;
    }
    flash_maker = kFlashMaker;
    flash_state = kIdle;
    flash_id_mode = false;
    flash_bank = 0;
    flash_data.assign(static_cast<std::size_t>(flash_size), 0xFF);
    dirty = false;
}

// ID mode hides the array: only offsets 0 and 1 answer with the chip's codes. Otherwise the low 16
// bits index the selected bank, so bank 1 with offset 0x1234 reads cell 0x11234.
std::uint8_t GbaSave::flash_read(std::uint32_t offset) {
    if (!flash_enabled) return 0xFF;
    const std::uint32_t a = offset & 0xFFFF;
    if (flash_id_mode) {
        if (a == 0) return flash_maker;
        if (a == 1) return flash_device;
        return 0xFF;
    }
    const std::uint64_t index = std::uint64_t{flash_bank} * kBankSize + a;
    return index < flash_data.size() ? flash_data[index] : 0xFF;
}

void GbaSave::flash_write(std::uint32_t offset, std::uint8_t value) {
    if (!flash_enabled) return;
    const std::uint32_t a = offset & 0xFFFF;
    const std::uint64_t bank_base = std::uint64_t{flash_bank} * kBankSize;

    // Reset leaves every state but "program", where 0xF0 is data.
    if (value == 0xF0 && flash_state != kProgram) {
        flash_state = kIdle;
        flash_id_mode = false;
        return;
    }

    switch (flash_state) {
        case kIdle:
            // A write that doesn't fit the sequence, here or in the later unlock steps, drops back
            // to idle, so the guest must start again from the first unlock byte.
            flash_state = (a == kCmdAddr && value == 0xAA) ? kUnlock1 : kIdle;
            break;
        case kUnlock1:
            flash_state = (a == kUnlockAddr && value == 0x55) ? kUnlocked : kIdle;
            break;
        case kUnlocked:
            // Idle is set first, so a wrong address or unknown command ends the sequence; only the
            // commands that need further writes override it.
            flash_state = kIdle;
            if (a != kCmdAddr) break;
            switch (value) {
                case 0x80:
                    flash_state = kErase1;
                    break;
                case 0x90:
                    // The state stays idle, so new command sequences are still accepted while IDs
                    // are being read. A 0xF0 write ends the mode.
                    flash_id_mode = true;
                    break;
                case 0xA0:
                    flash_state = kProgram;
                    break;
                case 0xB0:
                    flash_state = kBankSelect;
                    break;
                default:
                    break;
            }
            break;
        case kErase1:
            flash_state = (a == kCmdAddr && value == 0xAA) ? kErase2 : kIdle;
            break;
        case kErase2:
            flash_state = (a == kUnlockAddr && value == 0x55) ? kEraseCmd : kIdle;
            break;
        case kEraseCmd:
            if (a == kCmdAddr && value == 0x10) {
                // A chip erase covers both banks, whichever one is selected.
                std::fill(flash_data.begin(), flash_data.end(), std::uint8_t{0xFF});
                dirty = true;
            } else if (value == 0x30) {
                // The sector comes from the write's own address, which is why 0x30 isn't tied to
                // the command address. With bank 1 and a = 0x3ABC, cells 0x13000 to 0x13FFF are
                // erased.
                const std::uint64_t start = bank_base + (a & 0xF000);
                const std::uint64_t end = std::min<std::uint64_t>(start + kSectorSize, flash_data.size());
                for (std::uint64_t i = start; i < end; ++i) flash_data[i] = 0xFF;
                dirty = true;
            }
            flash_state = kIdle;
            break;
        case kProgram: {
            // Programming replaces the byte; the part's AND-only behaviour is not modelled.
            const std::uint64_t index = bank_base + a;
            // Writing the value already stored leaves dirty alone, whereas the erases above set it
            // even if the cells were blank.
            if (index < flash_data.size() && flash_data[index] != value) {
                flash_data[index] = value;
                dirty = true;
            }
            flash_state = kIdle;
            break;
        }
        case kBankSelect:
            // The mask relies on the bank count being a power of two: with 2 banks, value 3
            // selects bank 1. The address of this write is ignored.
            flash_bank = flash_banks > 1 ? static_cast<std::uint8_t>(value & (flash_banks - 1)) : 0;
            flash_state = kIdle;
            break;
        // A state value outside the enum recovers to idle, and the write is dropped.
        default:
            flash_state = kIdle;
            break;
    }
}

}  // namespace gba
