#pragma once
// A synthetic MP2K driver world in fake guest memory: a SoundInfo in IWRAM
// reached through 0x03007FF0, channel records, and instrument waves (PCM or
// DPCM) in ROM or EWRAM. Used by the shadow-mixer, dump and bench code.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/audio/mp2k/mem_view.h"

namespace audio_test {

inline void put8(std::vector<std::uint8_t>& m, std::size_t off, std::uint8_t v) {
    m.at(off) = v;
}
inline void put16(std::vector<std::uint8_t>& m, std::size_t off, std::uint16_t v) {
    m.at(off) = static_cast<std::uint8_t>(v);
    m.at(off + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::vector<std::uint8_t>& m, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m.at(off + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// The driver's volume: ((master x envelope) >> 4) x pan >> 8, over 256.
inline float driver_volume(std::uint32_t master_vol, std::uint32_t env, std::uint32_t pan) {
    const std::uint32_t m = (master_vol & 0xF) + 1;
    return static_cast<float>((((m * env) >> 4) * pan) >> 8) / 256.0f;
}

struct ChannelSpec {
    std::uint8_t status = 0x80;  // start
    std::uint8_t type = 0;       // PCM
    std::uint8_t vol_r = 255, vol_l = 255;
    std::uint8_t attack = 255, decay = 255, sustain = 255, release = 0;
    std::uint8_t env = 255;
    std::uint8_t echo_vol = 0, echo_len = 0;
    std::uint32_t count = 0;
    std::uint32_t freq = 0;  // x 2^-16 = wave samples per output sample
    std::uint32_t wav = 0;
};

class DriverWorld {
public:
    static constexpr std::uint32_t kSoundInfo = 0x03001000;
    static constexpr std::uint32_t kRomBase = 0x08000000;
    static constexpr std::uint32_t kTmsh = 0x68736D54;

    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(1 << 20);
    std::vector<std::uint8_t> ewram = std::vector<std::uint8_t>(256 * 1024);
    std::vector<std::uint8_t> iwram = std::vector<std::uint8_t>(32 * 1024);
    std::size_t rom_used = 0x100;

    explicit DriverWorld(std::uint32_t pcm_freq = 16384, std::uint8_t channels = 12,
                         std::uint8_t master_vol = 15) {
        put32(iwram, 0x7FF0, kSoundInfo);
        const std::size_t si = kSoundInfo & 0x7FFF;
        put32(iwram, si + 0, kTmsh);
        put8(iwram, si + 5, 0);  // reverb
        put8(iwram, si + 6, channels);
        put8(iwram, si + 7, master_vol);
        put8(iwram, si + 11, 1);  // frames per PCM buffer
        put32(iwram, si + 16, pcm_freq / 60);
        put32(iwram, si + 20, pcm_freq);
    }

    gba::MemView view() const {
        return gba::MemView{rom.data(), rom.size(), ewram.data(), ewram.size(), iwram.data(), iwram.size()};
    }

    std::size_t info_off() const { return kSoundInfo & 0x7FFF; }
    std::size_t channel_off(int k) const { return info_off() + 80 + 64 * static_cast<std::size_t>(k); }

    // Stores a wave (header + data) in ROM; returns its guest address.
    std::uint32_t add_wave(const std::vector<std::int8_t>& samples, bool loop, std::uint32_t loop_start) {
        return add_wave_bytes(std::vector<std::uint8_t>(samples.begin(), samples.end()),
                              static_cast<std::uint32_t>(samples.size()), loop, loop_start);
    }
    std::uint32_t add_wave_bytes(const std::vector<std::uint8_t>& data, std::uint32_t size, bool loop,
                                 std::uint32_t loop_start) {
        rom_used = (rom_used + 3) & ~std::size_t{3};
        const std::size_t off = rom_used;
        put16(rom, off + 2, loop ? 0x4000 : 0);
        put32(rom, off + 8, loop_start);
        put32(rom, off + 12, size);
        if (!data.empty()) std::memcpy(rom.data() + off + 16, data.data(), data.size());
        rom_used = off + 16 + data.size();
        return kRomBase + static_cast<std::uint32_t>(off);
    }

    void set_channel(int k, const ChannelSpec& c) {
        const std::size_t o = channel_off(k);
        put8(iwram, o + 0, c.status);
        put8(iwram, o + 1, c.type);
        put8(iwram, o + 2, c.vol_r);
        put8(iwram, o + 3, c.vol_l);
        put8(iwram, o + 4, c.attack);
        put8(iwram, o + 5, c.decay);
        put8(iwram, o + 6, c.sustain);
        put8(iwram, o + 7, c.release);
        put8(iwram, o + 9, c.env);
        put8(iwram, o + 12, c.echo_vol);
        put8(iwram, o + 13, c.echo_len);
        put32(iwram, o + 24, c.count);
        put32(iwram, o + 32, c.freq);
        put32(iwram, o + 36, c.wav);
    }
    void set_status(int k, std::uint8_t status) { put8(iwram, channel_off(k), status); }
};

// A looping 16,384-sample instrument whose loudness changes every 256 samples
// by a fixed pseudo-random pattern, so the shape of its envelope identifies
// where in the wave (and at what pitch) it is being played.
inline std::vector<std::int8_t> contoured_wave(std::uint32_t seed) {
    std::vector<std::int8_t> w(16384);
    std::uint32_t x = seed;
    float amp = 0.5f;
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (i % 256 == 0) {
            x = x * 1664525u + 1013904223u;
            amp = 0.1f + 0.9f * static_cast<float>(x >> 8) / static_cast<float>(1u << 24);
        }
        const float carrier = std::sin(6.2831853f * static_cast<float>(i) / 16.0f);
        w[i] = static_cast<std::int8_t>(std::lround(carrier * amp * 110.0f));
    }
    return w;
}

}  // namespace audio_test
