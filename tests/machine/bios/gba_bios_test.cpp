/*
 * Feeds generated files to the BIOS loader and checks what it accepts, what it reports and what
 * can be read afterwards. The fixture gives each test its own temporary folder and fills files
 * with a known byte pattern, so that sizes, digests and single bytes can be checked without a real
 * image. A load is judged by its return value, the error text and the state left in the object,
 * since reads depend on that state. The last test loads a public replacement image from the test
 * ROM folder and is skipped if the file is absent.
 */
#include "machine/bios/gba_bios.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/sha1.h"

namespace {

namespace fs = std::filesystem;

class BiosFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and the process id keep tests that run in parallel processes out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("halvex_bios_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write_file(const std::string& name, std::size_t size) {
        const fs::path p = dir / name;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        // Byte i is (i * 13 + 1) & 0xFF, so a file begins 1, 14, 27, 40. DigestCheck needs byte 1
        // to be nonzero.
        for (std::size_t i = 0; i < size; ++i) std::fputc(static_cast<int>((i * 13 + 1) & 0xFF), f);
        std::fclose(f);
        return p.string();
    }

    fs::path dir;
};

TEST_F(BiosFiles, SizeMismatchesAndMissingFile) {
    struct Case {
        std::size_t size;
        const char* error;
    };
    for (const Case& c : {Case{16383, "BIOS size mismatch: expected 16384 bytes, got 16383"},
                          Case{16385, "BIOS size mismatch: expected 16384 bytes, got 16385"},
                          Case{0, "BIOS size mismatch: expected 16384 bytes, got 0"}}) {
        const std::string path = write_file("bios_" + std::to_string(c.size) + ".bin", c.size);
        gba::GbaBios bios;
        // The old text must be replaced by a failure, whereas a successful load leaves the string
        // alone, as DigestCheck shows. A null error pointer is allowed.
        std::string err = "previous";
        EXPECT_FALSE(bios.load_from_file(path, "", &err));
        EXPECT_EQ(err, c.error);
        EXPECT_FALSE(bios.loaded);
        EXPECT_EQ(bios.sha1_hex, "");
        EXPECT_FALSE(bios.load_from_file(path, "", nullptr));
    }
    gba::GbaBios bios;
    std::string err;
    const std::string missing = (dir / "absent.bin").string();
    EXPECT_FALSE(bios.load_from_file(missing, "", &err));
    EXPECT_EQ(err, "open failed: " + missing);
    // On Linux a folder can be opened for reading and fail only later, so just the refusal is
    // checked, not the text.
    EXPECT_FALSE(bios.load_from_file(dir.string(), "", &err));  // a folder is no BIOS
    EXPECT_FALSE(bios.loaded);
}

TEST_F(BiosFiles, DigestCheck) {
    const std::string path = write_file("bios.bin", 16384);
    gba::GbaBios bios;
    std::string err = "untouched";
    ASSERT_TRUE(bios.load_from_file(path, "", &err));
    EXPECT_EQ(err, "untouched");
    const std::string digest = bios.sha1_hex;
    ASSERT_EQ(digest.size(), 40u);
    EXPECT_EQ(digest, halvex::common::sha1(bios.image.data(), bios.image.size()).hex());
    EXPECT_TRUE(bios.load_from_file(path, digest, &err));

    std::string upper = digest;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // A digest without any letter would be unchanged by upper-casing, and the case-sensitive
    // comparison would go untested.
    ASSERT_NE(upper, digest);
    EXPECT_FALSE(bios.load_from_file(path, upper, &err));
    EXPECT_EQ(err, "BIOS SHA-1 mismatch: got " + digest + " expected " + upper);
    EXPECT_EQ(bios.sha1_hex, digest);  // the file's digest stays for the caller
    // The image still holds 14 at byte 1, so the zeros below come from the failed load and not
    // from the file's contents.
    EXPECT_NE(bios.image[1], 0);
    EXPECT_EQ(bios.read8(1), 0);  // a failed load reads as zero
    EXPECT_EQ(bios.read32(0), 0u);
}

TEST_F(BiosFiles, ReadsAreBoundedAndLittleEndian) {
    const std::string path = write_file("bios.bin", 16384);
    gba::GbaBios bios;
    EXPECT_EQ(bios.read8(0), 0);  // not loaded
    ASSERT_TRUE(bios.load_from_file(path, "", nullptr));
    const auto& img = bios.image;
    EXPECT_EQ(bios.read8(0x3FFF), img[0x3FFF]);
    EXPECT_EQ(bios.read8(0x4000), 0);
    // Odd addresses are not rounded down: bytes 14 and 27 give 0x1B0E.
    EXPECT_EQ(bios.read16(1), img[1] | img[2] << 8);
    EXPECT_EQ(bios.read16(0x3FFE), img[0x3FFE] | img[0x3FFF] << 8);
    // A read that is only partly inside gives zero as a whole, not the bytes that exist.
    EXPECT_EQ(bios.read16(0x3FFF), 0);
    // The top byte is widened before its shift because 0xF4 << 24 does not fit in a signed int.
    EXPECT_EQ(bios.read32(0x3FFC), std::uint32_t{img[0x3FFC]} | img[0x3FFD] << 8 | img[0x3FFE] << 16 |
                                       std::uint32_t{img[0x3FFF]} << 24);
    EXPECT_EQ(bios.read32(0x3FFD), 0u);
    // Adding 3 to this address wraps round to 2 in 32 bits, so a bound check on the wrapped sum
    // would let it through.
    EXPECT_EQ(bios.read32(0xFFFFFFFF), 0u);
}

TEST(Bios, PublicReplacementBiosLoadsWithItsDigest) {
    const std::string path = std::string(HALVEX_TESTROMS_DIR) + "/bios/cult-of-gba-bios.bin";
    if (!fs::exists(path)) GTEST_SKIP() << "replacement BIOS not found at " << path;
    gba::GbaBios bios;
    std::string err;
    ASSERT_TRUE(bios.load_from_file(path, "2e41f9d30ecdf1c4540edf89ac16f49bf327edb7", &err)) << err;
    EXPECT_TRUE(bios.loaded);
    EXPECT_EQ(bios.sha1_hex, "2e41f9d30ecdf1c4540edf89ac16f49bf327edb7");
}

}  // namespace
