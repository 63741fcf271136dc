#pragma once
// One sounding MP2K voice and the reference of what the driver streams for it
// ("the canon"): the driver mixes at 16,384 Hz, one wave sample per driver
// sample, at the channel's volume, and sends each mixed sample as a signed
// byte, right side on FIFO A and left side on FIFO B. Faults make the canon
// deliberately unlike the shadow's model.

#include <algorithm>
#include <cmath>
#include <vector>

#include "driver_world.h"
#include "machine/audio/mp2k/mp2k_detect.h"

namespace audio_test {

enum class CanonFault { kNone, kPitchDoubled, kQuiet };

class ShadowWorld {
public:
    static constexpr std::uint32_t kPcmFreq = 16384;  // 4 output samples per driver sample
    static constexpr std::uint8_t kPanR = 255;
    static constexpr std::uint8_t kPanL = 160;

    DriverWorld world{kPcmFreq, 1, 15};
    std::vector<std::int8_t> wave = contoured_wave(0x1234);
    std::uint32_t wav = 0;
    CanonFault fault = CanonFault::kNone;
    std::uint64_t delay = 0;  // driver samples between the channel state and the FIFO

    ShadowWorld() {
        wav = world.add_wave(wave, true, 0);
        ChannelSpec c;
        c.status = 0x80;  // start; attack 255 jumps to full level
        c.vol_r = kPanR;
        c.vol_l = kPanL;
        c.freq = 16384;  // a quarter wave sample per output sample
        c.wav = wav;
        world.set_channel(0, c);
    }

    std::vector<gba::Mp2kSig> sigs() const { return {gba::Mp2kSig{0x100, 0x03001235}}; }

    // The driver has processed the note-on: the channel sustains at 255.
    void note_started() { world.set_status(0, 0x01); }

    // The byte the driver streams for driver sample n.
    std::int8_t canon(std::uint64_t n, bool right) const {
        if (n < delay) return 0;
        std::uint64_t k = n - delay;
        if (fault == CanonFault::kPitchDoubled) k *= 2;
        float v = driver_volume(15, 255, right ? kPanR : kPanL) * wave[k % wave.size()];
        if (fault == CanonFault::kQuiet) v /= 8.0f;
        return static_cast<std::int8_t>(std::clamp<long>(std::lround(v), -128, 127));
    }
};

}  // namespace audio_test
