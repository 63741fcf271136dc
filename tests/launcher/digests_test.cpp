/*
 * Checks the CRC-32, SHA-1 and SHA-256 functions against known values. One generated byte pattern
 * is hashed at lengths around the padding limits, and the binary digests are turned into hex for
 * comparison. A last test covers the bounds of the hex writer and its handling of null pointers.
 */
#include "launcher/digest/digests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The values wrap at 256 and, as 7 is odd, repeat only after 256 bytes, so a block or byte taken
// from the wrong place changes the digest.
std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

std::string hex(const std::uint8_t* d, std::size_t n) {
    static const char* kDigits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += kDigits[d[i] >> 4];
        s += kDigits[d[i] & 15];
    }
    return s;
}

// The one-block and two-block padding cases around 55/56 and 63/64/65 bytes.
struct Case {
    // Padding adds one marker byte and an eight-byte length: 55 + 1 + 8 fills one 64-byte block
    // exactly, while 56 needs a second.
    std::size_t length;
    const char* sha1;
    const char* sha256;
    std::uint32_t crc;
};

const Case kCases[] = {
    {0, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0x00000000},
    {55, "ddf57317ef34bfee3b6df83d359098930eb278bc",
     "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b", 0x30c94412},
    {56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369",
     "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27", 0xcb5e10b8},
    {63, "c55856749bef509bdfe6bfebfc7bf4e793e82132",
     "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055", 0xb7350c2a},
    {64, "bede92be29c3874e1b54ddc77988d606fc857a8e",
     "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241", 0xcbd9ecf0},
    {65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f",
     "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e", 0x6d195777},
};

TEST(LauncherDigests, PublishedValuesAndPaddingBoundaries) {
    EXPECT_EQ(sornet_crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(sornet_crc32_compute("", 0), 0u);
    EXPECT_EQ(sornet_crc32_compute(nullptr, 0), 0u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.length);
        // At length 0 the vector may hand out a null pointer, so the hash functions must accept
        // null with a zero size.
        const auto data = pattern(c.length);
        std::uint8_t sha1[20];
        std::uint8_t sha256[32];
        sornet_sha1_compute(data.data(), data.size(), sha1);
        sornet_sha256_compute(data.data(), data.size(), sha256);
        EXPECT_EQ(hex(sha1, 20), c.sha1);
        EXPECT_EQ(hex(sha256, 32), c.sha256);
        EXPECT_EQ(sornet_crc32_compute(data.data(), data.size()), c.crc);
    }
}

TEST(LauncherDigests, Sha1HexWritesFortyDigitsAndATerminator) {
    std::uint8_t digest[20];
    sornet_sha1_compute("abc", 3, digest);
    char text[48];
    std::memset(text, '#', sizeof text);
    sornet_sha1_hex(digest, text);
    EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Forty digits and the terminator take indexes 0 to 40, so the filler must survive from 41 on.
    for (std::size_t i = 41; i < sizeof text; ++i) EXPECT_EQ(text[i], '#') << "byte " << i << " written";

    sornet_sha1_hex(nullptr, text);  // does nothing
    sornet_sha1_compute("abc", 3, nullptr);
    EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
}

}  // namespace
