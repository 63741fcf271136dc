/*
 * Checks SHA-256 against fixed digests, first through the one-shot sha256() and then through the
 * incremental Sha256 object. pattern() builds the messages for the lengths in kCases, and both
 * routes are held to the same table, so how a message is divided must not affect its digest. An
 * object is fed with update() and closed with finish(), after which it can take a new message.
 */
#include "common/sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using halvex::common::Sha256;
using halvex::common::sha256;

// The sequence repeats after 256 bytes, or four blocks, so neighbouring blocks differ and a
// skipped or swapped one changes the digest. The table depends on this formula.
std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

struct Case {
    std::size_t length;  // of pattern(); lengths around the 56- and 64-byte padding boundaries
    const char* digest;
};

// Padding takes nine bytes, a marker and a 64-bit length. At 55 and 119 bytes it exactly fills the
// last block; one byte more needs another block.
const Case kCases[] = {
    {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
    {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
    {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
    {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
    {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
    {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
    {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
    {1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
};

TEST(Sha256, PublishedVectors) {
    EXPECT_EQ(sha256("abc", 3).hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(sha256(two_blocks.data(), two_blocks.size()).hex(),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string million(1000000, 'a');
    EXPECT_EQ(sha256(million.data(), million.size()).hex(),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // A null pointer counts as an empty message whatever length comes with it, so the five bytes
    // must not be read.
    EXPECT_EQ(sha256(nullptr, 5).hex(), kCases[0].digest);
}

TEST(Sha256, PaddingBoundaries) {
    for (const Case& c : kCases) {
        const auto data = pattern(c.length);
        SCOPED_TRACE(c.length);
        EXPECT_EQ(sha256(data.data(), data.size()).hex(), c.digest);
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    // Every split of each boundary message into two pieces, and the same
    // message fed one byte at a time, must match the one-shot digest.
    for (const Case& c : kCases) {
        // Leaves out the 1000-byte row, which would add 1001 splits; its one-shot digest is
        // checked above. The remaining rows already cross one and two block ends.
        if (c.length > 130) continue;
        const auto data = pattern(c.length);
        for (std::size_t cut = 0; cut <= c.length; ++cut) {
            Sha256 h;
            // With cut 0 this passes no bytes, and for the empty row the pointer itself may be
            // null.
            h.update(data.data(), cut);
            h.update(data.data() + cut, c.length - cut);
            EXPECT_EQ(h.finish().hex(), c.digest) << c.length << " cut at " << cut;
        }
        Sha256 bytewise;
        // Single bytes make the object carry a partly filled block across calls and process it
        // just when the 64th byte arrives.
        for (std::uint8_t b : data) bytewise.update(&b, 1);
        EXPECT_EQ(bytewise.finish().hex(), c.digest) << c.length;
    }
    // finish() leaves the object ready for a new message.
    Sha256 reused;
    // Any bytes or length count kept from "xyz" would spoil the second digest.
    reused.update("xyz", 3);
    (void)reused.finish();
    reused.update("abc", 3);
    EXPECT_EQ(reused.finish().hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
