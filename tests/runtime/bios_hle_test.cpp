// The high-level BIOS over the real machine, through runtime_swi: the
// arithmetic services with their results and cycle costs, the copies and
// parameter sets, and the decompressors and unfilters round-tripping the
// tests' reference encoders in their work-RAM and video-RAM forms.

#include "runtime/bios_hle/bios_hle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "runtime/active/active_machine.h"
#include "runtime/active/boot_skip.h"
#include "runtime/support/bios_compressors.h"
#include "runtime/support/routine_shape.h"
#include "runtime/support/runtime_fixture.h"

namespace {

using halvex::runtime::testing::Bytes;
using halvex::runtime::testing::diff_encode;
using halvex::runtime::testing::huffman_encode;
using halvex::runtime::testing::lz77_encode;
using halvex::runtime::testing::MachineTest;
using halvex::runtime::testing::run_length_encode;
using halvex::runtime::testing::TestTables;

// Input sits 0x20000 bytes, 128 KiB, above kWram, so output written upward from kWram cannot run
// into the stream still being read.
constexpr uint32_t kSrc = 0x02020000;
constexpr uint32_t kWram = 0x02000000;
constexpr uint32_t kVram = 0x06000000;
// Both memories are filled with this byte before a call, so a byte that still reads 0xEE was not
// written. The sample data is lower-case letters and the padding is zero, so neither can be
// mistaken for it.
constexpr uint8_t kSentinel = 0xEE;

uint32_t g_bios_vector_entries;
// Takes the place of the translated BIOS at the SWI vector and only counts. After a call, zero
// means the high-level hook served it and one means the hook passed it on.
void swi_vector_0008() {
    ++g_bios_vector_entries;
}

class BiosHle : public MachineTest {
protected:
    // The base set-up runs first, so nothing it does to memory can overwrite the sentinels laid
    // down here.
    void SetUp() override {
        MachineTest::SetUp();
        g_bios_vector_entries = 0;
        gba::bios_hle_set_mode(gba::BiosHleMode::Hle);
        std::fill(std::begin(bus.vram), std::end(bus.vram), kSentinel);
        std::fill(std::begin(bus.ewram), std::end(bus.ewram), kSentinel);
    }
    void TearDown() override {
        // The mode is global to the process, so it is put back for the tests that follow this
        // fixture.
        gba::bios_hle_set_mode(gba::BiosHleMode::Lle);
        MachineTest::TearDown();
    }

    // A Thumb SWI with the arguments in R0-R3; the cycles it charged.
    uint64_t swi(uint32_t number, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r2 = 0, uint32_t r3 = 0) {
        // Mode and all four argument registers are written on every call, zeros included, so no
        // result of an earlier call can leak into the next. A test that expects R3 to be zero
        // therefore also accepts a service that leaves R3 alone.
        g_cpu.cpsr = ARM_MODE_SYS | CPSR_T_BIT;
        g_cpu.R[0] = r0;
        g_cpu.R[1] = r1;
        g_cpu.R[2] = r2;
        g_cpu.R[3] = r3;
        g_cpu.R[15] = 0x08000102;
        const uint64_t before = g_runtime_cycles;
        runtime_swi(number);
        return g_runtime_cycles - before;
    }

    // Writes go over the bus one byte at a time, which suits work RAM only: the hardware's video
    // RAM does not take single byte writes.
    void load(uint32_t addr, const Bytes& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) bus.write8(addr + static_cast<uint32_t>(i), bytes[i]);
    }
    // Copies straight from the backing array, without a bus read. The address is not mirrored, so
    // it must lie at or above kWram and leave n bytes before the end of the array.
    Bytes ewram(uint32_t addr, size_t n) const {
        const auto* p = bus.ewram + (addr - kWram);
        return Bytes(p, p + n);
    }
    Bytes vram(uint32_t addr, size_t n) const {
        const auto* p = bus.vram + (addr - kVram);
        return Bytes(p, p + n);
    }

    // Binds address 0x08, the SWI vector, to the counting routine, so that a call the hook
    // declines has somewhere to arrive.
    TestTables tables_{{}, {{0x08, 0, swi_vector_0008}}};
};

// Builds n bytes that depend only on n and the seed, so a failing case can be repeated. The
// mixture gives the encoders both matches to compress and literals to pass through.
Bytes sample_data(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes d;
    while (d.size() < n) {
        // Runs, repeats of earlier stretches and noise, over a small alphabet.
        switch (rng() % 3) {
            case 0:
                d.insert(d.end(), 3 + rng() % 40, static_cast<uint8_t>("abcdefgh"[rng() % 8]));
                break;
            case 1:
                if (d.size() > 20) {
                    // The copy may run past the old end of the data, because the vector grows
                    // while it is read. With 21 bytes, from = 10 and len = 12, the last index is
                    // 21, which the first push has already filled. Fewer than 21 bytes fall
                    // through to noise, which also keeps the modulus from reaching zero.
                    const size_t from = rng() % (d.size() - 10);
                    const size_t len = 3 + rng() % 10;
                    for (size_t k = 0; k < len; ++k) d.push_back(d[from + k]);
                    break;
                }
                [[fallthrough]];
            default:
                for (int k = 0; k < 5; ++k) d.push_back(static_cast<uint8_t>("abcdefghijklmnop"[rng() % 16]));
                break;
        }
    }
    // The last stretch usually overshoots n, so the surplus is cut off.
    d.resize(n);
    return d;
}

// One call and what it must leave behind. R2 is not checked, and R3 goes in as zero.
struct Arith {
    uint32_t number, r0, r1;
    uint32_t out_r0, out_r1, out_r3;
    uint64_t cycles;
};

TEST_F(BiosHle, ArithmeticResultsAndCosts) {
    // The division costs follow 13 * (leading zeros of the divisor - those of the dividend) + 11,
    // with the difference held to at least 1. Dividing 5 by 0 gives 32 - 29 = 3, hence 50 cycles;
    // -5 by 0 gives 32 - 0, hence 427; 0 by 7 would give -3, so it costs 13 + 11 = 24.
    static const Arith kCases[] = {
        // Div: by zero with both signs, the one overflowing quotient, 0 / x.
        {6, 0xFFFFFFFB, 0, 0xFFFFFFFF, 0xFFFFFFFB, 1, 427},
        {6, 5, 0, 1, 5, 1, 13 * 3 + 11},
        {6, 0x80000000, 0xFFFFFFFF, 0x80000000, 0, 0x80000000, 24},
        {6, 0, 7, 0, 0, 0, 24},
        {6, 0xFFFFFF9C, 7, 0xFFFFFFF2, 0xFFFFFFFE, 14,
         13 * 29 + 11},  // -100 / 7: a negative value has no leading zeros
        {6, 100000, 3, 33333, 1, 33333, 13 * (30 - 15) + 11},
        {7, 7, 100, 14, 2, 14, 13 * (29 - 25) + 11},  // DivArm: R1 / R0
        // Sqrt
        {8, 0, 0x11, 0, 0x11, 0, 53},
        {8, 1, 0x11, 1, 0x11, 0, 34},
        {8, 16, 0x11, 4, 0x11, 0, 67},
        {8, 1000000, 0x11, 1000, 0x11, 0, 347},
        {8, 0xFFFFFFFF, 0x11, 0xFFFF, 0x11, 0, 552},
        // ArcTan
        {9, 0, 0, 0, 0, 0xA2F9, 45},
        {9, 0x4000, 0, 0x2000, 0xFFFFC000, 0x8000, 67},
        // ArcTan2 on the axes
        {10, 0, 0xFFFFFFF0, 0xC000, 0xFFFFFFF0, 0x170, 11},
        {10, 0, 16, 0x4000, 16, 0x170, 11},
        {10, 0xFFFFFFF0, 0, 0x8000, 0, 0x170, 11},
        {10, 16, 0, 0, 0, 0x170, 11},
        // BIOS checksum
        {13, 0, 0, 0xBAAE187F, 1, 0x4000, 45},
    };
    for (const Arith& c : kCases) {
        const uint64_t cycles = swi(c.number, c.r0, c.r1);
        EXPECT_EQ(g_cpu.R[0], c.out_r0) << "SWI " << c.number << " " << std::hex << c.r0 << " " << c.r1;
        EXPECT_EQ(g_cpu.R[1], c.out_r1) << "SWI " << c.number << " " << std::hex << c.r0 << " " << c.r1;
        EXPECT_EQ(g_cpu.R[3], c.out_r3) << "SWI " << c.number << " " << std::hex << c.r0 << " " << c.r1;
        EXPECT_EQ(cycles, c.cycles) << "SWI " << c.number << " " << std::hex << c.r0 << " " << c.r1;
    }
    // None of these calls may have been handed on to the translated BIOS, whose own results could
    // otherwise pass for the hook's.
    EXPECT_EQ(g_bios_vector_entries, 0u);
    // ArcTan(1000): R1 is -(1000^2 >> 14).
    EXPECT_EQ(swi(9, 1000), 59u);
    // The angle is the input times the R3 factor, shifted down 16 bits: 1000 * 0xA2C5 >> 16 = 635
    // = 0x027B.
    EXPECT_EQ(g_cpu.R[0], 0x027Bu);
    EXPECT_EQ(g_cpu.R[1], static_cast<uint32_t>(-(1000000 >> 14)));
    EXPECT_EQ(g_cpu.R[3], 0xA2C5u);
}

// Off the axes the angle follows the vector's octant.
TEST_F(BiosHle, ArcTan2FollowsTheOctant) {
    // Steps of ten from -175 visit the diagonals, such as 45, but miss the axes, which the table
    // above covers. Staying five degrees away from zero also keeps the comparison clear of the
    // wrap from 65535 to 0.
    for (int deg = -175; deg < 180; deg += 10) {
        const double rad = deg * M_PI / 180.0;
        const auto x = static_cast<int32_t>(std::lround(1000 * std::cos(rad)));
        const auto y = static_cast<int32_t>(std::lround(1000 * std::sin(rad)));
        swi(10, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        // A full turn is 65536 units and negative angles wrap upward: -175 becomes 185 degrees,
        // about 33678.
        const double want = std::fmod(deg + 360.0, 360.0) / 360.0 * 65536.0;
        // 40 units are about 0.22 degrees, which leaves room for the coordinates being rounded to
        // whole numbers as well as for the service's approximation.
        EXPECT_NEAR(static_cast<double>(g_cpu.R[0]), want, 40.0) << deg << " degrees";
        EXPECT_EQ(g_cpu.R[3], 0x170u);
    }
}

TEST_F(BiosHle, CpuSetCopiesAndFills) {
    load(kSrc, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    EXPECT_EQ(swi(11, kSrc, kWram, 0), 10u) << "count 0";
    EXPECT_EQ(ewram(kWram, 4), Bytes(4, kSentinel));
    // Bit 24 keeps the source address fixed, so the first halfword is repeated three times, and
    // the sentinel after six bytes shows where it stopped. Bit 26, used below, selects words
    // instead of halfwords.
    EXPECT_EQ(swi(11, kSrc, kWram, (1u << 24) | 3), 2u * 3 + 10) << "16-bit fill";
    EXPECT_EQ(ewram(kWram, 8), (Bytes{0x11, 0x22, 0x11, 0x22, 0x11, 0x22, kSentinel, kSentinel}));
    EXPECT_EQ(swi(11, kSrc, kWram + 0x100, (1u << 26) | 2), 14u) << "32-bit copy";
    EXPECT_EQ(ewram(kWram + 0x100, 9), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, kSentinel}));
    EXPECT_EQ(g_cpu.R[0], kSrc) << "registers unchanged";
    EXPECT_EQ(g_cpu.R[2], (1u << 26) | 2);
    // CpuFastSet: words, its count not rounded up.
    EXPECT_EQ(swi(12, kSrc, kWram + 0x200, (1u << 24) | 3), 16u);
    // Three words are twelve bytes. Rounding the count up to a block of eight words would have
    // overwritten the sentinel in the thirteenth.
    EXPECT_EQ(ewram(kWram + 0x200, 13),
              (Bytes{0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, kSentinel}));
}

// Appends low byte first, the order the machine reads; put32 relies on this and appends its low
// half first.
void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v));
    put16(b, static_cast<uint16_t>(v >> 16));
}

TEST_F(BiosHle, AffineSets) {
    // BgAffineSet: centre (100.5, 20.0), screen centre (8, 4), scale (1, 2),
    // angle 0; then ObjAffineSet at a quarter turn with the OAM stride.
    Bytes bg;
    put32(bg, 100 * 256 + 128);
    put32(bg, 20 * 256);
    put16(bg, 8);
    put16(bg, 4);
    put16(bg, 0x0100);
    put16(bg, 0x0200);
    put16(bg, 0x0000);
    // Padding that brings the source entry to 20 bytes.
    put16(bg, 0);
    load(kSrc, bg);
    EXPECT_EQ(swi(14, kSrc, kWram, 1), 70u);
    Bytes want;
    for (const uint16_t v : {0x0100, 0x0000, 0x0000, 0x0200}) put16(want, v);
    // The start point is the centre less the screen centre taken through the matrix, in 1/256
    // units: x is 25728 - 2048 = 23680, or 92.5, and y is 5120 - 2048 = 3072, or 12.0.
    put32(want, (100 * 256 + 128) - 8 * 256);
    put32(want, 20 * 256 - 4 * 512);
    EXPECT_EQ(ewram(kWram, 16), want);

    Bytes obj;
    for (const uint16_t v : {0x0100, 0x0100, 0x4000, 0x0000}) put16(obj, v);
    load(kSrc + 0x100, obj);
    // R3 is the distance between parameters. With 8 they land at offsets 0, 8, 16 and 24, and the
    // bytes between them belong to other object attributes, so they must survive.
    EXPECT_EQ(swi(15, kSrc + 0x100, kWram + 0x100, 1, 8), 50u);
    const Bytes got = ewram(kWram + 0x100, 32);
    const auto at = [&](size_t i) { return static_cast<uint16_t>(got[i] | got[i + 1] << 8); };
    EXPECT_EQ(at(0), 0x0000u) << "pa = cos";
    EXPECT_EQ(at(8), 0xFF00u) << "pb = -sin";
    EXPECT_EQ(at(16), 0x0100u) << "pc = sin";
    EXPECT_EQ(at(24), 0x0000u) << "pd = cos";
    EXPECT_EQ(got[2], kSentinel) << "only the parameter halfwords";

    // The count is signed, so 0xFFFFFFFF is -1 and does no more than zero. The refill is needed
    // because the calls above left parameters where the sentinels are checked.
    for (const uint32_t count : {0u, 0xFFFFFFFFu}) {
        std::fill(std::begin(bus.ewram), std::end(bus.ewram), kSentinel);
        EXPECT_EQ(swi(14, kSrc, kWram, count), 10u);
        EXPECT_EQ(swi(15, kSrc, kWram, count, 2), 10u);
        EXPECT_EQ(ewram(kWram, 16), Bytes(16, kSentinel));
    }
}

TEST_F(BiosHle, BitUnpackAddsTheOffsetAndSkipsZerosUnlessFlagged) {
    // 1-bit units to 4-bit units, offset 5: 0x8D, from bit 0 up, gives
    // 1 0 1 1 0 0 0 1 -> 6 5 6 6 5 5 5 6 with the zero flag; without it the
    // zero units stay 0.
    load(kSrc, {0x8D, 0xFF});
    Bytes header;
    put16(header, 2);
    header.push_back(1);
    header.push_back(4);
    // Offset 5 with the zero flag in bit 31. Stored low byte first, that puts 0x05 in header[4]
    // and 0x80 in header[7], the two bytes rewritten below to clear the flag.
    put32(header, 0x80000005);
    load(kSrc + 0x10, header);
    EXPECT_EQ(swi(16, kSrc, kWram, kSrc + 0x10), 45u);
    // The first unit goes into the low nibble, so 6 5 becomes 0x56. Sixteen units of four bits
    // fill eight bytes, which is how far R1 moves.
    EXPECT_EQ(ewram(kWram, 9), (Bytes{0x56, 0x66, 0x55, 0x65, 0x66, 0x66, 0x66, 0x66, kSentinel}));
    EXPECT_EQ(g_cpu.R[0], kSrc + 2);
    EXPECT_EQ(g_cpu.R[1], kWram + 8);
    header[4] = 0x05;
    header[7] = 0x00;
    load(kSrc + 0x10, header);
    swi(16, kSrc, kWram, kSrc + 0x10);
    EXPECT_EQ(ewram(kWram, 4), (Bytes{0x06, 0x66, 0x00, 0x60}));
}

// Units packed by the reference packer come back at every destination width
// at least as wide, in work RAM and in video RAM (word writes both).
TEST_F(BiosHle, BitUnpackRoundTripsPackedUnits) {
    std::mt19937 rng(16);
    for (const uint32_t src_width : {1u, 2u, 4u, 8u}) {
        for (const uint32_t dst_width : {1u, 2u, 4u, 8u, 16u, 32u}) {
            if (dst_width < src_width) continue;
            // 256 units make whole words at every width: even at one bit each they fill 32 bytes.
            std::vector<uint32_t> units(256);
            for (uint32_t& u : units) u = rng() & ((1u << src_width) - 1);
            Bytes packed(units.size() * src_width / 8, 0);
            // Source widths of 1, 2, 4 and 8 divide a byte evenly, so no unit straddles two bytes
            // and one shifted OR is enough.
            for (size_t i = 0; i < units.size(); ++i)
                packed[i * src_width / 8] |= static_cast<uint8_t>(units[i] << (i * src_width % 8));
            Bytes want(units.size() * dst_width / 8, 0);
            // The expected output is set bit by bit, because a wide unit spans several bytes. Bits
            // above the source width stay zero from the initial fill.
            for (size_t i = 0; i < units.size(); ++i) {
                for (uint32_t b = 0; b < src_width; ++b) {
                    const size_t bit = i * dst_width + b;
                    want[bit / 8] |= static_cast<uint8_t>(((units[i] >> b) & 1u) << (bit % 8));
                }
            }
            Bytes header;
            put16(header, static_cast<uint16_t>(packed.size()));
            header.push_back(static_cast<uint8_t>(src_width));
            header.push_back(static_cast<uint8_t>(dst_width));
            put32(header, 0);
            load(kSrc, packed);
            // The packed data is at most 256 bytes long, so the header at 0x8000 is well clear of
            // it.
            load(kSrc + 0x8000, header);
            for (const uint32_t dst : {kWram, kVram}) {
                EXPECT_EQ(swi(16, kSrc, dst, kSrc + 0x8000), 45u);
                EXPECT_EQ(dst == kWram ? ewram(dst, want.size()) : vram(dst, want.size()), want)
                    << src_width << " -> " << dst_width << (dst == kWram ? " work RAM" : " video RAM");
                EXPECT_EQ(g_cpu.R[1], dst + want.size());
            }
        }
    }
}

TEST_F(BiosHle, InvalidBitUnpackWritesNothing) {
    load(kSrc, {0xFF, 0xFF, 0xFF, 0xFF});
    // In turn: a source width of 3, a destination width of 3, a source width of 16, and a length
    // of zero. The source units are non-zero and the offset is 1, so a stray write would disturb
    // the sentinels.
    for (const auto& [length, src_width, dst_width] :
         std::vector<std::tuple<uint16_t, uint8_t, uint8_t>>{{4, 3, 8}, {4, 1, 3}, {4, 16, 32}, {0, 1, 8}}) {
        Bytes header;
        put16(header, length);
        header.push_back(src_width);
        header.push_back(dst_width);
        put32(header, 1);
        load(kSrc + 0x10, header);
        EXPECT_EQ(swi(16, kSrc, kWram, kSrc + 0x10), 45u);
        EXPECT_EQ(ewram(kWram, 8), Bytes(8, kSentinel));
        EXPECT_EQ(g_cpu.R[0], kSrc);
        EXPECT_EQ(g_cpu.R[1], kWram);
    }
}

// One block: two literals and a three-byte reference one back.
TEST_F(BiosHle, Lz77CostsAndRegisters) {
    // The size 5 follows the type byte, low byte first. Flag byte 0x20 is read from the top bit:
    // two clear bits for the literals, then a set bit for the reference. Its bytes 0x00 0x00 mean
    // length 0 + 3 and distance 0 + 1, so 'b' is copied three times, each copy reading the one
    // before it.
    load(kSrc, {0x10, 0x05, 0x00, 0x00, 0x20, 'a', 'b', 0x00, 0x00});
    // The leading 20 is what an empty stream costs as well, as the second call shows. R0 ends
    // after 4 header bytes, 1 flag byte, 2 literals and 2 reference bytes, which makes 9.
    EXPECT_EQ(swi(17, kSrc, kWram), 20u + 14 + 32 + 32 + 62);
    EXPECT_EQ(ewram(kWram, 6), (Bytes{'a', 'b', 'b', 'b', 'b', kSentinel}));
    EXPECT_EQ(g_cpu.R[0], kSrc + 9);
    EXPECT_EQ(g_cpu.R[1], kWram + 5);
    EXPECT_EQ(g_cpu.R[3], 0u);
    load(kSrc, {0x10, 0x00, 0x00, 0x00});
    EXPECT_EQ(swi(18, kSrc, kVram + 2), 20u) << "zero size";
    EXPECT_EQ(g_cpu.R[0], kSrc + 4);
    EXPECT_EQ(g_cpu.R[1], kVram + 2);
    EXPECT_EQ(g_cpu.R[3], 0u);
}

// Every decompressor's output equals the original: the work-RAM form byte
// for byte, the video-RAM form up to an odd trailing byte, which it never
// writes.
struct Codec {
    const char* name;
    uint32_t wram_swi, vram_swi;
    // A plain function pointer, so an encoder that needs a second argument is wrapped in a lambda
    // without captures.
    Bytes (*encode)(const Bytes&);
};

TEST_F(BiosHle, DecompressorsRoundTripTheReferenceEncoders) {
    static const Codec kCodecs[] = {
        {"lz77", 17, 18, [](const Bytes& d) { return lz77_encode(d, 2); }},
        {"run length", 20, 21, run_length_encode},
        {"diff8", 22, 23, [](const Bytes& d) { return diff_encode(d, 1); }},
    };
    for (const Codec& codec : kCodecs) {
        for (const size_t size : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{333}, size_t{4000}}) {
            const Bytes data = sample_data(size, static_cast<uint32_t>(size));
            const Bytes stream = codec.encode(data);
            // The refill keeps output of the previous codec or size from passing as this one's. It
            // also wipes the source area, so the stream must be loaded after it.
            std::fill(std::begin(bus.ewram), std::end(bus.ewram), kSentinel);
            std::fill(std::begin(bus.vram), std::end(bus.vram), kSentinel);
            load(kSrc, stream);
            swi(codec.wram_swi, kSrc, kWram);
            EXPECT_EQ(ewram(kWram, size), data) << codec.name << " work RAM, " << size << " bytes";
            swi(codec.vram_swi, kSrc, kVram);
            const Bytes got = vram(kVram, size);
            // Size 7 is compared up to byte 6. Size 1 compares nothing here and rests on the
            // sentinel check below.
            const size_t even = size & ~size_t{1};
            EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(even)),
                      Bytes(data.begin(), data.begin() + static_cast<long>(even)))
                << codec.name << " video RAM, " << size << " bytes";
            // Diff8's video form fills the odd last halfword from the byte
            // after the data; the others leave it alone.
            if (size % 2 && codec.vram_swi != 23) {
                EXPECT_EQ(got[size - 1], kSentinel) << codec.name << " " << size;
            }
        }
    }
}

TEST_F(BiosHle, RunLengthPadsToAMultipleOfFour) {
    const Bytes data = {1, 2, 3, 4, 5};
    load(kSrc, run_length_encode(data));
    swi(20, kSrc, kWram);
    // Five bytes are padded with zeros to eight, and R1 moves over the padding too.
    EXPECT_EQ(ewram(kWram, 9), (Bytes{1, 2, 3, 4, 5, 0, 0, 0, kSentinel}));
    EXPECT_EQ(g_cpu.R[1], kWram + 8);
    swi(21, kSrc, kVram);
    EXPECT_EQ(vram(kVram, 9), (Bytes{1, 2, 3, 4, kSentinel, kSentinel, 0, 0, kSentinel}))
        << "the unpaired fifth byte and its halfword are never written";
    EXPECT_EQ(g_cpu.R[1], kVram + 8);
}

TEST_F(BiosHle, HuffmanRoundTripsFourAndEightBitData) {
    for (const unsigned bits : {4u, 8u}) {
        // Sizes are multiples of four because the output is produced in whole words; R1 must end
        // exactly at the size.
        for (const size_t size : {size_t{4}, size_t{64}, size_t{1000}}) {
            const Bytes data = sample_data(size, static_cast<uint32_t>(size + bits));
            load(kSrc, huffman_encode(data, bits));
            // Only the first 0x2000 bytes are reset, enough for the largest output, because the
            // stream already loaded at kSrc has to stay.
            std::fill(std::begin(bus.ewram) + 0, std::begin(bus.ewram) + 0x2000, kSentinel);
            EXPECT_EQ(swi(19, kSrc, kWram), 45u);
            EXPECT_EQ(ewram(kWram, size), data) << bits << "-bit, " << size << " bytes";
            EXPECT_EQ(g_cpu.R[1], kWram + size);
            swi(19, kSrc, kVram);
            EXPECT_EQ(vram(kVram, size), data) << bits << "-bit, " << size << " bytes, video RAM";
        }
    }
}

TEST_F(BiosHle, HuffmanWithAnInvalidDataSizeDoesNothing) {
    Bytes stream = huffman_encode(sample_data(16, 3), 8);
    for (const uint8_t bits : {1, 3, 5, 7}) {
        // Only the data size in the low nibble changes; the tree and bit stream behind it stay
        // valid, so a refusal can come from nothing else.
        stream[0] = static_cast<uint8_t>(0x20 | bits);
        load(kSrc, stream);
        EXPECT_EQ(swi(19, kSrc, kWram), 45u);
        EXPECT_EQ(ewram(kWram, 16), Bytes(16, kSentinel)) << unsigned{bits};
        EXPECT_EQ(g_cpu.R[0], kSrc);
    }
}

// A tree whose walk never reaches a data byte (all-zero nodes lead on to the
// next pair forever) stops after 256 bits per expected symbol instead of
// reading on without end.
TEST_F(BiosHle, HuffmanTreeWithoutDataStopsReading) {
    // Zeros in place of the sentinel make up both the tree nodes and the endless bit stream.
    std::fill(std::begin(bus.ewram), std::end(bus.ewram), 0);
    load(kSrc, {0x28, 0x04, 0x00, 0x00});  // 8-bit data, 4 bytes
    EXPECT_EQ(swi(19, kSrc, kWram + 0x100), 45u);
    // The 6 is the 4-byte header plus a 2-byte tree. Four symbols at 256 bits each are 1024 bits,
    // or 32 words, and one further word is fetched before the walk stops: 6 + 4 * 33 = 138 bytes.
    EXPECT_EQ(g_cpu.R[0], kSrc + 6 + 4 * (4 * 8 + 1));
    EXPECT_EQ(g_cpu.R[1], kWram + 0x100) << "nothing written";
}

TEST_F(BiosHle, Diff16RoundTripsAndItsEmptyForm) {
    for (const size_t size : {size_t{2}, size_t{6}, size_t{7}, size_t{300}}) {
        const Bytes data = sample_data(size, static_cast<uint32_t>(size * 3));
        const Bytes stream = diff_encode(data, 2);
        load(kSrc, stream);
        swi(24, kSrc, kVram);
        EXPECT_EQ(vram(kVram, size), data) << size << " video RAM";
        swi(24, kSrc, kWram);
        EXPECT_EQ(ewram(kWram, size), data) << size;
        // Rounds the size up to whole halfwords: 7 gives 6 + 2 = 8, while 6 gives 4 + 2 = 6. Both
        // registers move by this amount, R0 also over the header.
        const uint32_t produced = ((static_cast<uint32_t>(size) - 1) & ~1u) + 2;
        EXPECT_EQ(g_cpu.R[0], kSrc + 4 + produced);
        EXPECT_EQ(g_cpu.R[1], kWram + produced);
    }
    load(kSrc, {0x82, 0, 0, 0});
    EXPECT_EQ(swi(24, kSrc + 1, kWram + 0x100), 45u);
    EXPECT_EQ(g_cpu.R[0], kSrc + 4) << "the header is read from R0 & ~3";
    EXPECT_EQ(g_cpu.R[1], kWram + 0x100);
}

TEST_F(BiosHle, SoundBiasAndMidiKeyToFrequency) {
    EXPECT_EQ(swi(25, 1), 45u);
    EXPECT_EQ(bus.io.load16(0x088), 0x0200);
    swi(25, 0);
    EXPECT_EQ(bus.io.load16(0x088), 0x0000);
    Bytes wave(8, 0);
    wave[4] = 0x00;
    wave[5] = 0x40;  // 16,384 at R0 + 4
    load(kSrc, wave);
    EXPECT_EQ(swi(31, kSrc, 180, 0), 45u);
    EXPECT_EQ(g_cpu.R[0], 16384u);
    swi(31, kSrc, 168, 0);
    EXPECT_EQ(g_cpu.R[0], 8192u) << "an octave lower";
    // The last argument counts 256ths of a semitone, so 128 raises the pitch by half a semitone.
    // The result is cut to a whole number, about 8432.
    swi(31, kSrc, 168, 128);
    EXPECT_EQ(g_cpu.R[0], static_cast<uint32_t>(8192.0 * std::pow(2.0, 0.5 / 12.0)));
}

TEST_F(BiosHle, OtherNumbersFallThroughToTheTranslatedBios) {
    // These lie outside the range the hook serves, on either side of 6 to 25 and around 31. The
    // counter is cleared for each, so every number must reach the vector exactly once by itself.
    for (const uint32_t number : {0u, 1u, 2u, 3u, 4u, 5u, 26u, 27u, 28u, 29u, 30u, 32u, 255u}) {
        g_bios_vector_entries = 0;
        swi(number);
        EXPECT_EQ(g_bios_vector_entries, 1u) << number;
    }
}

TEST(BiosHleMode, SetNamesAndHook) {
    gba::bios_hle_set_mode(gba::BiosHleMode::Hle);
    EXPECT_NE(g_bios_hle_hook, nullptr);
    EXPECT_EQ(gba::bios_hle_mode(), gba::BiosHleMode::Hle);
    // A value outside the enumeration is stored and read back as it is, but installs no hook, so
    // calls go to the translated BIOS.
    gba::bios_hle_set_mode(static_cast<gba::BiosHleMode>(7));
    EXPECT_EQ(g_bios_hle_hook, nullptr);
    EXPECT_EQ(static_cast<int>(gba::bios_hle_mode()), 7);
    EXPECT_STREQ(gba::bios_hle_mode_name(static_cast<gba::BiosHleMode>(7)), "unknown");
    EXPECT_STREQ(gba::bios_hle_mode_name(gba::BiosHleMode::Lle), "LLE (recompiled BIOS)");
    EXPECT_STREQ(gba::bios_hle_mode_name(gba::BiosHleMode::Hle), "HLE (with LLE fallback)");
    // Leaves the global mode as the other tests expect it, since this test has no fixture to
    // restore it.
    gba::bios_hle_set_mode(gba::BiosHleMode::Lle);
    EXPECT_EQ(g_bios_hle_hook, nullptr);
}

TEST_F(BiosHle, BootSkipLeavesThePostIntroState) {
    // Everything is dirtied first, so a zero found afterwards must have been written and a kept
    // value must have been left alone.
    for (uint32_t& r : g_cpu.R) r = 0x5A5A5A5A;
    g_cpu.r13_bank[4] = 0x1234;
    g_cpu.spsr_bank[2] = 0x99;
    bus.write32(0x03007FFC, 0xDEADBEEF);
    for (const uint32_t reg : {0x20u, 0x22u, 0x24u, 0x26u, 0x30u, 0x32u, 0x34u, 0x36u})
        bus.io.store16(reg, 0x1234);
    gba::bios_hle_boot_skip(0x08000000);
    for (int i = 0; i <= 12; ++i) EXPECT_EQ(g_cpu.R[i], 0u) << i;
    // The usual start-up stacks: 0x03007F00 for System mode, both live and in bank 0, 0x03007FA0
    // for interrupts and 0x03007FE0 for supervisor calls. CPSR 0x1F is System mode in ARM state
    // with interrupts enabled.
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[14], 0u);
    EXPECT_EQ(g_cpu.R[15], 0x08000000u);
    EXPECT_EQ(g_cpu.cpsr, 0x1Fu);
    EXPECT_EQ(g_cpu.r13_bank[0], 0x03007F00u);
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u);
    EXPECT_EQ(g_cpu.r13_bank[4], 0x1234u) << "the other banks are left";
    EXPECT_EQ(g_cpu.spsr_bank[2], 0x99u);
    // This word holds the address of the game's interrupt handler, so a stale value must not
    // survive.
    EXPECT_EQ(bus.read32(0x03007FFC), 0u);
    // The affine backgrounds unscaled, as the BIOS's register reset leaves
    // them: PA and PD 1.0; PB and PC are the game's.
    for (const uint32_t reg : {0x20u, 0x26u, 0x30u, 0x36u}) EXPECT_EQ(bus.io.load16(reg), 0x0100u) << reg;
    for (const uint32_t reg : {0x22u, 0x24u, 0x32u, 0x34u}) EXPECT_EQ(bus.io.load16(reg), 0x1234u) << reg;
}

// Without an active machine only the registers change.
TEST_F(BiosHle, BootSkipWithoutAMachineSetsTheRegisters) {
    // The fixture's machine still exists but is no longer the active one, so the check of register
    // 0x20 at the end shows that it was left alone.
    halvex::set_active_bus(nullptr);
    gba::bios_hle_boot_skip(0x08000100);
    EXPECT_EQ(g_cpu.R[15], 0x08000100u);
    EXPECT_EQ(g_cpu.cpsr, 0x1Fu);
    EXPECT_EQ(bus.io.load16(0x20), 0u);
}

}  // namespace
