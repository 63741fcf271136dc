/*
 * Formats memory cards in a scratch folder through sornet_memcard_format_file and checks the bytes
 * that reach the disk. The fixture gives each test its own folder and a reader for whole files,
 * and frame() builds the 128-byte records that the image is compared with. Three tests cover the
 * full image, the replacement of a larger file, and calls that have to fail with -1.
 */
#include "launcher/memcard/memcard_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvex::launcher::kMemcardBytes;

class MemcardFormat : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep folders apart when tests run in parallel
        // processes; anything left under the same name is cleared before the folder is created.
        dir_ = fs::temp_directory_path() / ("halvex-memcard-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::vector<std::uint8_t> read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

// head is copied without a bounds check, so it may hold at most 128 bytes, and the checksum
// replaces byte 127. For the header, 0x4D ^ 0x43 = 0x0E.
std::vector<std::uint8_t> frame(std::initializer_list<std::uint8_t> head, std::uint8_t checksum) {
    std::vector<std::uint8_t> f(128, 0);
    std::copy(head.begin(), head.end(), f.begin());
    f[127] = checksum;
    return f;
}

TEST_F(MemcardFormat, WritesTheExactBlankCard) {
    const fs::path card = dir_ / "card1.mcr";
    ASSERT_EQ(sornet_memcard_format_file(card.c_str()), 0);
    const auto image = read(card);
    ASSERT_EQ(image.size(), 131072u);
    ASSERT_EQ(kMemcardBytes, 131072u);
    EXPECT_FALSE(fs::exists(card.string() + ".tmp"));

    auto frame_at = [&image](std::size_t i) {
        return std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(i * 128),
                                         image.begin() + static_cast<std::ptrdiff_t>(i * 128 + 128));
    };
    const auto header = frame({'M', 'C'}, 0x0E);
    const auto directory = frame({0xA0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 0xA0);
    // The 0xFF bytes cancel in pairs under exclusive-or, so six of them give checksum 0x00; in the
    // directory frame the pair cancels too and leaves 0xA0.
    const auto broken = frame({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}, 0x00);
    const std::vector<std::uint8_t> zero(128, 0);
    EXPECT_EQ(frame_at(0), header);
    for (std::size_t i = 1; i <= 15; ++i) EXPECT_EQ(frame_at(i), directory) << "directory frame " << i;
    for (std::size_t i = 16; i <= 35; ++i) EXPECT_EQ(frame_at(i), broken) << "broken-sector frame " << i;
    for (std::size_t i = 36; i <= 62; ++i) EXPECT_EQ(frame_at(i), zero) << "frame " << i;
    EXPECT_EQ(frame_at(63), header);
    // Block 0 is 64 frames of 128 bytes, so 8192 is the first byte after it. FAIL() leaves the
    // test at the first wrong byte instead of reporting each one.
    for (std::size_t i = 8192; i < image.size(); ++i)
        if (image[i] != 0xFF) FAIL() << "byte " << i << " of the data blocks is not erased";

    // Every frame of block 0 ends in the exclusive-or of its other bytes
    // (the zero frames trivially).
    for (std::size_t i = 0; i < 64; ++i) {
        std::uint8_t x = 0;
        for (std::size_t b = 0; b < 127; ++b) x ^= image[i * 128 + b];
        EXPECT_EQ(image[i * 128 + 127], x) << "frame " << i;
    }
}

TEST_F(MemcardFormat, ReplacesAnExistingFile) {
    const fs::path card = dir_ / "old.mcr";
    // 300000 bytes exceed a card, so a tail left by writing over the old file in place would show
    // in the size check. The unnamed stream closes at the end of the statement, before the format
    // call.
    std::ofstream(card, std::ios::binary) << std::string(300000, 'x');
    ASSERT_EQ(sornet_memcard_format_file(card.c_str()), 0);
    const auto image = read(card);
    ASSERT_EQ(image.size(), 131072u);
    EXPECT_EQ(image[0], 'M');
}

TEST_F(MemcardFormat, RefusesEmptyPathsAndUnwritableTargets) {
    EXPECT_EQ(sornet_memcard_format_file(nullptr), -1);
    // An empty path would name the temporary ".tmp" in the working folder.
    EXPECT_EQ(sornet_memcard_format_file(""), -1);
    EXPECT_FALSE(fs::exists(".tmp"));

    EXPECT_EQ(sornet_memcard_format_file((dir_ / "missing" / "card.mcr").c_str()), -1);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    // A full device: the write or the flush fails and is reported.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(sornet_memcard_format_file("/dev/full"), -1);
    }
}

}  // namespace
