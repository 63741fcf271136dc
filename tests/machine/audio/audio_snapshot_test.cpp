// The "AUD0" payload: exact round trip, layout, and refusal of damaged or
// hostile payloads without touching the unit.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio_fixture.h"
#include "common/snapshot.h"

namespace audio_test {
namespace {

using halvex::debug::SnapshotReader;
using halvex::debug::SnapshotWriter;

// Saves a sound unit to bytes, loads the bytes into another unit and compares the two by saving
// again. make_busy() first brings the unit into a state where the saved fields hold telling
// values, since a field left at its default could be lost unnoticed. The round-trip test then runs
// both units on in step, the layout test pins byte offsets, and the damage suite alters or cuts
// one payload per case and expects the target to stay as it was.
constexpr std::size_t kN = gba::GbaAudio::kRingSize;
// 214 bytes come before the ring, then kN samples of two bytes, then 60 bytes of ring indices and
// event state: 214 + 60 = 274.
constexpr std::size_t kPayloadSize = 274 + 2 * kN;

// Also serves as a fingerprint: equal payloads mean equal saved state. It says nothing about
// fields outside the payload, such as ch3_left, which need checks of their own.
std::vector<std::uint8_t> payload_of(const gba::GbaAudio& a) {
    SnapshotWriter w;
    a.serialize(w);
    return w.take();
}

std::uint32_t le32(const std::vector<std::uint8_t>& p, std::size_t off) {
    // Bytes promote to int, so only the top one needs the cast: a value of 0x80 or more shifted
    // left by 24 would not fit a signed 32-bit int.
    return p[off] | p[off + 1] << 8 | p[off + 2] << 16 | static_cast<std::uint32_t>(p[off + 3]) << 24;
}

class AudioSnapshot : public AudioTest {
protected:
    // Channels 1 and 2 sounding (with sweep), both FIFOs mid-word, a part
    // produced event and a ring with unread samples.
    void make_busy() {
        master_on();
        route_tone(0x3);
        audio.write_io8(0x060, 0x2A);
        audio.write_io8(0x062, 0xC5);
        audio.write_io8(0x063, 0xA3);
        audio.write_io8(0x064, 0x10);
        audio.write_io8(0x065, 0xC6);
        audio.write_io8(0x068, 0x40);
        audio.write_io8(0x069, 0x5A);
        audio.write_io8(0x06C, 0x99);
        audio.write_io8(0x06D, 0x85);
        audio.write_io8(0x082, 0x0E);
        // The mask gives 0x53. Bit 3 would empty FIFO A, while the remaining bits put B on timer 1
        // and leave A on timer 0, which the alternating overflows below depend on.
        audio.write_io8(0x083, 0x5B & ~0x08);
        for (std::uint32_t w = 0; w < 6; ++w) {
            audio.write_io32(0x0A0, 0x01020304u * (w + 1));
            audio.write_io32(0x0A4, 0x80FF7F01u ^ w);
        }
        // Timer 0 overflows 19 times and timer 1 18 times. At four bytes a word both FIFOs stop
        // inside their fifth word, A with one byte left and B with two, and one word stays queued
        // in each.
        for (int i = 0; i < 37; ++i) {
            audio.tick(333);
            audio.timer_overflow(i & 1);
        }
        audio.write_io8(0x089, 0x42);
        // From an event boundary, 37 x 333 cycles leave 33 over, and 300 more make 333. Slots are
        // now 256 cycles long, so exactly one is due when the next write catches up.
        audio.tick(1024 * 11 + 300);
        audio.write_io8(0x080, 0x66);  // catch-up: event_done > 0
        // A failed ASSERT leaves only this helper, not the test that called it, and it compiles
        // only in a function returning void.
        ASSERT_GT(audio.event_done, 0u);
        std::int16_t scratch[5];
        // Reading a few samples moves the read index off its start, so the saved ring has two
        // distinct positions and unread data between them.
        audio.drain_samples(scratch, 5);
    }
};

TEST_F(AudioSnapshot, RoundTripsExactlyAndSilencesChannels3And4) {
    make_busy();
    // Channels 3 and 4 are switched on in the source so that a payload carrying them would show up
    // as active channels in the restored unit.
    audio.write_io8(0x070, 0x80);
    audio.write_io8(0x075, 0x80);
    audio.write_io8(0x079, 0xF0);
    audio.write_io8(0x07D, 0x80);
    const std::vector<std::uint8_t> saved = payload_of(audio);
    ASSERT_EQ(saved.size(), kPayloadSize);

    gba::GbaAudio restored;
    restored.ch3_left = true;  // not in the payload: kept
    SnapshotReader r(saved);
    ASSERT_TRUE(restored.deserialize(r));
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(payload_of(restored), saved);
    EXPECT_FALSE(restored.ch3.active);
    EXPECT_FALSE(restored.ch4.active);
    EXPECT_EQ(restored.ch3.length, 256);
    EXPECT_EQ(restored.ch4.lfsr, 0x7FFF);
    EXPECT_TRUE(restored.ch3_left);
    EXPECT_EQ(restored.samples_available(), audio.samples_available());

    // With channels 3 and 4 silenced in the original too, both units go on
    // producing the same samples.
    audio.ch3 = gba::GbaAudioState::WaveChannel{};
    audio.ch4 = gba::GbaAudioState::NoiseChannel{};
    for (int i = 0; i < 300; ++i) {
        for (gba::GbaAudio* u : {&audio, &restored}) {
            u->tick(517);
            u->timer_overflow(0);
            // The refill depends on each unit's own queue level, so a FIFO count restored wrongly
            // would change when words arrive and show in the output. 517 cycles is no multiple of
            // the 256-cycle slot, so the overflows drift across the slots.
            if (u->fifo_needs_dma(0)) u->write_io32(0x0A0, 0x10203040u + static_cast<std::uint32_t>(i));
        }
    }
    std::vector<std::int16_t> a(16384), b(16384);
    const std::size_t na = audio.drain_samples(a.data(), a.size());
    ASSERT_EQ(restored.drain_samples(b.data(), b.size()), na);
    // Both vectors start zeroed and receive the same number of samples, so comparing them whole
    // also compares equal, untouched tails.
    EXPECT_EQ(a, b);
}

TEST_F(AudioSnapshot, LayoutPutsFieldsAtTheirOffsets) {
    make_busy();
    const std::vector<std::uint8_t> p = payload_of(audio);
    EXPECT_EQ(p[0], 1);  // ch1 active
    EXPECT_EQ(p[1], audio.ch1.duty);
    EXPECT_EQ(p[8] | p[9] << 8, audio.ch1.freq);
    // OR-ing the reserved bytes makes the check fail if even one of them is not zero.
    EXPECT_EQ(p[10] | p[11] | p[17] | p[18] | p[19] | p[31], 0);  // reserved
    EXPECT_EQ(p[28], audio.ch1.sweep_shift);
    EXPECT_EQ(p[36], 1);  // ch2 active
    EXPECT_EQ(p[64], 1);  // master
    EXPECT_EQ(p[71], audio.psg_ratio);
    EXPECT_EQ(le32(p, 72), audio.fifo_a.words[0]);
    // A FIFO block takes 60 bytes, A at 72 and B at 132: eight words, then the write index at 32,
    // the read index at 33, the count at 34, the word being played at 36 and its bytes left at 40.
    EXPECT_EQ(p[72 + 34], audio.fifo_a.count);
    EXPECT_EQ(p[72 + 35] | p[72 + 57] | p[72 + 58] | p[72 + 59], 0);
    EXPECT_EQ(le32(p, 132 + 36), audio.fifo_b.shift_word);
    EXPECT_EQ(p[200] | p[201] << 8, audio.soundbias);
    // The stored cycles per sample: SOUNDBIAS high byte 0x42 gives 4 samples per event, and 1024 /
    // 4 = 256.
    EXPECT_EQ(le32(p, 202), 256u);
    EXPECT_EQ(le32(p, 210), kN);
    EXPECT_EQ(le32(p, 270 + 2 * kN), audio.event_done);
}

struct Damage {
    const char* what;
    std::size_t offset;  // where to write
    std::uint64_t value;
    int width;  // bytes; 0 = cut the payload at `offset`
};

class AudioSnapshotDamage : public AudioSnapshot, public ::testing::WithParamInterface<Damage> {};

// A refused payload changes nothing, allocates nothing by its declared sizes,
// and tells the save-state loader through the reader's ok flag.
TEST_P(AudioSnapshotDamage, IsRefusedAndLeavesTheUnitUnchanged) {
    const Damage d = GetParam();
    make_busy();
    std::vector<std::uint8_t> p = payload_of(audio);
    if (d.width == 0) {
        p.resize(d.offset);
    } else {
        // Writes the low `width` bytes of the value, lowest first, to match the payload's byte
        // order.
        for (int i = 0; i < d.width; ++i) p[d.offset + i] = static_cast<std::uint8_t>(d.value >> (8 * i));
    }
    gba::GbaAudio target;
    // The target gets a state of its own, different from the damaged payload's, so a field copied
    // before the refusal would show against `before`. The loader therefore has to check the whole
    // payload before it changes the unit.
    target.write_io8(0x084, 0x80);
    target.write_io8(0x065, 0x80 | 0x03);
    target.tick(3000);
    const std::vector<std::uint8_t> before = payload_of(target);
    const std::uint64_t generated = target.samples_generated;

    SnapshotReader r(p.data(), p.size());
    EXPECT_FALSE(target.deserialize(r)) << d.what;
    EXPECT_FALSE(r.ok()) << d.what;
    EXPECT_EQ(payload_of(target), before) << d.what;
    EXPECT_EQ(target.samples_generated, generated);
    target.tick(4096);  // still runs
    // 4096 cycles are four events of two samples. Had the payload's SOUNDBIAS been taken over,
    // there would be four per event and 16 in all.
    EXPECT_EQ(target.samples_generated, generated + 8);
}

// The ring starts at 214, right after its length field. Past its end come the 8-byte write index,
// the 8-byte read index at +8 and the count of finished slots at +56.
constexpr std::size_t kRingEnd = 214 + 2 * kN;

// Many values sit just past their limit, such as count 9 for eight words or frequency 0x800 above
// 0x7FF. 512 cycles per sample is valid by itself but contradicts the saved SOUNDBIAS, which calls
// for 256, so the loader must also compare fields with each other.
INSTANTIATE_TEST_SUITE_P(
    Payloads, AudioSnapshotDamage,
    ::testing::Values(Damage{"huge ring length", 210, 0xFFFFFFFF, 4},
                      Damage{"short ring length", 210, kN - 1, 4}, Damage{"empty ring", 210, 0, 4},
                      Damage{"cycles per sample 0", 202, 0, 4}, Damage{"cycles per sample 100", 202, 100, 4},
                      Damage{"cycles per sample against SOUNDBIAS", 202, 512, 4},
                      Damage{"accumulator past the event", 206, 1025, 4},
                      Damage{"ring write index", kRingEnd, kN, 8},
                      Damage{"ring read index", kRingEnd + 8, 1ull << 40, 8},
                      Damage{"event slots done", kRingEnd + 56, 17, 4}, Damage{"FIFO A count", 72 + 34, 9, 1},
                      Damage{"FIFO A write", 72 + 32, 8, 1}, Damage{"FIFO B read", 132 + 33, 8, 1},
                      Damage{"FIFO B bytes left", 132 + 40, 5, 1}, Damage{"duty", 1, 4, 1},
                      Damage{"length", 2, 65, 1}, Damage{"volume", 7, 16, 1},
                      Damage{"frequency", 8, 0x800, 2}, Damage{"frequency timer", 12, 0xFFFFFFFF, 4},
                      Damage{"duty position", 16, 8, 1}, Damage{"envelope timer", 20, 0x10000000, 4},
                      Damage{"sweep shift", 28, 8, 1}, Damage{"channel 2 envelope step", 36 + 6, 8, 1},
                      Damage{"tone volume", 65, 8, 1}, Damage{"tone ratio", 71, 4, 1},
                      Damage{"cut after byte 100", 100, 0, 0}, Damage{"cut in the ring", 5000, 0, 0},
                      Damage{"cut before the last byte", kPayloadSize - 1, 0, 0}, Damage{"empty", 0, 0, 0}));

}  // namespace
}  // namespace audio_test
