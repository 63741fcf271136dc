/*
 * Sets up the sound unit's buffers and power-on state, and decides whether the MP2K shadow mixer
 * takes part in the sample path. The constructor sizes the rings before calling reset, which only
 * refills the output ring and never allocates it.
 */
#include "machine/audio/gba_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/env_catalogue.h"

namespace gba {

GbaAudio::GbaAudio() {
    ring.assign(kRingSize, 0);
    capture.assign(kCaptureSize, CapSample{});
    trace_on = debug_fifo_trace_enabled();
    reset();
}

void GbaAudio::reset() {
    // The capture ring's contents, the trace ring's storage and the shadow
    // survive a reset.
    static_cast<GbaAudioState&>(*this) = GbaAudioState{};
    std::fill(ring.begin(), ring.end(), std::int16_t{0});
    // Lives outside GbaAudioState, so the assignment above does not clear it.
    ring_dropped = 0;
}

std::uint32_t GbaAudio::cycles_until_next_sample_event() const {
    return cycles_until_next_sample();
}

std::uint32_t GbaAudio::output_rate() const {
    return kCyclesPerSecond / cycles_per_sample;
}

void GbaAudio::configure_shadow(const std::vector<Mp2kSig>& sigs, const std::uint8_t* rom,
                                std::size_t rom_size, const std::uint8_t* ewram, std::size_t ewram_size,
                                const std::uint8_t* iwram, std::size_t iwram_size, bool enable) {
    shadow_view = MemView{rom, rom_size, ewram, ewram_size, iwram, iwram_size};
    shadow.init(sigs);
    shadow_samples = 0;
    shadow_since_hook = 0;
    // One frame hook per driver frame (60 Hz); fixed here, later SOUNDBIAS
    // writes do not move it.
    const std::uint32_t rate = output_rate();
    // At 512 cycles per sample the rate is 32,768, so the hook runs every 546 samples; below 60
    // the division would give 0 and run it on every sample.
    shadow_hook_period = rate >= 60 ? rate / 60 : kDefaultHookPeriod;

    const bool usable = shadow.sig_count > 0;
    using halvex::platform::Env;
    // When set, the variable overrides `enable` both ways, but cannot arm without signatures.
    const bool wanted =
        halvex::platform::env_set(Env::kAudioShadow) ? halvex::platform::env_on(Env::kAudioShadow) : enable;
    shadow_armed = usable && wanted;
    if (shadow_armed) {
        std::fprintf(stderr,
                     "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware mix on "
                     "divergence)\n");
    }
}

}  // namespace gba
