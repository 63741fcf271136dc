#include "machine/audio/mp2k/mp2k_detect.h"

#include <array>

#include "machine/audio/mp2k/mp2k_format.h"

namespace gba {
namespace {

using mp2k::is_work_ram;
using mp2k::le32;

constexpr std::uint32_t kPoolIoAddr = 0x04000006;
constexpr std::uint32_t kPoolConst = 0x350;
constexpr std::size_t kPoolBytes = 20;
constexpr std::size_t kMaxSigs = 4;

// Fingerprint of SoundMain's code: the CRC-32 register (reflected IEEE 802.3,
// initial 0xFFFFFFFF, no final inversion) over 48 bytes, with the RAM address
// of the resident SoundMain in the word 116 bytes on.
constexpr std::size_t kWindow = 48;
constexpr std::uint32_t kFingerprintCrc = 0xD8158030;
constexpr std::size_t kRamWordOffset = 116;
constexpr std::size_t kFingerprintSpan = kRamWordOffset + 4;
constexpr std::uint32_t kCrcInit = 0xFFFFFFFF;

constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr auto kCrcTable = make_crc_table();

// One byte step: update(r, b) = shift(r) ^ T[b], because the table is linear.
constexpr std::uint32_t crc_shift(std::uint32_t r) {
    return (r >> 8) ^ kCrcTable[r & 0xFF];
}
constexpr std::uint32_t crc_update(std::uint32_t r, std::uint8_t b) {
    return (r >> 8) ^ kCrcTable[(r ^ b) & 0xFF];
}
constexpr std::uint32_t crc_shift_n(std::uint32_t r, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) r = crc_shift(r);
    return r;
}

// Sliding the window by one byte: the byte leaving it contributed
// shift^48(T[b]) and the initial register shift^48(init); the new register is
// update(old, incoming) with those contributions exchanged.
constexpr std::array<std::uint32_t, 256> make_crc_out_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t b = 0; b < 256; ++b) t[b] = crc_shift_n(kCrcTable[b], kWindow);
    return t;
}
constexpr auto kCrcOut = make_crc_out_table();
constexpr std::uint32_t kCrcSlide = crc_shift_n(kCrcInit, kWindow + 1) ^ crc_shift_n(kCrcInit, kWindow);

std::uint32_t crc32_window(const std::uint8_t* p) {
    std::uint32_t r = kCrcInit;
    for (std::size_t i = 0; i < kWindow; ++i) r = crc_update(r, p[i]);
    return r;
}

void scan_literal_pools(const std::uint8_t* rom, std::size_t size, std::vector<Mp2kSig>& out) {
    for (std::size_t o = 0; o + kPoolBytes <= size; o += 4) {
        const std::uint8_t* p = rom + o;
        if (le32(p) != mp2k::kSoundInfoPtrAddr || le32(p + 4) != mp2k::kIdentSmsh) continue;
        const std::uint32_t ram = le32(p + 8);
        if (le32(p + 12) != kPoolIoAddr || le32(p + 16) != kPoolConst) continue;
        // Code addresses are Thumb (odd) or word-aligned ARM; 2 mod 4 is neither.
        if (!is_work_ram(ram) || (ram & 3) == 2) continue;
        if (out.size() >= kMaxSigs) continue;
        bool seen = false;
        for (const Mp2kSig& s : out) seen = seen || s.sound_main_ram == ram;
        if (!seen) out.push_back({o, ram});
    }
}

// First even offset whose 48-byte window carries the fingerprint. A match is
// accepted only when the whole fingerprint, the RAM word included, lies inside
// the image; the search ends at the first match either way.
void scan_fingerprint(const std::uint8_t* rom, std::size_t size, std::vector<Mp2kSig>& out) {
    std::uint32_t r = crc32_window(rom);
    for (std::size_t i = 0;; ++i) {
        if ((i & 1) == 0 && r == kFingerprintCrc) {
            if (i + kFingerprintSpan <= size) {
                const std::uint32_t ram = le32(rom + i + kRamWordOffset);
                if (is_work_ram(ram)) out.push_back({i, ram});
            }
            return;
        }
        if (i + 1 + kWindow + 4 > size) return;  // the next window would end past i + 52
        r = crc_update(r, rom[i + kWindow]) ^ kCrcOut[rom[i]] ^ kCrcSlide;
    }
}

}  // namespace

std::vector<Mp2kSig> mp2k_detect(const std::uint8_t* rom, std::size_t size) {
    std::vector<Mp2kSig> sigs;
    if (rom == nullptr || size < kPoolBytes) return sigs;
    scan_literal_pools(rom, size, sigs);
    if (sigs.empty() && size >= kWindow + 4) scan_fingerprint(rom, size, sigs);
    return sigs;
}

}  // namespace gba
