/*
 * Turns packed 8-bit RGB rows, top row first, into PNG or BMP files. The PNG is built whole in
 * memory, its pixels in stored (uncompressed) deflate blocks, so its size is known before anything
 * is allocated. The BMP is written row by row behind its header. Both go through a ReplacingFile
 * and call commit() only after every write has succeeded; an image with a zero side or one too
 * large for the format's size fields is refused before the file is opened.
 */
#include "platform/image_writer.h"

#include <algorithm>
#include <cstdio>

#include "common/crc32.h"
#include "platform/replacing_file.h"

namespace halvex::platform {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// A stored block gives its length in 16 bits.
constexpr std::uint32_t kMaxStoredBlock = 65535;
constexpr std::uint64_t kMaxPngChunk = 0x7FFFFFFF;  // chunk lengths are at most 2^31 - 1
constexpr std::uint32_t kAdlerModulus = 65521;
constexpr std::uint32_t kAdlerRun = 5552;  // bytes before the sums could overflow 32 bits

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_le16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Two running sums, reduced only once per run to save divisions. No bytes give 1; the single byte
// 0x61 makes both sums 98, so the result is 0x00620062.
std::uint32_t adler32(const std::uint8_t* data, std::size_t len) {
    std::uint32_t s1 = 1;
    std::uint32_t s2 = 0;
    while (len > 0) {
        const std::size_t run = len < kAdlerRun ? len : kAdlerRun;
        for (std::size_t i = 0; i < run; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        s1 %= kAdlerModulus;
        s2 %= kAdlerModulus;
        data += run;
        len -= run;
    }
    return (s2 << 16) | s1;
}

// Length, type, data, then the CRC-32 of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
               std::size_t len) {
    put_be32(out, static_cast<std::uint32_t>(len));
    // An offset rather than a pointer, because the inserts below may move the buffer. It lies
    // behind the length field, which the CRC must not cover.
    const std::size_t typed = out.size();
    out.insert(out.end(), type, type + 4);
    if (len > 0) out.insert(out.end(), data, data + len);
    put_be32(out, common::crc32(out.data() + typed, out.size() - typed));
}

bool write_all(const std::string& path, const std::uint8_t* data, std::size_t len) {
    ReplacingFile file;
    if (!file.open(path, false)) return false;
    if (len > 0 && std::fwrite(data, 1, len, file.file()) != len) return false;
    return file.commit();
}

}  // namespace

std::vector<std::uint8_t> encode_png(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
    // These limits also keep the 64-bit products below from overflowing.
    if (width == 0 || height == 0 || width > kMaxPngChunk || height > kMaxPngChunk) return {};
    const std::uint64_t row_bytes = std::uint64_t{width} * 3;
    const std::uint64_t raw_size = std::uint64_t{height} * (row_bytes + 1);
    const std::uint64_t blocks = (raw_size + kMaxStoredBlock - 1) / kMaxStoredBlock;
    // Two header bytes, five per block, the data and a four-byte checksum. For 240 by 160 pixels a
    // row has 720 bytes, raw_size is 160 * 721 = 115360, that takes 2 blocks, and the stream has
    // 115376 bytes.
    const std::uint64_t zlib_size = 2 + blocks * 5 + raw_size + 4;
    // The whole stream goes into a single IDAT chunk, so it has to fit one chunk length.
    if (zlib_size > kMaxPngChunk) return {};

    // Each row: filter type 0 (none), then its pixels unchanged.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(raw_size));
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* dst = raw.data() + y * (row_bytes + 1);
        dst[0] = 0;
        const std::uint8_t* src = rgb + y * row_bytes;
        std::copy(src, src + row_bytes, dst + 1);
    }

    std::vector<std::uint8_t> zlib;
    zlib.reserve(static_cast<std::size_t>(zlib_size));
    zlib.push_back(0x78);  // deflate, 32 KiB window
    zlib.push_back(0x01);  // no preset dictionary, fastest level; header check bits
    std::size_t pos = 0;
    // raw is never empty here, so at least one block is written and exactly one carries the final
    // flag. The 115360 bytes of the example split into 65535 and 49825.
    do {
        const std::size_t len = std::min<std::size_t>(raw.size() - pos, kMaxStoredBlock);
        const bool last = pos + len == raw.size();
        zlib.push_back(last ? 1 : 0);  // BFINAL, block type 00 (stored)
        put_le16(zlib, static_cast<std::uint16_t>(len));
        // The format wants the length repeated with its bits inverted: 49825 is 0xC2A1 and is
        // followed by 0x3D5E.
        put_le16(zlib, static_cast<std::uint16_t>(~len));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                    raw.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
    } while (pos < raw.size());
    // The checksum covers the uncompressed bytes, filter bytes included, and is big-endian, unlike
    // the block lengths.
    put_be32(zlib, adler32(raw.data(), raw.size()));

    std::uint8_t ihdr[13];
    const std::uint32_t dims[2] = {width, height};
    for (int d = 0; d < 2; ++d) {
        for (int i = 0; i < 4; ++i) ihdr[4 * d + i] = static_cast<std::uint8_t>(dims[d] >> (24 - 8 * i));
    }
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 2;   // colour type: truecolour
    ihdr[10] = 0;  // compression: deflate
    ihdr[11] = 0;  // filter method 0
    ihdr[12] = 0;  // no interlace

    std::vector<std::uint8_t> png;
    // Each of the three chunks adds 12 bytes around its data: length, type and CRC.
    png.reserve(zlib.size() + 8 + 3 * 12 + sizeof ihdr);
    png.insert(png.end(), kPngSignature, kPngSignature + 8);
    put_chunk(png, "IHDR", ihdr, sizeof ihdr);
    put_chunk(png, "IDAT", zlib.data(), zlib.size());
    put_chunk(png, "IEND", nullptr, 0);
    return png;
}

bool write_png(const std::string& path, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
    const std::vector<std::uint8_t> png = encode_png(rgb, width, height);
    if (png.empty()) return false;
    return write_all(path, png.data(), png.size());
}

bool write_bmp(const std::string& path, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kHeaderBytes = 54;
    constexpr std::uint32_t kInt32Max = 0x7FFFFFFF;
    if (width == 0 || height == 0 || width > kInt32Max || height > kInt32Max) return false;
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets (15 + 3) &
    // ~3 = 16.
    const std::uint64_t stride = (std::uint64_t{width} * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t image_size = stride * height;
    if (image_size + kHeaderBytes > 0xFFFFFFFFull) return false;  // sizes are 32-bit fields

    std::uint8_t header[kHeaderBytes] = {};
    header[0] = 'B';
    header[1] = 'M';
    put_le32(header + 2, static_cast<std::uint32_t>(image_size + kHeaderBytes));
    put_le32(header + 10, kHeaderBytes);  // pixel data offset
    put_le32(header + 14, 40);            // information header size
    put_le32(header + 18, width);
    put_le32(header + 22, height);  // positive: rows bottom-up
    put_le16(header + 26, 1);       // planes
    put_le16(header + 28, 24);      // bits per pixel
    put_le32(header + 30, 0);       // no compression
    put_le32(header + 34, static_cast<std::uint32_t>(image_size));
    put_le32(header + 38, 2835);  // 72 dpi in pixels per metre
    put_le32(header + 42, 2835);

    ReplacingFile file;
    if (!file.open(path, false)) return false;
    std::FILE* f = file.file();
    if (std::fwrite(header, 1, sizeof header, f) != sizeof header) return false;
    // One buffer serves all rows. The loop overwrites only the first 3 * width bytes, so the
    // padding keeps its zeros.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
    // Bottom row first, as the positive height in the header promises. The test comes before the
    // decrement, so a height of 2 gives y = 1, then 0, and the unsigned counter ends the loop
    // without a row beyond the image.
    for (std::uint32_t y = height; y-- > 0;) {
        const std::uint8_t* src = rgb + std::uint64_t{y} * width * 3;
        for (std::uint32_t x = 0; x < width; ++x) {
            // BMP stores blue, green, red, so the outer two bytes of each pixel change places.
            row[3 * x + 0] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x + 0];
        }
        if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) return false;
    }
    return file.commit();
}

}  // namespace halvex::platform
