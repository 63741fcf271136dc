#pragma once
// Layout of the MP2K sound driver's data as the detector, the live dump and
// the shadow mixer read it: the SoundInfo reached through 0x03007FF0, its
// twelve channel records and the wave headers. Offsets are from the start of
// each record; values are little-endian.

#include <cstdint>

namespace gba::mp2k {

constexpr std::uint32_t kSoundInfoPtrAddr = 0x03007FF0;
constexpr std::uint32_t kIdentSmsh = 0x68736D53;  // "Smsh": the ident as SoundMain's literal pool holds it
constexpr std::uint32_t kIdentTmsh = 0x68736D54;  // "Tmsh": a SoundInfo of a running driver

// SoundInfo.
constexpr std::uint32_t kInfoIdent = 0;
constexpr std::uint32_t kInfoReverb = 5;  // low 7 bits
constexpr std::uint32_t kInfoMaxChannels = 6;
constexpr std::uint32_t kInfoMasterVolume = 7;  // low 4 bits
constexpr std::uint32_t kInfoDmaPeriod = 11;    // frames per PCM buffer
constexpr std::uint32_t kInfoPcmPerFrame = 16;
constexpr std::uint32_t kInfoPcmFreq = 20;
constexpr std::uint32_t kInfoChannels = 80;  // first channel record
constexpr std::uint32_t kChannelStride = 64;
constexpr int kChannelCount = 12;

// Channel record.
constexpr std::uint32_t kChStatus = 0;
constexpr std::uint32_t kChType = 1;
constexpr std::uint32_t kChVolRight = 2;
constexpr std::uint32_t kChVolLeft = 3;
constexpr std::uint32_t kChAttack = 4;
constexpr std::uint32_t kChDecay = 5;
constexpr std::uint32_t kChSustain = 6;
constexpr std::uint32_t kChRelease = 7;
constexpr std::uint32_t kChEnvelope = 9;
constexpr std::uint32_t kChEchoVolume = 12;
constexpr std::uint32_t kChEchoLength = 13;
constexpr std::uint32_t kChCount = 24;
constexpr std::uint32_t kChFreq = 32;
constexpr std::uint32_t kChWave = 36;

// Wave header; the samples follow it.
constexpr std::uint32_t kWaveStatus = 2;  // loops when >= 0x4000
constexpr std::uint32_t kWaveLoopStart = 8;
constexpr std::uint32_t kWaveSize = 12;
constexpr std::uint32_t kWaveHeaderBytes = 16;
constexpr std::uint32_t kMaxWaveSize = 0x1000000;

inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline bool is_work_ram(std::uint32_t addr) {
    return (addr >> 24) == 2 || (addr >> 24) == 3;
}

// Where waves may live: EWRAM, IWRAM or the ROM window.
inline bool is_wave_region(std::uint32_t addr) {
    return is_work_ram(addr) || ((addr >> 24) >= 8 && (addr >> 24) <= 13);
}

}  // namespace gba::mp2k
