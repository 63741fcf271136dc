/*
 * Encodes RGB images as PNG and BMP, checks the bytes against sizes and headers worked out by
 * hand, and decodes them again with stb_image to compare pixels. The PNG tests build input with
 * frame, pull single chunks out with chunk and pass the whole image to expect_decodes_to. The
 * pixel data sits in stored, uncompressed deflate blocks, so file sizes follow exactly from width
 * and height.
 */
#include "platform/image_writer.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "support/scratch_folder.h"

using halvex::test::ScratchDir;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

Bytes frame(std::uint32_t w, std::uint32_t h) {
    Bytes rgb(std::size_t{w} * h * 3);
    // Since 13 is odd, i * 13 alone repeats every 256 bytes; i >> 9 shifts the pattern every 512
    // bytes, so displaced data is easier to notice.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
    return rgb;
}

// The data of the first chunk of `type`.
Bytes chunk(const Bytes& png, const char* type) {
    // The first chunk follows the 8-byte PNG signature. A chunk is a 4-byte big-endian length, a
    // 4-byte type, the data and a 4-byte CRC, hence the 12 bytes besides len.
    std::size_t pos = 8;
    while (pos + 12 <= png.size()) {
        const std::uint32_t len = std::uint32_t{png[pos]} << 24 | std::uint32_t{png[pos + 1]} << 16 |
                                  std::uint32_t{png[pos + 2]} << 8 | png[pos + 3];
        if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(pos + 4)))
            return Bytes(png.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                         png.begin() + static_cast<std::ptrdiff_t>(pos + 8 + len));
        pos += 12 + len;
    }
    return {};
}

// Decodes with a standard reader and compares every pixel.
void expect_decodes_to(const Bytes& png, const Bytes& rgb, int w, int h) {
    int dw = 0, dh = 0, channels = 0;
    stbi_uc* px = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &dw, &dh, &channels, 3);
    // A failed ASSERT returns only from this helper; the calling test goes on.
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    EXPECT_EQ(channels, 3);
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), px));
    stbi_image_free(px);
}

}  // namespace

TEST(PngWriter, OneRedPixel) {
    const Bytes red{255, 0, 0};
    const Bytes png = halvex::platform::encode_png(red.data(), 1, 1);
    // Signature 8, IHDR 12 + 13, IDAT 12 + 15 and IEND 12 bytes make 72.
    EXPECT_EQ(png.size(), 72u);
    // Two bytes of zlib header, a final stored block of length 4 with its complement, filter byte
    // 0 and the pixel, then the Adler-32: its sums are 256 and 769, so 0x03010100.
    EXPECT_EQ(chunk(png, "IDAT"), (Bytes{0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0x00, 0x00,
                                         0x03, 0x01, 0x01, 0x00}));
    EXPECT_EQ(chunk(png, "IHDR"), (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
    expect_decodes_to(png, red, 1, 1);
}

TEST(PngWriter, FullFrameAndStoredBlockBoundaries) {
    Bytes rgb = frame(240, 160);
    Bytes png = halvex::platform::encode_png(rgb.data(), 240, 160);
    // The raw data is 160 * (1 + 720) = 115,360 bytes and needs two blocks; 57 bytes of PNG
    // framing and 2 + 10 + 4 of zlib and block framing give 115,433.
    EXPECT_EQ(png.size(), 115433u);
    expect_decodes_to(png, rgb, 240, 160);

    // 15 rows of 1456 pixels: exactly 65,535 raw bytes, one final block.
    rgb = frame(1456, 15);
    png = halvex::platform::encode_png(rgb.data(), 1456, 15);
    Bytes idat = chunk(png, "IDAT");
    ASSERT_EQ(idat.size(), 2u + 5 + 65535 + 4);
    EXPECT_EQ(Bytes(idat.begin() + 2, idat.begin() + 7), (Bytes{0x01, 0xFF, 0xFF, 0x00, 0x00}));
    expect_decodes_to(png, rgb, 1456, 15);

    // 256 rows of 85 pixels: 65,536 bytes, a second block with one byte.
    rgb = frame(85, 256);
    png = halvex::platform::encode_png(rgb.data(), 85, 256);
    idat = chunk(png, "IDAT");
    ASSERT_EQ(idat.size(), 2u + 5 + 65535 + 5 + 1 + 4);
    // A stored block starts with its final flag, then length and complement, low byte first. The
    // flag is 0 here because another block follows.
    EXPECT_EQ(Bytes(idat.begin() + 2, idat.begin() + 7), (Bytes{0x00, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(Bytes(idat.begin() + 7 + 65535, idat.begin() + 12 + 65535),
              (Bytes{0x01, 0x01, 0x00, 0xFE, 0xFF}));
    expect_decodes_to(png, rgb, 85, 256);
}

TEST(PngWriter, WritesWholeFilesAndRefusesEmptyImages) {
    ScratchDir dir;
    const Bytes rgb = frame(240, 160);
    ASSERT_TRUE(halvex::platform::write_png(dir.file("f.png"), rgb.data(), 240, 160));
    EXPECT_EQ(fs::file_size(dir.file("f.png")), 115433u);
    EXPECT_FALSE(fs::exists(dir.file("f.png.tmp")));

    EXPECT_FALSE(halvex::platform::write_png(dir.file("zero.png"), rgb.data(), 0, 160));
    EXPECT_FALSE(halvex::platform::write_png(dir.file("zero.png"), rgb.data(), 240, 0));
    EXPECT_FALSE(fs::exists(dir.file("zero.png")));
    EXPECT_TRUE(halvex::platform::encode_png(rgb.data(), 0, 0).empty());

    // A missing parent folder makes the write fail; it is not created on the way.
    EXPECT_FALSE(halvex::platform::write_png(dir.file("no/such/folder/f.png"), rgb.data(), 240, 160));
    EXPECT_FALSE(fs::exists(dir.file("no")));
}

TEST(PngWriter, NulDiscardsTheImage) {
    ScratchDir dir;
    halvex::test::CwdGuard cwd;
    // If NUL were taken as an ordinary relative name, a file would appear in this folder, which
    // the last check wants empty.
    fs::current_path(dir.path());
    const Bytes rgb = frame(2, 2);
    EXPECT_TRUE(halvex::platform::write_png("NUL", rgb.data(), 2, 2));
    EXPECT_TRUE(halvex::platform::write_bmp("nul", rgb.data(), 2, 2));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(BmpWriter, LayoutRowsAndPadding) {
    ScratchDir dir;
    const Bytes one{10, 20, 30};
    ASSERT_TRUE(halvex::platform::write_bmp(dir.file("one.bmp"), one.data(), 1, 1));
    const std::string bmp = dir.read("one.bmp");
    // 54 header bytes plus one row of 3 bytes padded to 4.
    ASSERT_EQ(bmp.size(), 58u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[2]), 58);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[10]), 54);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[14]), 40);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[28]), 24);
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[38]), 0x13);  // 2835 = 0x0B13
    EXPECT_EQ(static_cast<std::uint8_t>(bmp[39]), 0x0B);
    EXPECT_EQ(bmp.substr(54), std::string("\x1e\x14\x0a\x00", 4));  // B, G, R, one padding byte

    // Width 3: rows of 12 bytes, stored bottom row first.
    Bytes rgb(3 * 2 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_TRUE(halvex::platform::write_bmp(dir.file("three.bmp"), rgb.data(), 3, 2));
    const std::string three = dir.read("three.bmp");
    ASSERT_EQ(three.size(), 54u + 24);
    // The bottom row holds the values 10 to 18. Each pixel is reversed to B, G, R, so 10, 11, 12
    // becomes 0c 0b 0a, and the 9 bytes are padded to 12.
    EXPECT_EQ(three.substr(54, 12), std::string("\x0c\x0b\x0a\x0f\x0e\x0d\x12\x11\x10\x00\x00\x00", 12));
    EXPECT_EQ(three.substr(66, 12), std::string("\x03\x02\x01\x06\x05\x04\x09\x08\x07\x00\x00\x00", 12));
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(dir.file("three.bmp").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), px));
    stbi_image_free(px);

    EXPECT_FALSE(halvex::platform::write_bmp(dir.file("zero.bmp"), rgb.data(), 0, 1));
    EXPECT_FALSE(fs::exists(dir.file("zero.bmp")));
    EXPECT_FALSE(halvex::platform::write_bmp(dir.file("missing/x.bmp"), rgb.data(), 3, 2));
}
