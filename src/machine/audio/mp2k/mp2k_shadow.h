#pragma once
// Shadow mixer for the MP2K sound driver: re-renders the driver's sampled
// voices at the sound unit's output rate (linear interpolation, volume ramps)
// straight from its live channel records and the instrument data in guest
// memory. Alongside, it models what the driver itself streams (samples held
// at the driver's rate, one volume per frame) and lets the verifier compare
// that model with the real FIFO samples; the sound unit uses the shadow's
// output only while the verifier trusts it.
//
// Time constants assume 65,536 output samples per second.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/audio/mp2k/mem_view.h"
#include "machine/audio/mp2k/mp2k_detect.h"
#include "machine/audio/mp2k/shadow_verifier.h"

namespace gba {

class Mp2kShadow {
public:
    static constexpr int kVoices = 12;
    static constexpr std::size_t kDelayLength = 17552;  // 16 driver frames of 1,097 samples
    static constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;

    struct Stereo {
        float right = 0.0f;
        float left = 0.0f;
    };

    struct Voice {
        bool active = false;
        std::uint32_t data = 0;  // guest address of the sample data
        std::uint32_t size = 0;  // samples
        std::uint32_t loop_start = 0;
        bool loop = false;
        bool compressed = false;  // DPCM blocks of 64 samples in 33 bytes
        double position = 0.0;
        double step = 0.0;               // wave samples per output sample
        Stereo vol_start;                // volumes at the frame start
        Stereo vol_end;                  // volumes at the frame end
        std::uint32_t block = kNoBlock;  // DPCM block held in `decoded`
        std::int8_t decoded[64] = {};
        float held = 0.0f;  // sample held at the driver's rate (model)
        double hold = 0.0;  // output samples until `held` is refreshed
    };

    std::uint32_t sound_main[4] = {};
    std::uint8_t sig_count = 0;
    bool enabled = true;
    bool live = false;
    std::uint64_t hooks = 0;
    std::uint64_t hook_failures = 0;
    std::uint64_t unsupported = 0;
    Voice voices[kVoices];
    std::uint32_t fade_pos = 0;
    std::uint32_t fade_len = 1097;
    std::uint64_t last_hook_sample = 0;
    std::uint8_t reverb = 0;
    std::uint8_t dma_period = 7;
    std::vector<Stereo> delay_line;
    std::uint64_t delay_write = 0;
    ShadowVerifier verifier;
    bool note_offset_mode = false;
    std::uint32_t mismatch_count = 0;
    double pcm_step = 65536.0 / 13379.0;

    Mp2kShadow();

    void init(const std::vector<Mp2kSig>& sigs);
    // Once per driver frame: restarts the volume ramp and loads voices,
    // volumes and steps from the live SoundInfo.
    void frame_hook(const MemView& view, std::uint64_t samples, std::uint32_t sound_main_addr);
    bool note_on(Voice& v, const MemView& view, std::uint8_t type, std::uint32_t count, std::uint32_t wav);
    // Sample `index` of the voice's wave in -128..127; 0 when unreadable.
    float fetch(Voice& v, const MemView& view, std::uint32_t index);
    // One interpolated sample scaled to about +-1; advances the position.
    float sample_voice(Voice& v, const MemView& view);
    // One output sample. `message` receives a pending degrade reason, else is
    // left empty.
    void render(const MemView& view, std::int8_t fifo_a, std::int8_t fifo_b, float& left, float& right,
                std::string& message);

private:
    void load_voice(Voice& v, const MemView& view, const std::uint8_t* rec, std::uint32_t master,
                    std::uint32_t pcm_freq);
};

}  // namespace gba
