// The "BUS0" payload: exact round trip, the short form without the clock and
// mapper records, and refusal of a cut payload.

#include <vector>

#include "bus/bus_fixture.h"
#include "common/snapshot.h"
#include "platform/host_clock.h"

namespace bus_test {
namespace {

using halvex::debug::SnapshotReader;
using halvex::debug::SnapshotWriter;

// The tests compare whole machines through these bytes, so a difference in any field of the
// payload shows up without naming the field.
std::vector<u8> payload_of(const gba::GbaBus& bus) {
    SnapshotWriter w;
    bus.serialize(w);
    return w.take();
}

// A host clock that stands still, so the clock's record is reproducible.
class StillClock final : public halvex::platform::HostClock {
public:
    halvex::platform::LocalDateTime local_now() const override { return {2024, 5, 17, 5, 12, 30, 0}; }
    std::int64_t monotonic_ns() const override { return 1'000'000'000; }
};
// Buses keep a plain pointer to this clock, so it has to outlive them all; at namespace scope it
// does.
const StillClock s_still;

// A machine state in every field the payload holds; the mapper is switched on
// for a 64 MiB image so that its windows are kept.
void fill(gba::GbaBus& bus, u8 seed) {
    // Set first, so that no later step here can take its time from the real clock.
    bus.rtc.host_clock = &s_still;
    // Each memory has its own multiplier, so swapped areas would be noticed, and the seed makes
    // two machines differ in every byte: EWRAM byte 5 is 16 for seed 1 and 17 for seed 2.
    for (u32 i = 0; i < gba::kEwramBytes; ++i) bus.ewram[i] = static_cast<u8>(i * 3 + seed);
    for (u32 i = 0; i < gba::kIwramBytes; ++i) bus.iwram[i] = static_cast<u8>(i * 5 + seed);
    for (u32 i = 0; i < gba::kPalBytes; ++i) bus.pal[i] = static_cast<u8>(i * 7 + seed);
    for (u32 i = 0; i < gba::kVramBytes; ++i) bus.vram[i] = static_cast<u8>(i * 11 + seed);
    for (u32 i = 0; i < gba::kOamBytes; ++i) bus.oam[i] = static_cast<u8>(i * 13 + seed);
    bus.last_bios_word = 0xE129F000u + seed;
    bus.pc_in_bios = false;
    bus.unmapped = 1000 + seed;
    bus.rtc.active = true;
    bus.rtc.seed_boot_time();
    bus.rtc.control = 0x40;
    bus.rtc.offset = 86400 * seed;
    bus.matrix.rom_size = 64u << 20;
    bus.matrix.active = true;
    bus.matrix.mappings[3] = 0x1200u + seed;
}

TEST_F(BusFixture, PayloadRoundTripsExactly) {
    fill(*bus, 1);
    const std::vector<u8> bytes = payload_of(*bus);
    ASSERT_EQ(bytes.size(), gba::GbaBus::kSnapshotCoreBytes + gba::GbaRtc::kRecordSize + 97);
    // The memories take 0x60800 bytes, the last BIOS word 4, the flag at 0x60804 one, and the
    // unmapped count the final 8.
    ASSERT_EQ(gba::GbaBus::kSnapshotCoreBytes, 0x6080Du);
    EXPECT_EQ(bytes[0x60804], 0);  // pc_in_bios

    auto other = std::make_unique<gba::GbaBus>();
    other->rtc.host_clock = &s_still;
    // The image size is set by hand before loading; the active flag and the window checked below
    // are not, so they must come from the payload.
    other->matrix.rom_size = 64u << 20;
    SnapshotReader r(bytes);
    ASSERT_TRUE(other->deserialize(r));
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(payload_of(*other), bytes);
    EXPECT_EQ(other->unmapped, 1001u);
    EXPECT_EQ(other->rtc.now().day, bus->rtc.now().day);
    EXPECT_TRUE(other->matrix.active);
    EXPECT_EQ(other->matrix.mappings[3], 0x1201u);
}

// A payload that ends exactly after the core is valid. The core values then come from seed 1,
// while the clock offset and the mapper window keep those of seed 2.
TEST_F(BusFixture, PayloadWithoutRecordsKeepsClockAndMapper) {
    fill(*bus, 1);
    std::vector<u8> bytes = payload_of(*bus);
    bytes.resize(gba::GbaBus::kSnapshotCoreBytes);
    auto other = std::make_unique<gba::GbaBus>();
    fill(*other, 2);
    SnapshotReader r(bytes);
    ASSERT_TRUE(other->deserialize(r));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(other->ewram[5], bus->ewram[5]);
    EXPECT_EQ(other->unmapped, 1001u);
    EXPECT_EQ(other->rtc.offset, 86400 * 2);  // kept
    EXPECT_EQ(other->matrix.mappings[3], 0x1202u);
}

TEST_F(BusFixture, CutPayloadIsRefusedAndChangesNothing) {
    fill(*bus, 1);
    const std::vector<u8> full = payload_of(*bus);
    auto other = std::make_unique<gba::GbaBus>();
    fill(*other, 2);
    const std::vector<u8> before = payload_of(*other);
    const std::size_t core = gba::GbaBus::kSnapshotCoreBytes;
    // The cuts fall inside the core and inside the records behind it. The core size itself is left
    // out because that length is the accepted short form.
    for (std::size_t cut : {std::size_t{0}, std::size_t{100}, core - 1, core + 1, core + 41,
                            core + gba::GbaRtc::kRecordSize + 1, full.size() - 1}) {
        const std::vector<u8> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        SnapshotReader r(bytes);
        EXPECT_FALSE(other->deserialize(r)) << cut;
        EXPECT_FALSE(r.ok()) << cut;
        // The same bus goes through all the cuts, and its seed differs from the payload's, so even
        // a partly applied load would show here.
        EXPECT_EQ(payload_of(*other), before) << cut;
    }
}

}  // namespace
}  // namespace bus_test
