/*
 * Checks the byte format that the snapshot writer produces and how the reader takes it back, on
 * whole data and on data cut short. Values lie back to back without tags, so a reader has to ask
 * for the same types in the order they were written. Failure is a sticky flag and no exception:
 * once ok() is false it stays so, while later reads go on from where the cursor stands. A scalar
 * cut short uses up the bytes that are there, but a raw block that does not fit leaves the cursor
 * alone.
 */
#include "common/snapshot.h"

#include <gtest/gtest.h>

#include <array>

using halvex::debug::SnapshotReader;
using halvex::debug::SnapshotWriter;

TEST(SnapshotWriter, LittleEndianScalarsAndBlob) {
    SnapshotWriter w;
    w.u16(0x1234);
    w.u64(1);
    w.boolean(true);
    w.blob({});
    // Two bytes for 0x1234, eight for the 1, one for true, and four zero bytes for the length of
    // the empty blob: 15 in all.
    const std::vector<std::uint8_t> expect = {0x34, 0x12, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(w.buffer(), expect);
}

TEST(SnapshotReader, RoundTripsEveryField) {
    SnapshotWriter w;
    w.u8(0xAB);
    w.u16(0xBEEF);
    w.u32(0xDEADBEEF);
    w.u64(0x0123456789ABCDEFull);
    w.boolean(false);
    const std::uint8_t raw[3] = {7, 8, 9};
    w.bytes(raw, 3);
    w.blob({1, 2, 3, 4});
    SnapshotReader r(w.buffer());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0xBEEF);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.u64(), 0x0123456789ABCDEFull);
    EXPECT_FALSE(r.boolean());
    std::uint8_t back[3];
    r.bytes(back, 3);
    EXPECT_EQ(back[2], 9);
    std::vector<std::uint8_t> v;
    r.blob(v);
    EXPECT_EQ(v, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.at_end());
}

TEST(SnapshotReader, PartialScalarKeepsLowBytesAndStaysFailed) {
    const std::uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    SnapshotReader r(data, 3);
    // The missing top byte counts as zero, and the three bytes are used up, so the u8() below
    // finds nothing and gives 0.
    EXPECT_EQ(r.u32(), 0x00CCBBAAu);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);
    EXPECT_FALSE(r.ok());
}

TEST(SnapshotReader, ShortBlockReadZeroFillsAndKeepsCursor) {
    const std::uint8_t data[3] = {0x11, 0x22, 0x33};
    SnapshotReader r(data, 3);
    std::array<std::uint8_t, 4> dst{9, 9, 9, 9};
    r.bytes(dst.data(), 4);
    EXPECT_EQ(dst, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0x11);
}

TEST(SnapshotReader, HugeBlobLengthDoesNotAllocate) {
    SnapshotWriter w;
    // A length prefix of nearly 4 GiB with one byte behind it.
    w.u32(0xFFFFFFF0u);
    w.u8(1);
    SnapshotReader r(w.buffer());
    std::vector<std::uint8_t> v{5};
    r.blob(v);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(v.empty());
}

TEST(SnapshotReader, EmptyReaderIsValid) {
    SnapshotReader r;
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(r.remaining(), 0u);
    std::vector<std::uint8_t> v{1};
    // The four length bytes are missing too, so this is a failure and not an empty blob.
    r.blob(v);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(v.empty());
}

TEST(SnapshotReader, BlobAfterAnEarlierFailureStillReturnsItsBytes) {
    // A failed reader keeps returning values: a blob that is whole in the
    // remaining bytes is read even though ok() was already false.
    SnapshotWriter w;
    w.blob({7, 8, 9});
    SnapshotReader r(w.buffer());
    std::uint8_t big[64];
    r.bytes(big, sizeof big);  // fails, the cursor stays
    ASSERT_FALSE(r.ok());
    std::vector<std::uint8_t> v;
    r.blob(v);
    EXPECT_EQ(v, (std::vector<std::uint8_t>{7, 8, 9}));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.at_end());
}

TEST(SnapshotReader, BlobWithAPartialLengthIsEmpty) {
    // Half a length prefix: its two bytes are consumed, but the 3 they spell is not used as a
    // length.
    const std::uint8_t data[2] = {0x03, 0x00};
    SnapshotReader r(data, 2);
    std::vector<std::uint8_t> v{1, 2};
    r.blob(v);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(v.empty());
    EXPECT_TRUE(r.at_end());
}
