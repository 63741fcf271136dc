// The live driver dump: exact texts, corruption flags, and valid JSON for any
// memory contents.

#include "machine/audio/mp2k/mp2k_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_world.h"
#include "json_check.h"

namespace audio_test {
namespace {

std::string dump(const DriverWorld& w) {
    std::string out;
    gba::mp2k_dump_live(w.view(), out);
    return out;
}

// The text of channel record k.
std::string channel_text(const std::string& json, int k) {
    // The comma after the number keeps record 1 from matching "ch":10 or "ch":11.
    const std::string key = "{\"ch\":" + std::to_string(k) + ",";
    const std::size_t b = json.find(key);
    if (b == std::string::npos) return {};
    // The first closing brace ends the record, which holds because its fields are plain values
    // with no nested object.
    return json.substr(b, json.find('}', b) - b + 1);
}

TEST(Mp2kDump, PointerOutsideWorkRamGivesTheOutOfRamObject) {
    DriverWorld w;
    put32(w.iwram, 0x7FF0, 0);
    EXPECT_EQ(
        dump(w),
        "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x00000000 out of RAM\",\"sound_info\":0}");
    // A ROM address is refused like a null one. The decimal in the reply is the same pointer:
    // 0x08001234 is 134222388.
    put32(w.iwram, 0x7FF0, 0x08001234);
    std::string out = "prefix:";
    // The dump appends, so text already in out must survive in front.
    gba::mp2k_dump_live(w.view(), out);
    EXPECT_EQ(out,
              "prefix:{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x08001234 out of RAM\","
              "\"sound_info\":134222388}");
}

TEST(Mp2kDump, HeaderAndChannelRecords) {
    DriverWorld w(13379, 0, 0x1F);
    // The reply gives this byte as reverb 5: bit 7 is left out, 0x85 - 0x80.
    put8(w.iwram, w.info_off() + 5, 0x85);
    const std::uint32_t wav = w.add_wave(std::vector<std::int8_t>(100, 1), true, 40);
    ChannelSpec good;
    good.status = 0x03;
    good.vol_r = 200;
    good.vol_l = 100;
    good.env = 77;
    good.count = 60;
    good.freq = 0x4000;
    good.wav = wav;
    w.set_channel(0, good);

    const std::string out = dump(w);
    ASSERT_TRUE(JsonCheck::valid(out)) << out;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. sound_info 50335744 is 0x03001000, and ident 1752395092 is 0x68736D54, one above the
    // "Smsh" value written below.
    EXPECT_EQ(
        out.rfind("{\"ok\":true,\"sound_info\":50335744,\"ident\":1752395092,\"live\":true,\"master_vol\":15,"
                  "\"reverb\":5,\"max_chans\":1,\"pcm_freq\":13379,\"spv\":222,\"channels\":[",
                  0),
        0u)
        << out;
    EXPECT_EQ(
        channel_text(out, 0),
        "{\"ch\":0,\"active\":true,\"status\":3,\"type\":0,\"vol_r\":200,\"vol_l\":100,\"env\":77,\"count\":"
        "60,"
        "\"freq\":16384,\"wav\":" +
            std::to_string(wav) +
            ",\"wav_region_ok\":true,\"wav_hdr_ok\":true,\"wav_size\":100,\"wav_loop\":40,\"loop\":true,"
            "\"corrupt\":false}");
    EXPECT_FALSE(channel_text(out, 11).empty()) << "all twelve records, whatever max_chans says";
    EXPECT_NE(out.find("],\"any_corrupt\":false}"), std::string::npos);

    put32(w.iwram, w.info_off(), 0x68736D53);  // "Smsh": not running
    EXPECT_NE(dump(w).find("\"live\":false"), std::string::npos);
}

TEST(Mp2kDump, CorruptOnlyForSoundingPcmChannelsWithBadWaves) {
    DriverWorld w;
    const std::uint32_t wav = w.add_wave(std::vector<std::int8_t>(64, 3), false, 0);
    const std::uint32_t empty = w.add_wave({}, false, 0);  // size 0
    // Row i fills channel i and is read back from record i. In the row with count 0x06000000,
    // adding it to a ROM address of 0x08000000 or above gives at least 0x0E000000.
    struct Case {
        std::uint8_t status, type;
        std::uint32_t wav, count;
        bool corrupt;
    } cases[] = {
        {0x80, 0x00, wav, 0, false},         {0x80, 0x00, 0x04000000, 0, true},  // I/O is no wave region
        {0x00, 0x00, 0x04000000, 0, false},                                      // not sounding
        {0x03, 0x01, 0xFFFFFFFF, 0, false},                                      // tone-generator channel
        {0x03, 0x00, empty, 0, true},                                            // header size 0
        {0x03, 0x00, wav, 0x06000000, true},  // wave + count leaves the ROM window
        {0x40, 0x08, 0x03000000, 0, true},    // IWRAM region, header all zero
    };
    int k = 0;
    for (const Case& c : cases) {
        ChannelSpec s;
        s.status = c.status;
        s.type = c.type;
        s.wav = c.wav;
        s.count = c.count;
        w.set_channel(k++, s);
    }
    const std::string out = dump(w);
    ASSERT_TRUE(JsonCheck::valid(out)) << out;
    for (int i = 0; i < k; ++i) {
        const std::string ch = channel_text(out, i);
        // Matching the closing brace as well pins the flag as the record's last field. A missing
        // record gives an empty text and fails too.
        EXPECT_NE(ch.find(cases[i].corrupt ? "\"corrupt\":true}" : "\"corrupt\":false}"), std::string::npos)
            << ch;
    }
    EXPECT_NE(out.find("\"any_corrupt\":true}"), std::string::npos);
}

TEST(Mp2kDump, HostileMemoryStillGivesValidJson) {
    DriverWorld w;
    std::fill(w.iwram.begin(), w.iwram.end(), 0xFF);
    std::fill(w.rom.begin(), w.rom.end(), 0xFF);
    for (std::uint32_t p : {0x03007FB0u, 0x03FFFFFFu, 0x0203FFF0u, 0x02FFFFFEu}) {
        // The fill above also overwrote the pointer word, so it is set on each pass. The four
        // values are work RAM addresses so near the end of a block or of its repeats that twelve
        // channel records cannot fit behind them.
        put32(w.iwram, 0x7FF0, p);
        const std::string out = dump(w);
        EXPECT_TRUE(JsonCheck::valid(out)) << out;
    }
}

// A bus that answers every read with all bits set: the widest numbers in
// every field, the longest text the dump can write.
struct SaturatedBus {
    static std::uint8_t r8(void*, std::uint32_t) { return 0xFF; }
    static std::uint16_t r16(void*, std::uint32_t) { return 0xFFFF; }
    // Only 32-bit reads are counted. The pointer word gets 0x03FFFFFF, still work RAM, so the dump
    // goes on to the channels; other words get 0x0DFFFFFF, the last address of the ROM window,
    // 234881023 in the reply.
    static std::uint32_t r32(void* ctx, std::uint32_t a) {
        ++*static_cast<int*>(ctx);
        return a == 0x03007FF0 ? 0x03FFFFFFu : 0x0DFFFFFFu;
    }
};

TEST(Mp2kDump, ReadsThroughTheGuestReaderWithoutTruncation) {
    int reads = 0;
    const gba::Mp2kGuestReader bus{&reads, SaturatedBus::r8, SaturatedBus::r16, SaturatedBus::r32};
    std::string out;
    gba::mp2k_dump_live(bus, out);
    EXPECT_TRUE(JsonCheck::valid(out)) << out;
    EXPECT_GT(reads, 12 * 5);
    EXPECT_NE(channel_text(out, 11).find("\"wav_size\":234881023,\"wav_loop\":234881023"), std::string::npos);
}

}  // namespace
}  // namespace audio_test
