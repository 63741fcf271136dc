// Sound-driver detection (literal pools and the code fingerprint) and the
// bounds-checked guest memory view.

#include "machine/audio/mp2k/mp2k_detect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver_world.h"
#include "machine/audio/mp2k/mem_view.h"

namespace audio_test {
namespace {

using gba::Mp2kSig;

constexpr std::uint32_t kFingerprintCrc = 0xD8158030;

void put_pool(std::vector<std::uint8_t>& rom, std::size_t off, std::uint32_t ram) {
    put32(rom, off + 0, 0x03007FF0);
    put32(rom, off + 4, 0x68736D53);  // "Smsh"
    put32(rom, off + 8, ram);
    put32(rom, off + 12, 0x04000006);
    put32(rom, off + 16, 0x350);
}

// Bitwise CRC-32 register (reflected, init 0xFFFFFFFF, no final inversion),
// written independently of the detector's table.
std::uint32_t crc_register(const std::uint8_t* p, std::size_t n) {
    std::uint32_t r = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return r;
}

std::uint32_t crc_table(std::uint32_t i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    return c;
}

// Fills 48 bytes at `p` (44 of them pseudo-random) so that their CRC register
// is the driver's fingerprint: the last four bytes steer the register, whose
// table indices are found backwards from the target by their top bytes.
void forge_fingerprint(std::uint8_t* p, std::uint32_t seed) {
    for (int i = 0; i < 44; ++i) p[i] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    std::uint32_t idx[4];
    std::uint32_t t = kFingerprintCrc;
    for (int k = 3; k >= 0; --k) {
        std::uint32_t i = 0;
        while ((crc_table(i) >> 24) != (t >> 24)) ++i;
        idx[k] = i;
        t = (t ^ crc_table(i)) << 8;
    }
    std::uint32_t r = crc_register(p, 44);
    for (int k = 0; k < 4; ++k) {
        p[44 + k] = static_cast<std::uint8_t>((r ^ idx[k]) & 0xFF);
        r = (r >> 8) ^ crc_table(idx[k]);
    }
}

std::vector<std::uint8_t> noise_rom(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> rom(size);
    for (auto& b : rom) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return rom;
}

// An exactly sized heap copy, so ASan sees any read past the image.
std::vector<Mp2kSig> detect_exact(const std::vector<std::uint8_t>& rom) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[rom.size()]);
    std::copy(rom.begin(), rom.end(), copy.get());
    return gba::mp2k_detect(copy.get(), rom.size());
}

TEST(Mp2kDetect, ShortOrNullRomYieldsNothing) {
    EXPECT_TRUE(gba::mp2k_detect(nullptr, 1 << 20).empty());
    std::vector<std::uint8_t> rom(19);
    EXPECT_TRUE(detect_exact(rom).empty());
    rom.resize(20);
    put_pool(rom, 0, 0x03001235);
    ASSERT_EQ(detect_exact(rom).size(), 1u);
}

TEST(Mp2kDetect, LiteralPoolsDeduplicatedAndCappedAtFour) {
    std::vector<std::uint8_t> rom(4096);
    put_pool(rom, 0x100, 0x03001235);
    put_pool(rom, 0x200, 0x03001235);  // same address again
    put_pool(rom, 0x300, 0x02000100);
    put_pool(rom, 0x400, 0x03002001);
    put_pool(rom, 0x500, 0x03003000);
    put_pool(rom, 0x600, 0x03004001);  // fifth distinct
    const std::vector<Mp2kSig> sigs = detect_exact(rom);
    ASSERT_EQ(sigs.size(), 4u);
    EXPECT_EQ(sigs[0].sound_main_off, 0x100u);
    EXPECT_EQ(sigs[0].sound_main_ram, 0x03001235u);
    EXPECT_EQ(sigs[1].sound_main_off, 0x300u);
    EXPECT_EQ(sigs[3].sound_main_ram, 0x03003000u);
}

TEST(Mp2kDetect, LiteralPoolRefusals) {
    struct Case {
        const char* what;
        std::size_t off;
        std::uint32_t ram;
    } cases[] = {{"2 mod 4 is neither Thumb nor ARM", 0x100, 0x03001002},
                 {"not work RAM", 0x100, 0x08001001},
                 {"pool not word-aligned", 0x102, 0x03001001}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rom(4096);
        put_pool(rom, c.off, c.ram);
        EXPECT_TRUE(detect_exact(rom).empty()) << c.what;
    }
    std::vector<std::uint8_t> rom(4096);
    put_pool(rom, 0x100, 0x03001001);
    put32(rom, 0x100 + 16, 0x351);
    EXPECT_TRUE(detect_exact(rom).empty()) << "wrong constant";
}

TEST(Mp2kDetect, ForgedWindowReallyCarriesTheFingerprint) {
    std::uint8_t w[48];
    forge_fingerprint(w, 7);
    EXPECT_EQ(crc_register(w, 48), kFingerprintCrc);
}

TEST(Mp2kDetect, FingerprintAtEvenOffsetAnywhereInALargeImage) {
    for (std::size_t at : {std::size_t{0}, std::size_t{2}, std::size_t{0x1235A}, std::size_t{0x3FF00}}) {
        std::vector<std::uint8_t> rom = noise_rom(0x40000, static_cast<std::uint32_t>(at) + 1);
        forge_fingerprint(rom.data() + at, 99);
        put32(rom, at + 116, 0x03000F01);
        const std::vector<Mp2kSig> sigs = detect_exact(rom);
        ASSERT_EQ(sigs.size(), 1u) << at;
        EXPECT_EQ(sigs[0].sound_main_off, at);
        EXPECT_EQ(sigs[0].sound_main_ram, 0x03000F01u);
    }
}

TEST(Mp2kDetect, FingerprintRefusals) {
    {
        std::vector<std::uint8_t> rom = noise_rom(4096, 3);
        forge_fingerprint(rom.data() + 0x101, 5);  // odd offset
        put32(rom, 0x101 + 116, 0x03000F01);
        EXPECT_TRUE(detect_exact(rom).empty()) << "odd offset";
    }
    {
        std::vector<std::uint8_t> rom = noise_rom(4096, 3);
        forge_fingerprint(rom.data() + 0x100, 5);
        put32(rom, 0x100 + 116, 0x08000F01);
        forge_fingerprint(rom.data() + 0x400, 6);  // a later match is not looked for
        put32(rom, 0x400 + 116, 0x03000F01);
        EXPECT_TRUE(detect_exact(rom).empty()) << "RAM word outside work RAM";
    }
    {
        std::vector<std::uint8_t> rom = noise_rom(4096, 3);
        forge_fingerprint(rom.data() + 0x100, 5);
        put32(rom, 0x100 + 116, 0x03000F01);
        put_pool(rom, 0x800, 0x02000001);
        const std::vector<Mp2kSig> sigs = detect_exact(rom);
        ASSERT_EQ(sigs.size(), 1u) << "a pool match wins";
        EXPECT_EQ(sigs[0].sound_main_off, 0x800u);
    }
}

// The fingerprint spans 120 bytes (the 48-byte window and the RAM word 116
// bytes on); a match is accepted only when all of it lies inside the image.
TEST(Mp2kDetect, FingerprintAtTheImageEnd) {
    struct Case {
        std::size_t tail;  // image bytes from the window's start
        bool found;
    } cases[] = {{120, true}, {119, false}, {100, false}, {53, false}, {52, false}};
    for (const Case& c : cases) {
        const std::size_t at = 0x200;
        std::vector<std::uint8_t> full = noise_rom(at + 120, 11);
        forge_fingerprint(full.data() + at, 4);
        put32(full, at + 116, 0x02000201);
        full.resize(at + c.tail);
        const std::vector<Mp2kSig> sigs = detect_exact(full);
        EXPECT_EQ(sigs.size(), c.found ? 1u : 0u) << c.tail;
    }
}

// Images padded to their size (0xFF or 0x00 after the last code): the scan
// skips windows wholly inside the padding, and finds everything that
// reaches up to it or into it.
TEST(Mp2kDetect, PaddedImagesFindWhatTouchesThePadding) {
    for (const std::uint8_t pad : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
        // A pool whose last word ends where the padding starts.
        std::vector<std::uint8_t> rom = noise_rom(0x1000, 9);
        put_pool(rom, 0xFEC, 0x03001235);
        rom.resize(0x100000, pad);
        std::vector<Mp2kSig> sigs = detect_exact(rom);
        ASSERT_EQ(sigs.size(), 1u) << int{pad};
        EXPECT_EQ(sigs[0].sound_main_off, 0xFECu);

        // A fingerprint whose RAM word is the image's last code word.
        rom = noise_rom(0x2000, 5);
        const std::size_t at = 0x2000 - 120;
        forge_fingerprint(rom.data() + at, 42);
        put32(rom, at + 116, 0x03000F01);
        rom.resize(0x200000, pad);
        sigs = detect_exact(rom);
        ASSERT_EQ(sigs.size(), 1u) << int{pad};
        EXPECT_EQ(sigs[0].sound_main_off, at);

        // Padding only, or code that ends early: nothing.
        EXPECT_TRUE(detect_exact(std::vector<std::uint8_t>(0x100000, pad)).empty());
        rom = noise_rom(0x800, 2);
        rom.resize(0x400000, pad);
        EXPECT_TRUE(detect_exact(rom).empty());
    }
    // The window ends where the padding starts, and the RAM word lies in the
    // padding: padded with 0x02, it reads 0x02020202, an EWRAM address.
    std::vector<std::uint8_t> rom = noise_rom(0x3000, 8);
    const std::size_t at = 0x2F00;
    forge_fingerprint(rom.data() + at, 77);
    rom.resize(at + 48);
    rom.resize(0x80000, 0x02);
    const std::vector<Mp2kSig> sigs = detect_exact(rom);
    ASSERT_EQ(sigs.size(), 1u);
    EXPECT_EQ(sigs[0].sound_main_off, at);
    EXPECT_EQ(sigs[0].sound_main_ram, 0x02020202u);
}

TEST(MemView, TranslatesByTopByteAndChecksBounds) {
    std::vector<std::uint8_t> rom(0x100), ewram(0x40000), iwram(0x8000);
    put32(rom, 0xFC, 0xAABBCCDD);
    put32(iwram, 0x7FF0, 0x11223344);
    put8(ewram, 0x3FFFF, 0x5A);
    const gba::MemView v{rom.data(), rom.size(), ewram.data(), ewram.size(), iwram.data(), iwram.size()};
    std::uint32_t w = 0;
    std::uint8_t b = 0;
    EXPECT_TRUE(v.u32(0x080000FC, w));
    EXPECT_EQ(w, 0xAABBCCDDu);
    EXPECT_TRUE(v.u32(0x0C0000FC, w)) << "the ROM window repeats every 32 MiB";
    EXPECT_FALSE(v.u32(0x090000FC, w)) << "offset 0x10000FC is past the image";
    EXPECT_FALSE(v.u32(0x080000FD, w)) << "last three bytes";
    EXPECT_FALSE(v.u8(0x08000100, b)) << "past the image";
    EXPECT_TRUE(v.u32(0x03FFFFF0, w)) << "IWRAM repeats";
    EXPECT_EQ(w, 0x11223344u);
    EXPECT_FALSE(v.u32(0x03007FFD, w));
    EXPECT_TRUE(v.u8(0x0207FFFF, b));
    EXPECT_EQ(b, 0x5A);
    EXPECT_FALSE(v.u8(0x04000000, b));
    EXPECT_FALSE(v.u8(0x0E000000, b));
    EXPECT_EQ(v.slice(0x080000F0, 16), rom.data() + 0xF0);
    EXPECT_EQ(v.slice(0x080000F0, 17), nullptr);
    const gba::MemView none{};
    EXPECT_FALSE(none.u8(0x03000000, b));
    EXPECT_EQ(none.slice(0x02000000, 0), nullptr);
}

}  // namespace
}  // namespace audio_test
