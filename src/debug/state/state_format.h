#pragma once
// The "GBAS" container: a 52-byte header (magic, version, 40-byte ROM
// identity, section count), then tagged, length-prefixed sections back to
// back up to the last byte. All integers little-endian.

#include <cstddef>
#include <cstdint>

namespace halvex::debug::state_format {

inline constexpr char kMagic[4] = {'G', 'B', 'A', 'S'};
inline constexpr std::uint32_t kVersion = 2;        // written
inline constexpr std::uint32_t kLegacyVersion = 1;  // still read
inline constexpr std::size_t kIdentityBytes = 40;
inline constexpr std::size_t kHeaderBytes = 52;
inline constexpr std::size_t kSectionHeaderBytes = 8;

// A tag is its four characters read as a little-endian word.
constexpr std::uint32_t tag(const char (&t)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3])) << 24;
}

inline constexpr std::uint32_t kCpu = tag("CPU0");
inline constexpr std::uint32_t kBus = tag("BUS0");
inline constexpr std::uint32_t kIo = tag("IO_0");
inline constexpr std::uint32_t kAudio = tag("AUD0");
inline constexpr std::uint32_t kSave = tag("SAV0");
inline constexpr std::uint32_t kPpu = tag("PPU0");
inline constexpr std::uint32_t kMeta = tag("META");
inline constexpr std::uint32_t kMods = tag("MODS");

// "CPU0": the 45-word register file, then the call-return stack's depth and
// entries (bottom first).
inline constexpr std::size_t kCpuWords = 45;
inline constexpr std::size_t kCpuImageBytes = kCpuWords * 4;
// "META": three u64 counters.
inline constexpr std::size_t kMetaBytes = 24;

// This program writes at most eight sections; a later writer may add a few
// that this one ignores. A count beyond this bound can only come from a
// damaged file, and would otherwise size the section table.
inline constexpr std::uint32_t kMaxSections = 4096;

// The largest state this program can write is about 1 MiB of machine
// sections plus a full mod catalog (32 payloads of 4 MiB); a file beyond
// this bound is refused before anything is read from it.
inline constexpr std::int64_t kMaxFileBytes = std::int64_t{192} << 20;

}  // namespace halvex::debug::state_format
