/*
 * Reads the fixed fields of a cartridge header, judges whether the image looks bootable, and
 * searches the whole image for the string that names its save memory. parse_rom() fills one
 * RomHeader and calls detect_save_type() for the last part. The verdict in ok rests on the entry
 * branch, the fixed byte and the unit code; the logo, complement and save results are reported
 * beside it without changing it.
 */
#include "machine/cart/rom_header.h"

#include <cstring>
#include <string_view>

#include "common/title_check.h"

namespace gba {
namespace {

struct SaveSignature {
    std::string_view text;
    SaveType type;
};

// Search order matters only at one position, where "EEPROM_V" is tried first.
constexpr SaveSignature kSaveSignatures[] = {
    {"EEPROM_V", kSaveEeprom},     {"SRAM_V", kSaveSram},      {"FLASH1M_V", kSaveFlash128K},
    {"FLASH512_V", kSaveFlash64K}, {"FLASH_V", kSaveFlash64K},
};

// The highest offset read below is 0xBD, so one size check against this covers all the header
// fields.
constexpr std::uint64_t kHeaderSize = 0xC0;
constexpr std::size_t kLogoStart = 0x04;
constexpr std::size_t kLogoEnd = 0xA0;  // exclusive: 156 bytes
constexpr int kLogoMaxUniform = 140;
constexpr std::size_t kTitle = 0xA0;
constexpr std::size_t kTitleLen = 12;
constexpr std::size_t kGameCode = 0xAC;
constexpr std::size_t kMakerCode = 0xB0;
constexpr std::size_t kFixedByte = 0xB2;
constexpr std::size_t kUnitCode = 0xB3;
constexpr std::size_t kVersion = 0xBC;
constexpr std::size_t kComplement = 0xBD;

std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

SaveType detect_save_type(const std::uint8_t* data, std::uint64_t size, std::uint32_t* offset_out,
                          std::string* name_out) {
    if (data == nullptr || size <= 16) return kSaveUnknown;
    // Every string is shorter than 16 bytes, so each comparison stays inside the image.
    for (std::uint64_t pos = 0; pos + 16 < size; pos += 4) {
        const std::uint8_t* p = data + pos;
        // All five strings start with 'E', 'S' or 'F'.
        if (*p != 'E' && *p != 'S' && *p != 'F') continue;
        // No text in the table is a prefix of another, so at most one can match at a given
        // position.
        for (const SaveSignature& sig : kSaveSignatures) {
            if (std::memcmp(p, sig.text.data(), sig.text.size()) != 0) continue;
            if (offset_out) *offset_out = static_cast<std::uint32_t>(pos);
            if (name_out) name_out->assign(sig.text);
            return sig.type;
        }
    }
    return kSaveUnknown;
}

const char* save_type_name(SaveType type) {
    switch (type) {
        case kSaveUnknown:
            return "unknown";
        case kSaveSram:
            return "SRAM";
        case kSaveFlash64K:
            return "Flash 64KB (512 Kbit)";
        case kSaveFlash128K:
            return "Flash 128KB (1 Mbit)";
        case kSaveEeprom:
            return "EEPROM";
    }
    // Reached by a value outside the enumeration, such as one cast from an integer.
    return "?";
}

RomHeader parse_rom(const std::uint8_t* data, std::uint64_t size) {
    RomHeader h;
    if (data == nullptr || size < kHeaderSize) {
        h.error = "rom smaller than header (need at least 0xC0 bytes)";
        return h;
    }

    // ARM B/BL with condition "always": cond 0xE, bits 27-25 = 0b101.
    h.entry_word = load_le32(data);
    if ((h.entry_word >> 28) == 0xE && ((h.entry_word >> 25) & 7) == 5) {
        h.entry_is_branch = true;
        // Shifting up and back down sign-extends the 24-bit word offset. An ARM branch counts from
        // its own address plus 8, hence the base 0x08000008: 0xEA00002E gives 0x08000008 + 0x2E *
        // 4 = 0x080000C0.
        const std::int32_t field = static_cast<std::int32_t>(h.entry_word << 8) >> 8;
        h.entry_target = 0x08000008u + static_cast<std::uint32_t>(field) * 4u;
    }

    // The logo itself is not compared: only a blank or erased area is implausible.
    int zeros = 0, ones = 0;
    for (std::size_t i = kLogoStart; i < kLogoEnd; ++i) {
        zeros += data[i] == 0x00;
        ones += data[i] == 0xFF;
    }
    // The two counts are judged separately: 141 zero bytes fail, while 140 zeros and 16 bytes of
    // 0xFF pass.
    h.logo_plausible = zeros <= kLogoMaxUniform && ones <= kLogoMaxUniform;

    std::size_t title_len = kTitleLen;
    // Trims padding from the end only; spaces or zeros inside the title stay, and an all-padding
    // title becomes empty.
    while (title_len > 0 && (data[kTitle + title_len - 1] == 0x00 || data[kTitle + title_len - 1] == 0x20))
        --title_len;
    h.title.assign(reinterpret_cast<const char*>(data + kTitle), title_len);
    h.game_code.assign(reinterpret_cast<const char*>(data + kGameCode), 4);
    h.maker_code.assign(reinterpret_cast<const char*>(data + kMakerCode), 2);
    h.fixed_byte = data[kFixedByte];
    h.unit_code = data[kUnitCode];
    h.version = data[kVersion];
    h.header_complement = data[kComplement];

    h.computed_complement = halvex::common::cart_header_complement(data);
    h.complement_ok = h.computed_complement == h.header_complement;

    h.save_type = detect_save_type(data, size, &h.save_signature_offset, &h.save_signature);

    // Only the first failed check is named. The fields filled above remain usable even when ok is
    // false.
    if (!h.entry_is_branch) {
        h.error = "entry word is not an ARM B/BL";
    } else if (h.fixed_byte != 0x96) {
        h.error = "fixed byte 0xB2 != 0x96";
    } else if (h.unit_code != 0) {
        h.error = "main unit code != 0";
    } else {
        h.ok = true;
    }
    return h;
}

}  // namespace gba
