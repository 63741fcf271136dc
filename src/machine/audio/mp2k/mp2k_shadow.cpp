/*
 * Recomputes the driver's mix at 65,536 Hz from guest memory. The calls run in order: init takes
 * the detected signatures, frame_hook reads the SoundInfo and turns channel records into voices
 * through load_voice and note_on, and render then produces one stereo sample per call from those
 * voices. Render also models the driver's own coarser output, which feeds the reverb delay line
 * and is judged against the FIFO samples by the verifier.
 */
#include "machine/audio/mp2k/mp2k_shadow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "machine/audio/mp2k/mp2k_format.h"

namespace gba {
namespace {

using namespace mp2k;

constexpr std::uint32_t kIwramPtrOffset = kSoundInfoPtrAddr & 0x7FFF;
constexpr std::uint32_t kSoundInfoBytes = kInfoChannels;
constexpr std::uint32_t kChannelBytes = kChWave + 4;
constexpr std::uint32_t kFrameSamples = 1097;  // output samples per driver frame at 65,536 Hz
constexpr float kModelMax = 127.0f / 128.0f;

// Channel status bits.
constexpr std::uint8_t kStart = 0x80;
constexpr std::uint8_t kStop = 0x40;
constexpr std::uint8_t kEcho = 0x04;
constexpr std::uint8_t kPhaseMask = 0x03;
constexpr std::uint8_t kSounding = 0xC7;
// Channel type bits.
constexpr std::uint8_t kToneGenerator = 0x07;
constexpr std::uint8_t kFixedFreq = 0x08;
constexpr std::uint8_t kReverse = 0x10;
constexpr std::uint8_t kCompressed = 0x20;

// DPCM: 4-bit codes index squared steps.
constexpr std::int8_t kDpcmLut[16] = {0, 1, 4, 9, 16, 25, 36, 49, -64, -49, -36, -25, -16, -9, -4, -1};

// The driver's volume for envelope level e and pan p, with master m in 1..16.
float driver_volume(std::uint32_t m, std::uint32_t e, std::uint32_t p) {
    // The shifts drop fractions before the result becomes a float, so the order of operations
    // matters: m = 8, e = 100, p = 128 gives 800 >> 4 = 50, then 6400 >> 8 = 25, then 25/256.
    return static_cast<float>((((m * e) >> 4) * p) >> 8) / 256.0f;
}

// Decodes DPCM block j into the voice's cache; false when unreadable.
bool decode_block(Mp2kShadow::Voice& v, const MemView& view, std::uint32_t j) {
    // A block packs 64 samples into 33 bytes, one start value and 32 bytes of nibbles, so block 2
    // begins 66 bytes into the data.
    const std::uint8_t* p = view.slice(v.data + 33 * j, 33);
    if (p == nullptr) return false;
    // Byte 0 is the first sample; each later sample adds a step coded in a
    // nibble: odd samples use the low nibble, even ones the high nibble of
    // byte (i >> 1) + 1 (so byte 1's high nibble is never used).
    std::uint8_t acc = p[0];
    v.decoded[0] = static_cast<std::int8_t>(acc);
    for (int i = 1; i < 64; ++i) {
        const std::uint8_t byte = p[(i >> 1) + 1];
        const int code = (i & 1) ? (byte & 0xF) : (byte >> 4);
        acc = static_cast<std::uint8_t>(acc + kDpcmLut[code]);
        v.decoded[i] = static_cast<std::int8_t>(acc);
    }
    v.block = j;
    return true;
}

inline float fetch_sample(Mp2kShadow::Voice& v, const MemView& view, std::uint32_t index) {
    if (!v.compressed) {
        std::uint8_t b = 0;
        return view.u8(v.data + index, b) ? static_cast<float>(static_cast<std::int8_t>(b)) : 0.0f;
    }
    const std::uint32_t j = index / 64;
    if (j != v.block && !decode_block(v, view, j)) return 0.0f;
    return v.decoded[index % 64];
}

// One interpolated sample of the voice, about +-1; advances the position.
// Shared by sample_voice and render, inlined into render's voice loop.
inline float next_voice_sample(Mp2kShadow::Voice& v, const MemView& view) {
    // The wrap happens on the call after the end is passed. A loop_start equal to size counts as
    // no loop, which also keeps the fmod divisor above zero. With size 1000, loop start 200 and
    // position 1003.5, the new position is 200 + fmod(803.5, 800) = 203.5.
    if (v.position >= v.size) {
        if (!v.loop || v.loop_start >= v.size) return 0.0f;
        v.position =
            v.loop_start + std::fmod(v.position - v.loop_start, static_cast<double>(v.size - v.loop_start));
    }
    const auto i = static_cast<std::uint32_t>(v.position);
    const float f = static_cast<float>(v.position - i);
    std::uint32_t next = i + 1;
    // The last sample blends into the loop start, or into itself when there is no loop, so nothing
    // past the wave is read.
    if (next >= v.size) next = (v.loop && v.loop_start < v.size) ? v.loop_start : i;
    float s0, s1;
    // Plain PCM whose whole wave is readable: one translation for both reads.
    const std::uint8_t* pcm = v.compressed ? nullptr : view.slice(v.data, v.size);
    if (pcm != nullptr) {
        s0 = static_cast<std::int8_t>(pcm[i]);
        s1 = static_cast<std::int8_t>(pcm[next]);
    } else {
        s0 = fetch_sample(v, view, i);
        s1 = fetch_sample(v, view, next);
    }
    v.position += v.step;
    return (s0 + (s1 - s0) * f) / 128.0f;
}

}  // namespace

Mp2kShadow::Mp2kShadow() {
    delay_line.assign(kDelayLength, Stereo{});
}

void Mp2kShadow::init(const std::vector<Mp2kSig>& sigs) {
    sig_count = 0;
    for (const Mp2kSig& s : sigs) {
        if (sig_count == 4) break;
        const std::uint32_t a = s.sound_main_ram;
        sound_main[sig_count++] = (a & 1) ? a : (a & ~3u);
    }
    enabled = true;
}

void Mp2kShadow::frame_hook(const MemView& view, std::uint64_t samples, std::uint32_t sound_main_addr) {
    if (!enabled || sig_count == 0) return;
    ++hooks;
    // The SoundInfo is always found through 0x03007FF0, so several detected
    // drivers collapse to the one the sound unit names.
    if (sig_count != 1) {
        sound_main[0] = sound_main_addr;
        sig_count = 1;
    }
    // A hook less than 64 samples after the last fade began lets that fade run on. Otherwise the
    // new fade lasts as long as the gap just measured, within 256 to 8192, so hooks 1097 samples
    // apart give back-to-back ramps.
    if (samples - last_hook_sample >= 64) {
        fade_len =
            static_cast<std::uint32_t>(std::clamp<std::uint64_t>(samples - last_hook_sample, 256, 8192));
        last_hook_sample = samples;
        fade_pos = 0;
    }

    if (view.iwram == nullptr || view.iwram_size < kIwramPtrOffset + 4) {
        ++hook_failures;
        return;
    }
    const std::uint32_t si = le32(view.iwram + kIwramPtrOffset);
    const std::uint8_t* ident = is_work_ram(si) ? view.slice(si, 4) : nullptr;
    const std::uint8_t* info = view.slice(si, kSoundInfoBytes);
    if (ident == nullptr || le32(ident) != kIdentTmsh || info == nullptr) {
        ++hook_failures;
        return;
    }
    reverb = info[kInfoReverb] & 0x7F;
    const std::uint32_t pcm_per_frame = le32(info + kInfoPcmPerFrame);
    const std::uint32_t pcm_freq = le32(info + kInfoPcmFreq);
    if (pcm_per_frame == 0 || pcm_freq == 0) {
        ++hook_failures;
        return;
    }
    // Output samples per driver PCM sample: at 13,379 Hz one driver sample lasts about 4.9 of
    // them.
    pcm_step = 65536.0 / pcm_freq;
    live = true;
    dma_period = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(info[kInfoDmaPeriod], 1, 16));
    const std::uint32_t master = (info[kInfoMasterVolume] & 0xFu) + 1;
    const int count = std::clamp<int>(info[kInfoMaxChannels], 1, kVoices);

    for (int k = 0; k < count; ++k) {
        const std::uint32_t rec = si + kSoundInfoBytes + kChannelStride * static_cast<std::uint32_t>(k);
        load_voice(voices[k], view, view.slice(rec, kChannelBytes), master, pcm_freq);
    }
    // Voices above the count would otherwise keep playing what an earlier hook loaded.
    for (int k = count; k < kVoices; ++k) voices[k].active = false;
}

void Mp2kShadow::load_voice(Voice& v, const MemView& view, const std::uint8_t* rec, std::uint32_t master,
                            std::uint32_t pcm_freq) {
    if (rec == nullptr || (rec[kChStatus] & kSounding) == 0 || (rec[kChType] & kToneGenerator) != 0) {
        v.active = false;  // tone-generator channels play on the hardware channels
        return;
    }
    const std::uint8_t status = rec[kChStatus];
    const std::uint8_t type = rec[kChType];
    if (type & kReverse) {
        v.active = false;
        ++unsupported;
        return;
    }
    const std::uint32_t attack = rec[kChAttack], decay = rec[kChDecay], sustain = rec[kChSustain];
    const std::uint32_t release = rec[kChRelease];
    const std::uint32_t env = rec[kChEnvelope], echo_vol = rec[kChEchoVolume], echo_len = rec[kChEchoLength];

    // Envelope levels at the start (e0) and end (e1) of this frame, as the
    // driver's envelope step will move them.
    std::uint32_t e0 = 0, e1 = 0;
    bool on = true;
    // Only a start loads the wave and position; the other branches carry on with what note_on
    // stored earlier. Start and stop together mean silence.
    if (status & kStart) {
        if ((status & kStop) != 0) {
            on = false;
        } else if (!note_on(v, view, type, le32(rec + kChCount), le32(rec + kChWave))) {
            ++unsupported;
            on = false;
        } else if (attack == 255) {
            e0 = 255;
            e1 = std::max((255 * decay) >> 8, sustain);
        } else {
            e0 = attack;
            e1 = std::min(2 * attack, 255u);
        }
    } else if (status & kEcho) {
        on = echo_len > 1;
        e0 = e1 = env;
    } else if (status & kStop) {
        // Release scales the level by release/256 per frame down to the echo volume: env 200 and
        // release 128 give e0 = 100 and e1 = 50, or 60 when echo_vol is 60. Once there, the level
        // holds, or the voice ends if echo_vol is 0.
        const std::uint32_t x = (env * release) >> 8;
        if (echo_vol < x) {
            e0 = x;
            e1 = std::max((x * release) >> 8, echo_vol);
        } else {
            on = echo_vol != 0;
            e0 = e1 = echo_vol;
        }
    } else {
        switch (status & kPhaseMask) {
            case 3:  // attack
                // With env 100 and attack 60 the levels are 160 and 220. With env 200 the sum
                // passes 254, so the frame starts at 255 and ends one decay step lower, but not
                // below sustain.
                if (env + attack <= 254) {
                    e0 = env + attack;
                    e1 = std::min(env + 2 * attack, 255u);
                } else {
                    e0 = 255;
                    e1 = std::max((255 * decay) >> 8, sustain);
                }
                break;
            case 2: {  // decay
                // With env 200 and decay 180, x is 140 and the frame ends at 98, or at sustain if
                // that is higher. Once x is no longer above sustain the level holds there, with
                // the echo volume as fallback and silence when both are 0.
                const std::uint32_t x = (decay * env) >> 8;
                if (sustain < x) {
                    e0 = x;
                    e1 = std::max((decay * x) >> 8, sustain);
                } else if (sustain != 0) {
                    e0 = e1 = sustain;
                } else if (echo_vol != 0) {
                    e0 = e1 = echo_vol;
                } else {
                    on = false;
                }
                break;
            }
            default:  // sustain, release
                e0 = e1 = env;
                break;
        }
    }
    if (!on) {
        v.active = false;
        return;
    }
    const std::uint32_t pan_r = rec[kChVolRight], pan_l = rec[kChVolLeft];
    // Render ramps from the start pair to the end pair; its model of the driver's output uses the
    // start pair alone.
    v.vol_start = {driver_volume(master, e0, pan_r), driver_volume(master, e0, pan_l)};
    v.vol_end = {driver_volume(master, e1, pan_r), driver_volume(master, e1, pan_l)};
    // Fixed-frequency channels advance one wave sample per driver PCM sample. The step counts wave
    // samples per output sample, so 13,379 Hz gives about 0.204.
    const std::uint32_t freq = (type & kFixedFreq) ? pcm_freq : le32(rec + kChFreq);
    v.step = freq / 65536.0;
    v.active = true;
}

bool Mp2kShadow::note_on(Voice& v, const MemView& view, std::uint8_t type, std::uint32_t count,
                         std::uint32_t wav) {
    // The checks come before the first write, so a refused note leaves the voice's wave fields
    // unchanged.
    const std::uint8_t* hdr = view.slice(wav, kWaveHeaderBytes);
    if (hdr == nullptr) return false;
    const std::uint32_t loop_start = le32(hdr + kWaveLoopStart);
    const std::uint32_t size = le32(hdr + kWaveSize);
    if (size < 1 || size > kMaxWaveSize || loop_start > size) return false;
    const bool compressed = (type & kCompressed) != 0;
    // Rounds size * 33 / 64 up: 100 compressed samples take 51.6, so 52 bytes must be readable.
    const std::uint64_t bytes = compressed ? (std::uint64_t{size} * 33 + 63) >> 6 : size;
    if (view.slice(wav + kWaveHeaderBytes, bytes) == nullptr) return false;

    v.data = wav + kWaveHeaderBytes;
    v.size = size;
    v.loop_start = loop_start;
    v.loop = (hdr[kWaveStatus] | hdr[kWaveStatus + 1] << 8) >= 0x4000;
    v.compressed = compressed;
    // In offset mode count is the starting sample, capped at size; otherwise the note starts at 0.
    v.position = note_offset_mode ? std::min(count, size) : 0;
    // The cached block belongs to the old wave and could share a number with one of the new
    // wave's.
    v.block = kNoBlock;
    return true;
}

float Mp2kShadow::fetch(Voice& v, const MemView& view, std::uint32_t index) {
    return fetch_sample(v, view, index);
}

float Mp2kShadow::sample_voice(Voice& v, const MemView& view) {
    return next_voice_sample(v, view);
}

void Mp2kShadow::render(const MemView& view, std::int8_t fifo_a, std::int8_t fifo_b, float& left,
                        float& right, std::string& message) {
    message.clear();
    const float t = std::min(1.0f, static_cast<float>(fade_pos) / static_cast<float>(fade_len));
    // Stops at the maximum instead of wrapping to 0, which would start the fade over.
    if (fade_pos != 0xFFFFFFFFu) ++fade_pos;

    // The driver's reverb feeds back its own output from dma_period frames ago.
    float rv = 0.0f;
    if (reverb > 0) {
        const std::uint64_t L = kDelayLength;
        const std::uint64_t j = (delay_write + L - (std::uint64_t{dma_period} * kFrameSamples) % L) % L;
        const Stereo& p0 = delay_line[j];
        const Stereo& p1 = delay_line[(j + 1) % L];
        // Dividing by 512 averages the four values and scales by reverb/128: four values of 0.5
        // with reverb 64 give 0.25.
        rv = (p0.right + p0.left + p1.right + p1.left) * static_cast<float>(reverb) / 512.0f;
    }
    float out_r = rv, out_l = rv, model_r = rv, model_l = rv;
    const float g = verifier.gain;
    for (Voice& v : voices) {
        if (!v.active) continue;
        const float s = next_voice_sample(v, view);
        // The model holds each sample for pcm_step output samples. Adding the step, not assigning
        // it, keeps the fraction: with 4.9, refreshes come mostly five calls apart and now and
        // then four.
        v.hold -= 1.0;
        if (v.hold <= 0.0) {
            v.hold += pcm_step;
            v.held = s;
        }
        const float vr = v.vol_start.right + (v.vol_end.right - v.vol_start.right) * t;
        const float vl = v.vol_start.left + (v.vol_end.left - v.vol_start.left) * t;
        out_r += vr * s * g;
        out_l += vl * s * g;
        model_r += v.vol_start.right * v.held * g;
        model_l += v.vol_start.left * v.held * g;
    }
    model_r = std::clamp(model_r, -1.0f, kModelMax);
    model_l = std::clamp(model_l, -1.0f, kModelMax);
    // The clamped model, not the smoother output, goes into the delay line, so later reverb is
    // built from what the driver would have fed back.
    delay_line[delay_write] = {model_r, model_l};
    delay_write = (delay_write + 1) % kDelayLength;

    const int verdict = verifier.judge(fifo_a / 128.0f, fifo_b / 128.0f, model_r, model_l);
    if (verdict == ShadowVerifier::kFail && verifier.shape_mismatch && !verifier.trusted) {
        // The level matches but the shape keeps failing: try the other
        // reading of where a note starts.
        if (++mismatch_count >= 2) {
            // The new mode takes effect at the next note_on; voices already playing keep their
            // position.
            note_offset_mode = !note_offset_mode;
            mismatch_count = 0;
        }
    } else if (verdict == ShadowVerifier::kPass) {
        mismatch_count = 0;
    }
    if (!verifier.message.empty()) {
        message = std::move(verifier.message);
        verifier.message.clear();
    }
    // Scaling comes last, so the delay line and the verifier work at the unscaled level.
    left = out_l * 0.25f;
    right = out_r * 0.25f;
}

}  // namespace gba
