#pragma once
// What makes a pair of dumps this title's before any digest is known: the
// ROM's exact size, the game code in its cartridge header and the header's
// complement byte, and the BIOS's size. The game's pre-run validation, the
// launcher's ROM verdict and the own-dumps path (before anything is
// translated) judge the dumps by this one rule, so that none of them accepts
// a dump another refuses. The digests, which exist only once a title has been
// translated, are checked after it by those that know them.
//
// The messages name what was expected and what was found, for example
// "Expected the 16 MiB USA/Europe BKZP ROM (found header code HATW, 2 MiB);
// select it in the launcher or pass --rom."

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvex::common {

// The cartridge header: bytes 0x00-0xBF of the image.
inline constexpr std::size_t kCartHeaderBytes = 0xC0;
inline constexpr std::size_t kGameCodeOffset = 0xAC;
inline constexpr std::size_t kHeaderComplementOffset = 0xBD;
// A Game Boy Advance BIOS image.
inline constexpr std::uint64_t kBiosBytes = 16384;

// The complement byte for a header at `header` (at least 0xBD bytes): the
// bytes 0xA0-0xBC, 0x19 and the complement sum to 0 modulo 256.
std::uint8_t cart_header_complement(const std::uint8_t* header);

// The title's ROM: the game code (4 characters) at 0xAC and the exact size;
// the region label only names the dump in messages.
struct TitleRule {
    const char* game_code = "";
    std::uint64_t rom_size = 0;
    const char* region_label = "";
};

enum class RomProblem { none, unreadable, size, game_code, complement };

struct RomVerdict {
    RomProblem problem = RomProblem::none;
    std::string message;  // empty when the ROM passes
    bool ok() const { return problem == RomProblem::none; }
};

// Judges a ROM of `size` bytes whose first `head_length` bytes are at
// `head` (the whole header, when the file is that long), in the order size,
// game code, complement.
RomVerdict judge_title_rom(const TitleRule& rule, std::uint64_t size, const std::uint8_t* head,
                           std::size_t head_length);

// The verdict on a ROM path that gives no bytes at all: `reason` says why
// ("not a regular file (a folder)", "Permission denied").
RomVerdict unreadable_title_rom(const TitleRule& rule, const std::string& path, const std::string& reason);

// Why a BIOS image of `size` bytes (negative: not measurable) cannot be one;
// empty when its size is right.
std::string bios_size_problem(std::int64_t size);

// "2 MiB", "16 KiB", "827676 bytes": a size as a person reads it.
std::string size_text(std::uint64_t bytes);

}  // namespace halvex::common
