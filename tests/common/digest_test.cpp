/*
 * Checks SHA-1 and CRC-32 against fixed answers and against each other's alternative paths.
 * Messages come from pattern() at the lengths in kCases, and one table serves the one-shot calls,
 * the incremental calls and both SHA-1 implementations, so a fault in one path shows as a mismatch
 * with the same row. The test that switches SHA-1 implementations changes a setting which later
 * sha1 calls obey, so it must set that back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/sha1.h"

namespace {

// Bytes run 3, 10, 17 and so on, wrapping at 256: index 37 gives 262, stored as 6. The digests in
// kCases hold for exactly this sequence, so changing the formula invalidates every nonempty row.
std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

struct DigestCase {
    std::size_t length;  // of pattern(); lengths around the 56- and 64-byte padding boundaries
    const char* sha1;
    std::uint32_t crc;
};

// SHA-1 padding adds one marker byte and an eight-byte length. 55 + 9 = 64 still fits one block,
// while 56 spills into a second; 119 and 120 repeat that edge one block later.
const DigestCase kCases[] = {
    {0, "da39a3ee5e6b4b0d3255bfef95601890afd80709", 0x00000000},
    {55, "ddf57317ef34bfee3b6df83d359098930eb278bc", 0x30c94412},
    {56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369", 0xcb5e10b8},
    {63, "c55856749bef509bdfe6bfebfc7bf4e793e82132", 0xb7350c2a},
    {64, "bede92be29c3874e1b54ddc77988d606fc857a8e", 0xcbd9ecf0},
    {65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f", 0x6d195777},
    {119, "504e27376a6e0f0dba8295b85cb25dc4dfa17d23", 0xfd968703},
    {120, "82134b02fb3f702491be9bed581eeab59334acb2", 0x3a47ad39},
    {1000, "4231a8a50a10fa9758db8ec71fdef855b751048a", 0x17bc2a46},
};

TEST(Digest, KnownVectors) {
    EXPECT_EQ(halvex::common::sha1("abc", 3).hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 characters are the shortest length whose padding needs a second block.
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(halvex::common::sha1(two_blocks.data(), two_blocks.size()).hex(),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes is exactly 15625 blocks of 64, so the padding stands in a block of its own.
    const std::string million(1000000, 'a');
    EXPECT_EQ(halvex::common::sha1(million.data(), million.size()).hex(),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(halvex::common::crc32("123456789", 9), 0xCBF43926u);
}

TEST(Digest, PaddingBoundariesAndCrcTails) {
    for (const DigestCase& c : kCases) {
        const auto data = pattern(c.length);
        SCOPED_TRACE(c.length);
        EXPECT_EQ(halvex::common::sha1(data.data(), data.size()).hex(), c.sha1);
        EXPECT_EQ(halvex::common::crc32(data.data(), data.size()), c.crc);
    }
}

TEST(Digest, PiecesGiveTheDigestOfTheWhole) {
    // Every split of each boundary message into two pieces, and the message
    // fed one byte at a time, must match the one-shot SHA-1 and CRC-32.
    for (const DigestCase& c : kCases) {
        const auto data = pattern(c.length);
        // Both ends are included: cut 0 makes the first piece empty and cut c.length the second,
        // so an empty update must change nothing.
        for (std::size_t cut = 0; cut <= c.length; ++cut) {
            halvex::common::Sha1 h;
            h.update(data.data(), cut);
            h.update(data.data() + cut, c.length - cut);
            EXPECT_EQ(h.finish().hex(), c.sha1) << c.length << " cut at " << cut;
            // The inner result is the running value for the outer call. Starting from 0 and
            // chaining finished values must equal one pass, so crc32_update has to undo and redo
            // the final inversion itself.
            const std::uint32_t crc = halvex::common::crc32_update(
                halvex::common::crc32_update(0, data.data(), cut), data.data() + cut, c.length - cut);
            EXPECT_EQ(crc, c.crc) << c.length << " cut at " << cut;
        }
        halvex::common::Sha1 bytewise;
        for (std::uint8_t b : data) bytewise.update(&b, 1);
        EXPECT_EQ(bytewise.finish().hex(), c.sha1) << c.length;
    }
    // finish() leaves the object ready for a new message.
    halvex::common::Sha1 reused;
    // A different first message makes any state left over from it change the digest of "abc".
    reused.update("xyz", 3);
    (void)reused.finish();
    reused.update("abc", 3);
    EXPECT_EQ(reused.finish().hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// SHA-1 on the processor's SHA extensions and in portable code agree: the
// known vectors in both ways, and pseudo-random messages of many lengths.
TEST(Digest, ProcessorExtensionsAndPortableRoundsAgree) {
    namespace c = halvex::common;
    // The return value tells whether the extensions can be used, so the request doubles as the
    // probe.
    const bool available = c::detail::sha1_use_processor_extensions(true);
    if (!available) {
        c::detail::sha1_use_processor_extensions(false);
        GTEST_SKIP() << "the processor has no SHA extensions";
    }
    std::vector<std::uint8_t> data(70000);
    std::uint32_t seed = 12345;
    // The 32-bit generator wraps by unsigned arithmetic and gives its top byte, as the low bits
    // repeat soonest. The fixed seed makes each run use the same data, whose first byte is 5.
    for (auto& b : data) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    for (const bool hw : {true, false}) {
        c::detail::sha1_use_processor_extensions(hw);
        EXPECT_EQ(c::sha1("abc", 3).hex(), "a9993e364706816aba3e25717850c26c9cd0d89d") << hw;
        const std::string million(1000000, 'a');
        EXPECT_EQ(c::sha1(million.data(), million.size()).hex(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f")
            << hw;
        for (const DigestCase& k : kCases) {
            const auto p = pattern(k.length);
            EXPECT_EQ(c::sha1(p.data(), p.size()).hex(), k.sha1) << hw << " " << k.length;
        }
    }
    for (std::size_t n : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 1000u, 4095u, 69999u, 70000u}) {
        c::detail::sha1_use_processor_extensions(true);
        // The digest is kept as text before the switch, because the next sha1 call runs the other
        // implementation.
        const std::string fast = c::sha1(data.data(), n).hex();
        c::detail::sha1_use_processor_extensions(false);
        EXPECT_EQ(fast, c::sha1(data.data(), n).hex()) << n;
    }
    c::detail::sha1_use_processor_extensions(true);
}

TEST(Digest, HexIsFortyLowerCaseDigits) {
    halvex::common::Sha1Digest d;
    // The third byte is 0xF0 + 26 = 0x10A, cut to 0x0A, so a hex() that dropped leading zeros
    // would fail the length check.
    for (std::size_t i = 0; i < d.bytes.size(); ++i) d.bytes[i] = static_cast<std::uint8_t>(0xF0 + i * 13);
    const std::string hex = d.hex();
    ASSERT_EQ(hex.size(), 40u);
    for (char ch : hex) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << hex;
    EXPECT_EQ(hex.substr(0, 4), "f0fd");
}

TEST(Digest, Crc32MatchesBitwiseReferenceAtEveryTailLength) {
    // Reference: the reflected CRC one bit at a time.
    auto reference = [](const std::uint8_t* p, std::size_t n) {
        // Starting from all ones and inverting at the end gives 0 for an empty input, as in the
        // first row of kCases.
        std::uint32_t c = 0xFFFFFFFF;
        for (std::size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    const auto data = pattern(300);
    // Moving the start through eight consecutive addresses meets each alignment modulo 8, and the
    // lengths cover each tail remainder. The sum stays within 40, well inside the 300 bytes.
    for (std::size_t start = 0; start < 8; ++start)
        for (std::size_t n = 0; n + start <= 40; ++n)
            EXPECT_EQ(halvex::common::crc32(data.data() + start, n), reference(data.data() + start, n))
                << start << "+" << n;
}

}  // namespace
