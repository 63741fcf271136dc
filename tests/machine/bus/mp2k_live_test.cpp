// The live MP2K dump over the machine's bus: guest pointers are followed only
// through the bus, so any memory contents give valid JSON.

#include <string>

#include "audio/json_check.h"
#include "bus/bus_fixture.h"
#include "machine/audio/mp2k/mp2k_dump.h"

namespace bus_test {
namespace {

using audio_test::JsonCheck;

constexpr u32 kInfo = 0x03001000;

class Mp2kLiveTest : public BusFixture {
protected:
    std::string dump() {
        std::string out;
        gba::mp2k_dump_live(*bus, out);
        return out;
    }
    void channel(int ch, u8 status, u8 type, u32 count, u32 wave, u32 info = kInfo) {
        const u32 rec = info + 80 + 64 * static_cast<u32>(ch);
        bus->write8(rec + 0, status);
        bus->write8(rec + 1, type);
        bus->write32(rec + 24, count);
        bus->write32(rec + 36, wave);
    }
};

TEST_F(Mp2kLiveTest, PointerOutsideRamGivesTheShortObject) {
    EXPECT_EQ(
        dump(),
        "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x00000000 out of RAM\",\"sound_info\":0}");
    bus->write32(0x03007FF0, 0x08000000);
    EXPECT_EQ(dump(),
              "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x08000000 out of "
              "RAM\",\"sound_info\":134217728}");
}

TEST_F(Mp2kLiveTest, LiveDriverMatchesTheImageView) {
    attach_rom(0x10000);
    bus->write32(0x03007FF0, kInfo);
    bus->write32(kInfo, 0x68736D54);  // "Tmsh"
    bus->write8(kInfo + 5, 0xFF);
    bus->write8(kInfo + 6, 0);
    bus->write8(kInfo + 7, 0x1F);
    bus->write32(kInfo + 20, 13379);
    bus->write32(0x02000100 + 12, 0x800);  // a wave header: 0x800 samples
    channel(0, 0x80, 0, 16, 0x02000100);
    channel(1, 0x80, 0, 16, 0x04000000);  // not a wave region: corrupt
    channel(2, 0x80, 1, 16, 0xFFFFFFFF);  // a tone channel is never corrupt
    const std::string live = dump();
    EXPECT_TRUE(JsonCheck::valid(live)) << live;
    EXPECT_NE(live.find("\"live\":true,\"master_vol\":15,\"reverb\":127,\"max_chans\":1,\"pcm_freq\":13379"),
              std::string::npos)
        << live;
    EXPECT_NE(live.find("\"wav_hdr_ok\":true,\"wav_size\":2048"), std::string::npos) << live;
    EXPECT_NE(live.find("\"any_corrupt\":true"), std::string::npos) << live;

    gba::MemView view{rom.data(), rom.size(), bus->ewram, gba::kEwramBytes, bus->iwram, gba::kIwramBytes};
    std::string from_view;
    gba::mp2k_dump_live(view, from_view);
    EXPECT_EQ(live, from_view);
}

// Pointers at the ends of the arrays, unaligned, into I/O, past the ROM
// image and through the top of the address space: every read stays inside
// the machine's arrays (ASan watches) and the text stays valid JSON.
TEST_F(Mp2kLiveTest, HostilePointersGiveValidJson) {
    attach_rom(0x1000);
    const u32 infos[] = {0x0203FFFF, 0x03007FFE, 0x03FFFFF0, 0x02FFFFFD, kInfo};
    const u32 waves[] = {0x0203FFFE, 0x03007FFF, 0x0DFFFFFF, 0x08000FFE, 0xFFFFFFFD, 0x02FFFFF1,
                         0x0D000000, 0x0E000000, 0x00000000, 0x07FFFFFF, 0x03FFFFFF, 0x09FFFFF3};
    for (u32 info : infos) {
        bus->write32(0x03007FF0, info);
        // Records that would run out of work RAM are left as the memory
        // beyond holds them (I/O registers, the other work RAM).
        if ((info + 80 + 64 * 12) >> 24 == info >> 24) {
            for (int ch = 0; ch < 12; ++ch)
                channel(ch, 0xFF, static_cast<u8>(ch & 8), 0xFFFFFFF0u + static_cast<u32>(ch), waves[ch],
                        info);
            bus->write32(info, 0x68736D54);
        }
        const std::string out = dump();
        EXPECT_TRUE(JsonCheck::valid(out)) << std::hex << info << ": " << out;
        EXPECT_EQ(out.rfind("{\"ok\":true,", 0), 0u) << out;
    }
}

}  // namespace
}  // namespace bus_test
