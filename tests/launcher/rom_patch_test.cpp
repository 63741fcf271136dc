/*
 * Checks IPS, IPS32 and BPS patch application with small patches whose results can be worked out
 * by hand. The IPS tests and the table of broken BPS patches list a source, a patch and the
 * expected image or refusal, and run_cases sends each row through apply_patch. The other BPS tests
 * mostly share BpsFixture, which builds the expected target by hand next to the patch that should
 * produce it. The last tests cover choosing a format by its magic, through the common entry point
 * and through the detector. Null arguments go to the appliers directly, with preset outputs that a
 * refusal must leave alone.
 */
#include "launcher/patch/rom_patch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/apply_patch.h"
#include "support/patch_builder.h"

namespace {

using namespace halvex::launcher::test;
using halvex::launcher::kRomPatchMaxImageBytes;

// The step of 13 is odd, so values repeat only after 256 bytes and a copy from the wrong offset
// shows up in these short images. With seed 0 the first zero is at index 59, so a 16-byte pattern
// holds none and zero-filled gaps stand out from source data.
Bytes pattern(std::size_t n, std::uint8_t seed = 0) {
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 13 + seed + 1);
    return v;
}

// The string arrives as a literal, so it ends at its first NUL and that NUL is not copied. Patch
// bytes that contain zeros therefore have to be given as Bytes.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Builds an expected image: b is taken by value, so the caller's buffer stays intact, and it grows
// with zeros when the data runs past its end. Four bytes at 14 on a 16-byte source give 18 bytes.
Bytes with(Bytes b, std::size_t at, const Bytes& data) {
    if (b.size() < at + data.size()) b.resize(at + data.size(), 0);
    std::copy(data.begin(), data.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

struct PatchCase {
    const char* name;
    Bytes source;
    Bytes patch;
    // When false, the patch must be refused and image is not looked at, so those rows leave it
    // empty.
    bool ok;
    Bytes image;  // expected when ok
};

void run_cases(PatchFn fn, const std::vector<PatchCase>& cases) {
    for (const PatchCase& c : cases) {
        // Puts the row's name into each failure message. The checks below are EXPECTs, so one bad
        // row does not stop the rest.
        SCOPED_TRACE(c.name);
        const auto image = apply_patch(fn, c.source, c.patch);
        EXPECT_EQ(image.has_value(), c.ok);
        // Both conditions matter: a refused patch has no image to dereference, and a patch
        // accepted by mistake is already reported by the line above.
        if (image && c.ok) {
            EXPECT_EQ(*image, c.image);
        }
    }
}

const Bytes kSource = pattern(16);

TEST(IpsPatch, RecordsRunsAndEndMarkers) {
    const Bytes ab = {0xAA, 0xBB};
    // A missing end marker is accepted when the last record ends the file, and so are one or two
    // leftover bytes, as in the "EO" row. Three leftover bytes must be the marker, so "XYZ" is
    // refused. In the gap row the source ends at 16 and the record starts at 20, which leaves four
    // zeros between them.
    run_cases(ips_apply,
              {
                  {"plain record", kSource, IpsBuilder().record(2, ab).finish(), true, with(kSource, 2, ab)},
                  {"no end marker, last record ends the file", kSource,
                   IpsBuilder().record(2, ab).finish(false), true, with(kSource, 2, ab)},
                  {"two trailing bytes are too few for a marker", kSource,
                   IpsBuilder().record(2, ab).raw(text("EO")).finish(false), true, with(kSource, 2, ab)},
                  {"three trailing bytes that are no marker",
                   kSource,
                   IpsBuilder().record(2, ab).raw(text("XYZ")).finish(false),
                   false,
                   {}},
                  {"record beyond the end zero-fills the gap", kSource, IpsBuilder().record(20, ab).finish(),
                   true, concat({kSource, Bytes(4, 0), ab})},
                  {"run record writes the fill byte", kSource, IpsBuilder().run(4, 5, 0x77).finish(), true,
                   with(kSource, 4, Bytes(5, 0x77))},
                  {"run record past the end extends", kSource, IpsBuilder().run(14, 4, 9).finish(), true,
                   with(kSource, 14, Bytes(4, 9))},
                  {"a truncation record after the end marker is ignored", kSource,
                   concat({IpsBuilder().record(0, ab).finish(), Bytes{0, 0, 8}}), true, with(kSource, 0, ab)},
                  {"empty source builds the image from records",
                   {},
                   IpsBuilder().record(0, ab).record(5, {1, 2, 3}).finish(),
                   true,
                   Bytes{0xAA, 0xBB, 0, 0, 0, 1, 2, 3}},
                  {"empty source and no records", {}, IpsBuilder().finish(), true, {}},
                  {"image grows by doubling from an empty source",
                   {},
                   IpsBuilder().run(5000, 3000, 0x5A).finish(),
                   true,
                   concat({Bytes(5000, 0), Bytes(3000, 0x5A)})},
                  {"later records overwrite earlier ones", kSource,
                   IpsBuilder().run(0, 4, 1).record(2, ab).finish(), true,
                   with(with(kSource, 0, Bytes(4, 1)), 2, ab)},
              });
}

TEST(IpsPatch, Ips32UsesFourByteOffsets) {
    const Bytes cd = {0xCC, 0xDD};
    // Expected image for the record at 0x10000: the source, zeros up to that offset, then the two
    // data bytes, 0x10002 bytes in all. An offset cut to 16 bits would write at 0 instead.
    Bytes big = kSource;
    big.resize(0x10000, 0);
    big.push_back(0xCC);
    big.push_back(0xDD);
    run_cases(
        ips_apply,
        {
            {"ips32 record", kSource, IpsBuilder(true).record(3, cd).finish(), true, with(kSource, 3, cd)},
            {"ips32 offset past 16 bits", kSource, IpsBuilder(true).record(0x10000, cd).finish(), true, big},
            {"ips32 without end marker", kSource, IpsBuilder(true).run(1, 2, 3).finish(false), true,
             with(kSource, 1, {3, 3})},
            {"ips32 three trailing bytes are too few for its marker", kSource,
             IpsBuilder(true).run(1, 2, 3).raw(text("EEO")).finish(false), true, with(kSource, 1, {3, 3})},
            {"ips32 with the ips marker is too short",
             kSource,
             concat({text("IPS32"), text("EOF")}),
             false,
             {}},
        });
}

TEST(IpsPatch, MalformedPatchesAreRefused) {
    const Bytes ab = {0xAA, 0xBB};
    // Built without an end marker so that pop_back takes a data byte and not part of the marker:
    // the record still announces four bytes but only three follow.
    Bytes short_data = IpsBuilder().record(2, {1, 2, 3, 4}).finish(false);
    short_data.pop_back();
    // The fill byte is the last byte of a run record, so removing it leaves the offset and the run
    // length intact.
    Bytes short_run = IpsBuilder().run(2, 4, 1).finish(false);
    short_run.pop_back();
    // Leftover bytes that are harmless after a record are not enough right after the magic, so
    // "PATCHEO" is refused here although "EO" passes after a complete record. The cut header has
    // four of the five bytes an IPS record header needs. The last row starts one byte below the
    // limit and writes two, ending one byte above it.
    run_cases(
        ips_apply,
        {
            {"4-byte PATC", kSource, text("PATC"), false, {}},
            {"magic alone", kSource, text("PATCH"), false, {}},
            {"magic and a partial marker", kSource, text("PATCHEO"), false, {}},
            {"unknown magic", kSource, concat({text("PATCX"), Bytes{0, 0, 0}, text("EOF")}), false, {}},
            {"bps is not ips",
             kSource,
             BpsBuilder(16, 16).source_read(16).finish(kSource, kSource),
             false,
             {}},
            {"record header cut short", kSource, concat({text("PATCH"), Bytes{0, 0, 2, 0}}), false, {}},
            {"data shorter than its size", kSource, short_data, false, {}},
            {"run record without its fill byte", kSource, short_run, false, {}},
            {"ips32 offset beyond the image limit",
             kSource,
             IpsBuilder(true).record(0xFFFFFF00u, ab).finish(),
             false,
             {}},
            {"ips32 run ending just past the image limit",
             {},
             IpsBuilder(true).run(static_cast<std::uint32_t>(kRomPatchMaxImageBytes) - 1, 2, 1).finish(),
             false,
             {}},
        });
}

TEST(IpsPatch, BadArgumentsAreRefused) {
    const Bytes patch = IpsBuilder().record(0, {1}).finish();
    // The outputs start with recognisable values, so a refused call that clears or sets either of
    // them is caught by the last two checks. The patch itself is valid, which leaves the null
    // argument as the reason for each refusal.
    std::uint8_t sentinel = 0;
    std::uint8_t* out = &sentinel;
    size_t out_length = kLengthSentinel;
    EXPECT_FALSE(ips_apply(nullptr, 4, patch.data(), patch.size(), &out, &out_length));
    EXPECT_FALSE(ips_apply(kSource.data(), kSource.size(), nullptr, 8, &out, &out_length));
    EXPECT_FALSE(ips_apply(kSource.data(), kSource.size(), patch.data(), patch.size(), nullptr, &out_length));
    EXPECT_FALSE(ips_apply(kSource.data(), kSource.size(), patch.data(), patch.size(), &out, nullptr));
    EXPECT_EQ(out, &sentinel);
    EXPECT_EQ(out_length, kLengthSentinel);
}

// A target that uses every action: source read, target read, source copy
// forwards and backwards, a target copy, a one-byte-behind target copy that
// repeats the last byte, and a final source read.
struct BpsFixture {
    // Initialised before the constructor body runs, which the body relies on when it cuts the
    // target out of this buffer.
    Bytes source = pattern(64, 5);
    Bytes target;
    Bytes patch;

    BpsFixture() {
        const Bytes hello = text("hello");
        // Lengths 8, 5, 10 and 4 bring the target to 27 bytes.
        target = concat({Bytes(source.begin(), source.begin() + 8), hello,
                         Bytes(source.begin() + 40, source.begin() + 50),
                         Bytes(source.begin() + 10, source.begin() + 14)});
        // Copied out first because a vector may not insert a range of its own elements. The six
        // bytes are source bytes 3 to 7 and the "h" at index 8, and they bring the target to 33.
        const Bytes copied(target.begin() + 3, target.begin() + 9);  // target copy from 3
        target.insert(target.end(), copied.begin(), copied.end());
        const std::uint8_t last = target.back();  // byte 32, repeated
        // Seven repeats of "h" bring the target to 40 bytes. The final source read depends on that
        // count, because a source read takes its bytes from the same offset as the output
        // position.
        target.insert(target.end(), 7, last);
        target.insert(target.end(), source.begin() + 40, source.begin() + 44);  // source read at 40
        // Copy offsets are relative to where the previous copy of the same kind ended, with
        // separate cursors for source and target. The source cursor goes 0 + 40 = 40, ends at 50,
        // then 50 - 40 = 10. The target cursor goes 0 + 3 = 3, ends at 9, then 9 + 23 = 32, the
        // last byte written so far. Changing one length shifts the offsets after it.
        patch = BpsBuilder(source.size(), target.size(), "{\"name\":\"fixture\"}")
                    .source_read(8)
                    .target_read(hello)
                    .source_copy(10, 40)
                    .source_copy(4, -40)
                    .target_copy(6, 3)
                    .target_copy(7, 23)
                    .source_read(4)
                    .finish(source, target);
    }
};

TEST(BpsPatch, EveryActionKind) {
    const BpsFixture f;
    // 8 + 5 + 10 + 4 + 6 + 7 + 4 = 44; stops the test early if an edit to the fixture breaks the
    // layout its offsets assume.
    ASSERT_EQ(f.target.size(), 44u);
    const auto image = apply_patch(bps_apply, f.source, f.patch);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, f.target);
    EXPECT_EQ(apply_patch(rom_patch_apply, f.source, f.patch), f.target);
}

TEST(BpsPatch, TargetCopyOneBehindRepeatsTheByte) {
    const Bytes source = {9};
    Bytes target = {9};
    target.insert(target.end(), 40, 9);
    // Only byte 0 exists when the 40-byte copy starts, so each byte read is one the same copy has
    // just written. That works only when copying forwards byte by byte; a block copy of the whole
    // range would read bytes not yet produced.
    const Bytes patch = BpsBuilder(1, target.size()).source_read(1).target_copy(40, 0).finish(source, target);
    EXPECT_EQ(apply_patch(bps_apply, source, patch), target);
}

TEST(BpsPatch, EmptySourceAndEmptyTarget) {
    const Bytes patch = BpsBuilder(0, 0).finish({}, {});
    // Smallest BPS patch: 4 bytes of magic, three one-byte numbers for source, target and metadata
    // size, and three 4-byte CRCs.
    ASSERT_EQ(patch.size(), 19u);
    // Comparing with an empty Bytes demands success with an empty image; a refusal yields no value
    // and would not compare equal.
    EXPECT_EQ(apply_patch(bps_apply, {}, patch), Bytes{});
    const Bytes built = text("built from nothing");
    EXPECT_EQ(apply_patch(bps_apply, {}, BpsBuilder(0, built.size()).target_read(built).finish({}, built)),
              built);
}

TEST(BpsPatch, EveryFlippedByteFailsThePatchCheck) {
    const BpsFixture f;
    // Covers the footer as well as the body, since a changed stored CRC must fail just like
    // changed contents.
    for (std::size_t i = 0; i < f.patch.size(); ++i) {
        Bytes flipped = f.patch;
        flipped[i] ^= 0x01;
        EXPECT_FALSE(apply_patch(bps_apply, f.source, flipped).has_value()) << "byte " << i;
    }
    // Tries each proper prefix, from the empty patch up to one byte short of the whole.
    for (std::size_t cut = 0; cut < f.patch.size(); ++cut)
        EXPECT_FALSE(
            apply_patch(bps_apply, f.source, Bytes(f.patch.begin(), f.patch.begin() + cut)).has_value())
            << "cut at " << cut;
}

TEST(BpsPatch, MismatchesAndBrokenActionsAreRefused) {
    const BpsFixture f;
    const Bytes& s = f.source;
    Bytes other = s;
    // Keeps the length the same, so the source can be told apart only by its CRC.
    other[10] ^= 0xFF;
    const Bytes t16 = Bytes(s.begin(), s.begin() + 16);
    Bytes eleven_byte_number = text("BPS1");
    // In a BPS number the high bit marks the last byte, so ten 0x00 bytes keep it going and 0x80
    // ends it at the eleventh.
    eleven_byte_number.insert(eleven_byte_number.end(), 10, 0x00);
    eleven_byte_number.push_back(0x80);
    Bytes overflowing_number = text("BPS1");
    // Nine bytes carry 63 bits, so the tenth starts at bit 63, where only one of its seven set
    // bits still fits in 64.
    overflowing_number.insert(overflowing_number.end(), 9, 0x7F);
    overflowing_number.push_back(0xFF);
    const Bytes empty = BpsBuilder(0, 0).finish({}, {});
    // Computed here so that one row can pair the right source CRC with a target CRC that is one
    // bit off.
    const std::uint32_t crc_s = halvex::common::crc32(s.data(), s.size());
    const std::uint32_t crc_t16 = halvex::common::crc32(t16.data(), t16.size());

    // Apart from the first row and the wrong target CRC, the rows carry CRCs of the data they
    // name, so the fault lies in sizes or actions. The hand-written number (15 << 2) | 1 encodes a
    // target read of 16 bytes, length minus one above a two-bit action code, with only two bytes
    // supplied. The source copy from 60 would end at 76 in a 64-byte source, and the target copy
    // from 4 starts exactly where the output ends.
    run_cases(bps_apply,
              {
                  {"different source", other, f.patch, false, {}},
                  {"source size differs though its crc matches",
                   s,
                   BpsBuilder(s.size() + 1, 16).source_read(16).finish(s, t16),
                   false,
                   {}},
                  {"target crc wrong",
                   s,
                   BpsBuilder(s.size(), 16).source_read(16).finish_with(crc_s, crc_t16 ^ 1),
                   false,
                   {}},
                  {"18-byte BPS1", {}, Bytes(empty.begin(), empty.end() - 1), false, {}},
                  {"action longer than the target",
                   s,
                   BpsBuilder(s.size(), 16).source_read(17).finish(s, t16),
                   false,
                   {}},
                  {"source read past the source",
                   s,
                   BpsBuilder(s.size(), 80).source_read(64).source_read(16).finish(s, pattern(80)),
                   false,
                   {}},
                  {"target read past the footer",
                   s,
                   BpsBuilder(s.size(), 16).number((15 << 2) | 1).raw({1, 2}).finish(s, t16),
                   false,
                   {}},
                  {"source copy below 0",
                   s,
                   BpsBuilder(s.size(), 16).source_copy(16, -1).finish(s, t16),
                   false,
                   {}},
                  {"source copy past the source",
                   s,
                   BpsBuilder(s.size(), 16).source_copy(16, 60).finish(s, t16),
                   false,
                   {}},
                  {"target copy of a byte not yet written",
                   s,
                   BpsBuilder(s.size(), 16).source_read(4).target_copy(12, 4).finish(s, t16),
                   false,
                   {}},
                  {"target copy as the first action",
                   s,
                   BpsBuilder(s.size(), 16).target_copy(16, 0).finish(s, t16),
                   false,
                   {}},
                  {"bytes left between the actions and the footer",
                   s,
                   BpsBuilder(s.size(), 16).source_read(16).raw({0x80}).finish(s, t16),
                   false,
                   {}},
                  {"actions missing", s, BpsBuilder(s.size(), 16).source_read(8).finish(s, t16), false, {}},
                  {"target size above the image limit",
                   s,
                   BpsBuilder(s.size(), kRomPatchMaxImageBytes + 1).source_read(16).finish(s, t16),
                   false,
                   {}},
              });

    // Hand-made headers for an empty source (whose CRC-32 is 0, so a zero
    // footer with a resealed patch CRC passes the checks): a metadata size
    // reaching into the footer, a number of eleven bytes, and one that
    // overflows 64 bits.
    Bytes metadata_overrun = text("BPS1");
    // Source size 0, target size 0, metadata size 5, but only three metadata bytes come before the
    // footer.
    metadata_overrun.insert(metadata_overrun.end(), {0x80, 0x80, 0x85, 1, 2, 3});
    for (Bytes patch : {metadata_overrun, eleven_byte_number, overflowing_number}) {
        // Adds room for the three CRCs. Resealing has to come after this, because the patch CRC
        // covers the bytes in front of it, including the other two.
        patch.insert(patch.end(), 12, 0);
        reseal_bps(patch);
        EXPECT_FALSE(apply_patch(bps_apply, {}, patch).has_value());
    }
    Bytes metadata_fits = text("BPS1");
    // The counterpart of the overrun: the same bytes with metadata size 3, which ends exactly at
    // the footer and must be accepted. It shows that the zero CRCs are not what gets the overrun
    // refused.
    metadata_fits.insert(metadata_fits.end(), {0x80, 0x80, 0x83, 1, 2, 3});
    metadata_fits.insert(metadata_fits.end(), 12, 0);
    reseal_bps(metadata_fits);
    EXPECT_EQ(apply_patch(bps_apply, {}, metadata_fits), Bytes{});
}

TEST(RomPatch, ChoosesTheFormatByMagic) {
    const BpsFixture f;
    const Bytes ips = IpsBuilder().record(1, {7}).finish();
    EXPECT_EQ(apply_patch(rom_patch_apply, kSource, ips), with(kSource, 1, {7}));
    EXPECT_EQ(apply_patch(rom_patch_apply, kSource, IpsBuilder(true).record(1, {7}).finish()),
              with(kSource, 1, {7}));
    EXPECT_EQ(apply_patch(rom_patch_apply, f.source, f.patch), f.target);
    EXPECT_FALSE(apply_patch(rom_patch_apply, kSource, text("PATC")).has_value());
    // At 20 bytes this is longer than the smallest BPS patch, so the unknown magic has to be the
    // reason for refusal and not the length.
    EXPECT_FALSE(apply_patch(rom_patch_apply, kSource, concat({text("UPS1"), Bytes(16, 0)})).has_value());
    EXPECT_FALSE(
        apply_patch(rom_patch_apply, kSource, Bytes(f.patch.begin(), f.patch.begin() + 18)).has_value());
    EXPECT_FALSE(apply_patch(rom_patch_apply, kSource, {}).has_value());

    std::uint8_t* out = nullptr;
    // All arguments but the length output are valid, and out must still be null at the end, so no
    // image may be handed over without its size.
    EXPECT_FALSE(
        rom_patch_apply(f.source.data(), f.source.size(), f.patch.data(), f.patch.size(), &out, nullptr));
    EXPECT_FALSE(rom_patch_apply(nullptr, 64, f.patch.data(), f.patch.size(), &out, nullptr));
    EXPECT_EQ(out, nullptr);
}

TEST(RomPatch, DetectFormat) {
    struct Case {
        const char* bytes;
        // Given separately so that a row can hold a cut or extended magic: "IPS3" is one byte
        // short and unknown, while "PATCHED" still counts as IPS because only its first five bytes
        // matter.
        std::size_t length;
        int format;
    };
    const Case cases[] = {
        {"PATCH", 5, ROM_PATCH_IPS},    {"IPS32", 5, ROM_PATCH_IPS32},  {"BPS1", 4, ROM_PATCH_BPS},
        {"BPS1xyz", 7, ROM_PATCH_BPS},  {"BPS", 3, ROM_PATCH_UNKNOWN},  {"PATC", 4, ROM_PATCH_UNKNOWN},
        {"IPS3", 4, ROM_PATCH_UNKNOWN}, {"UPS1", 4, ROM_PATCH_UNKNOWN}, {"PATCHED", 7, ROM_PATCH_IPS},
    };
    for (const Case& c : cases) EXPECT_EQ(ips_detect_format(c.bytes, c.length), c.format) << c.bytes;
    // A null pointer with a nonzero length must give the unknown format without being read.
    EXPECT_EQ(ips_detect_format(nullptr, 8), ROM_PATCH_UNKNOWN);
}

}  // namespace
