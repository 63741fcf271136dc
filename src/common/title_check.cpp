/*
 * Judges a ROM or BIOS dump by its size and cartridge header alone and words the refusal for the
 * user. The ROM tests stop at the first one that fails, so a verdict carries one problem and one
 * message, and a ROM that passes keeps the default verdict. A wrong size and an unreadable path
 * share one sentence built from the title's rule; the later tests word their own. Nothing here
 * opens a file or keeps state: callers pass in the size and the leading bytes.
 */
#include "common/title_check.h"

#include <cstdio>
#include <cstring>

namespace halvex::common {

namespace {

constexpr std::size_t kComplementFirst = 0xA0;
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;

// The four header bytes as text when they are printable, else as hex bytes.
std::string code_text(const std::uint8_t* code) {
    bool printable = true;
    for (int i = 0; i < 4; ++i) printable = printable && code[i] >= 0x20 && code[i] < 0x7F;
    if (printable) return std::string(reinterpret_cast<const char*>(code), 4);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X", code[0], code[1], code[2], code[3]);
    return std::string("bytes ") + hex;
}

// "'HATW'", or "bytes 01 02 03 04" when they are not all printable.
std::string quoted_code_text(const std::uint8_t* code) {
    const std::string text = code_text(code);
    // A printable code is four characters long and so cannot start with the six of "bytes "; the
    // prefix alone tells the two forms apart.
    return text.rfind("bytes ", 0) == 0 ? text : "'" + text + "'";
}

std::string hex_byte(std::uint8_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

// "Expected the 16 MiB USA/Europe BKZP ROM (<found>); select it in the
// launcher or pass --rom."
std::string expected_rom(const TitleRule& rule, const std::string& found) {
    std::string text = "Expected the " + size_text(rule.rom_size) + " ";
    if (rule.region_label != nullptr && rule.region_label[0] != '\0')
        text += std::string(rule.region_label) + " ";
    text += std::string(rule.game_code != nullptr ? rule.game_code : "") + " ROM";
    if (!found.empty()) text += " (" + found + ")";
    return text + "; select it in the launcher or pass --rom.";
}

}  // namespace

std::uint8_t cart_header_complement(const std::uint8_t* header) {
    std::uint32_t sum = 0;
    for (std::size_t i = kComplementFirst; i < kHeaderComplementOffset; ++i) sum += header[i];
    // Unsigned arithmetic wraps and the cast keeps the low byte, which gives the modulo 256: if
    // the summed bytes are all zero, the result is 0x00 - 0x19 = 0xE7.
    return static_cast<std::uint8_t>(0u - sum - 0x19u);
}

std::string size_text(std::uint64_t bytes) {
    // Only exact multiples get a unit, the larger one first: 1572864 is no whole number of MiB and
    // reads "1536 KiB". The test against zero gives "0 bytes" instead of "0 MiB".
    if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes > 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

RomVerdict judge_title_rom(const TitleRule& rule, std::uint64_t size, const std::uint8_t* head,
                           std::size_t head_length) {
    RomVerdict v;
    const bool has_header = head != nullptr && head_length >= kCartHeaderBytes && size >= kCartHeaderBytes;
    const char* code = rule.game_code != nullptr ? rule.game_code : "";
    if (size != rule.rom_size) {
        v.problem = RomProblem::size;
        const std::string found =
            has_header ? "found header code " + code_text(head + kGameCodeOffset) + ", " + size_text(size)
                       : "found no cartridge header, " + size_text(size);
        v.message = expected_rom(rule, found);
        return v;
    }
    // The order guards the reads: has_header ensures 0xC0 bytes at head, and the length test keeps
    // memcmp inside a shorter code. A rule without a code refuses every ROM that gets this far.
    if (!has_header || std::strlen(code) != 4 || std::memcmp(head + kGameCodeOffset, code, 4) != 0) {
        v.problem = RomProblem::game_code;
        v.message = std::string("Game code mismatch at 0xAC; expected '") + code + "'";
        if (has_header) v.message += ", found " + quoted_code_text(head + kGameCodeOffset);
        v.message += ".";
        return v;
    }
    const std::uint8_t want = cart_header_complement(head);
    const std::uint8_t got = head[kHeaderComplementOffset];
    if (want != got) {
        v.problem = RomProblem::complement;
        v.message = "Header complement mismatch at 0xBD; expected " + hex_byte(want) + ", found " +
                    hex_byte(got) + " (a damaged or altered header).";
    }
    return v;
}

RomVerdict unreadable_title_rom(const TitleRule& rule, const std::string& path, const std::string& reason) {
    RomVerdict v;
    v.problem = RomProblem::unreadable;
    v.message = expected_rom(rule, path + ": " + (reason.empty() ? std::string("cannot be read") : reason));
    return v;
}

std::string bios_size_problem(std::int64_t size) {
    // A negative size fails here too and is worded as a failed seek, not printed as a number.
    if (size == static_cast<std::int64_t>(kBiosBytes)) return {};
    return "BIOS size mismatch: expected 16384 bytes, got " +
           (size < 0 ? std::string("<seek failed>") : std::to_string(size));
}

}  // namespace halvex::common
