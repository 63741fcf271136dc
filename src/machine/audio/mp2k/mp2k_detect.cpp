#include "machine/audio/mp2k/mp2k_detect.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstring>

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

// Where the run of copies of the image's last byte that ends the image
// begins (cartridge images are padded to their size with 0xFF or 0x00):
// `size` when the image is empty.
std::size_t trailing_run_start(const std::uint8_t* rom, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pad = rom[size - 1];
    std::uint64_t pad8;
    std::memset(&pad8, pad, sizeof pad8);
    std::size_t i = size;
    while (i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, rom + i - 8, 8);
        if (w != pad8) break;
        i -= 8;
    }
    while (i > 0 && rom[i - 1] == pad) --i;
    return i;
}

// The literal pool's first two words, as bytes.
constexpr std::uint8_t kPoolHead[8] = {mp2k::kSoundInfoPtrAddr & 0xFF,
                                       (mp2k::kSoundInfoPtrAddr >> 8) & 0xFF,
                                       (mp2k::kSoundInfoPtrAddr >> 16) & 0xFF,
                                       mp2k::kSoundInfoPtrAddr >> 24,
                                       mp2k::kIdentSmsh & 0xFF,
                                       (mp2k::kIdentSmsh >> 8) & 0xFF,
                                       (mp2k::kIdentSmsh >> 16) & 0xFF,
                                       mp2k::kIdentSmsh >> 24};

// Word-aligned pools starting before `limit`, in image order. The pool's
// first eight bytes are searched for with the C library's substring search,
// which runs far faster than a word-by-word loop.
void scan_literal_pools(const std::uint8_t* rom, std::size_t size, std::size_t limit,
                        std::vector<Mp2kSig>& out) {
    std::size_t from = 0;
    while (from < limit && out.size() < kMaxSigs) {
        const void* hit = ::memmem(rom + from, std::min(size, limit + sizeof kPoolHead - 1) - from, kPoolHead,
                                   sizeof kPoolHead);
        if (hit == nullptr) return;
        const std::size_t o = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - rom);
        from = o + 1;
        if (o % 4 != 0 || o + kPoolBytes > size) continue;
        const std::uint8_t* p = rom + o;
        const std::uint32_t ram = le32(p + 8);
        if (le32(p + 12) != kPoolIoAddr || le32(p + 16) != kPoolConst) continue;
        // Code addresses are Thumb (odd) or word-aligned ARM; 2 mod 4 is neither.
        if (!is_work_ram(ram) || (ram & 3) == 2) continue;
        bool seen = false;
        for (const Mp2kSig& s : out) seen = seen || s.sound_main_ram == ram;
        if (!seen) out.push_back({o, ram});
    }
}

// First even offset below `limit` whose 48-byte window carries the
// fingerprint. A match is accepted only when the whole fingerprint, the RAM
// word included, lies inside the image; the search ends at the first match
// either way.
void scan_fingerprint(const std::uint8_t* rom, std::size_t size, std::size_t limit,
                      std::vector<Mp2kSig>& out) {
    std::uint32_t r = crc32_window(rom);
    for (std::size_t i = 0; i < limit; ++i) {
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
    // A window that lies wholly in the padding at the image's end holds one
    // byte value only: neither a pool (its first word is no repeated byte)
    // nor, unless that byte's window happens to carry it, the fingerprint.
    // Such windows are not looked at, so a 16 MiB image whose code ends
    // early is not read to its end; the results are the same.
    const std::size_t run = trailing_run_start(rom, size);
    std::uint8_t padding[kWindow];
    std::memset(padding, rom[size - 1], sizeof padding);
    scan_literal_pools(rom, size, run, sigs);
    if (sigs.empty() && size >= kWindow + 4) {
        const bool padding_matches = crc32_window(padding) == kFingerprintCrc;
        scan_fingerprint(rom, size, padding_matches ? size : run, sigs);
    }
    return sigs;
}

}  // namespace gba
