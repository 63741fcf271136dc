// Audio output of the host window: the device, the SDL callback that pulls
// from the rate-adaptive bridge, the game thread's push (volume, bridge or
// direct queue) and the probe lines.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/backend.h"
#include "platform/env_catalogue.h"

namespace halvex {

namespace host_detail {

using platform::Env;

// Optional hook giving the total compile time so far in nanoseconds. While it is null,
// probe_bridge prints 0.
std::uint64_t (*g_game_thread_compile_ns)() = nullptr;

namespace {

// Frames per device buffer asked of SDL in both modes: 1024 frames at 48,000 Hz are about 21.3 ms.
constexpr Uint16 kCallbackFrames = 1024;
// Direct mode starts playing once more than 16,383 bytes (8,192 samples) are queued.
constexpr Uint32 kDirectStartBytes = 16383;
// Counted in pushes, not in time: each 120th counted push prints a line when the probe is on.
constexpr std::uint64_t kProbeEvery = 120;

// SDL calls this on its own audio thread. It reads bridge_ready without the lock, which holds
// because open_audio sets the flag while the device is still paused and close_audio closes the
// device before clearing it. With no bridge it must still fill the buffer, hence the silence.
void gba_audio_callback(void* userdata, Uint8* stream, int len) {
    auto* b = static_cast<Backend*>(userdata);
    if (!b || !b->bridge_ready) {
        std::memset(stream, 0, static_cast<std::size_t>(len));
        return;
    }
    SDL_LockMutex(b->bridge_mutex);
    // len is in bytes and the stream is mono 16-bit, so 2,048 bytes ask for 1,024 frames.
    rab_pull(&b->bridge, reinterpret_cast<std::int16_t*>(stream), len / 2);
    SDL_UnlockMutex(b->bridge_mutex);
}

// Playback waits until 250 ms are buffered, then the bridge's rate correction drains the ring
// slowly toward 60 ms. The early surplus covers an uneven start.
rab_config window_bridge_config(double input_rate, double output_rate) {
    rab_config c;
    rab_config_defaults(&c);
    c.channels = 1;
    c.input_rate = input_rate;
    c.output_rate = output_rate;
    c.target_fill_ms = 60.0;
    c.prime_ms = 250.0;
    return c;
}

// Returns 0 when SDL can't open the device. The caller must read the real rate from have, because
// bridge mode lets SDL choose another frequency than the one asked for.
SDL_AudioDeviceID open_device(Backend& b, SDL_AudioSpec& have) {
    SDL_AudioSpec want{};
    // Direct mode pushes the sound unit's samples as they are: the device
    // spec is their rate, and SDL converts to what the hardware plays.
    want.freq =
        b.output_rate > 0 && !b.direct_queue ? b.output_rate : static_cast<int>(std::lround(b.input_rate));
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = kCallbackFrames;
    // A device without a callback is what SDL_QueueAudio requires, so leaving it null is what
    // selects the queue in direct mode.
    if (!b.direct_queue) {
        want.callback = gba_audio_callback;
        want.userdata = &b;
    }
    // A null name makes SDL open the default device.
    const char* device = platform::env_text(Env::kAudioDevice);
    // Direct mode: SDL converts any rate difference itself. Bridge mode resamples on its own.
    return SDL_OpenAudioDevice(device, 0, &want, &have,
                               b.direct_queue ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
}

void log_direct_device(const Backend& b, const SDL_AudioSpec& have) {
    const char* driver = SDL_GetCurrentAudioDriver();
    const char* device = platform::env_text(Env::kAudioDevice);
    std::fprintf(stderr,
                 "host_window: audio=direct-queue driver=%s device=%s format=%dHz mono S16 quantum=%u\n",
                 driver ? driver : "(unknown)", device ? device : "(default)", have.freq,
                 static_cast<unsigned>(have.samples));
    if (b.probe.enabled) {
        const int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            std::fprintf(stderr, "host_window: audio_device[%d]=%s\n", i, name ? name : "");
        }
    }
}

// Mono 16-bit sound takes two bytes a sample: 16,383 bytes at 65,536 Hz are about 125 ms. An
// unknown rate of 0 gives 0 instead of a division by zero.
double ms_of_bytes(std::uint32_t bytes, int rate) {
    return rate > 0 ? bytes / (rate * 2.0 / 1000.0) : 0.0;
}

// Copies the figures under the lock and prints after releasing it, so the slow output never holds
// up the audio callback.
void probe_bridge(Backend& b) {
    rab_stats s{};
    SDL_LockMutex(b.bridge_mutex);
    rab_get_stats(&b.bridge, &s);
    const double output_rate = b.bridge.config.output_rate;
    SDL_UnlockMutex(b.bridge_mutex);
    // Seconds of sound pushed, not of wall time, so the underrun figure is silent frames per
    // second of pushed sound.
    const double seconds = static_cast<double>(b.probe.seconds);
    const std::uint64_t compile_ns = g_game_thread_compile_ns ? g_game_thread_compile_ns() : 0;
    const double per_second = seconds > 0 ? static_cast<double>(s.underrun_frames) / seconds : 0.0;
    std::fprintf(stderr,
                 "[gba-audio-probe] pushes=%" PRIu64 " audio=%.1fs bridge_underrun=%" PRIu64
                 "(%.2f/s) stretch=%.0fms(ev=%" PRIu64 ") overflow_drops=%" PRIu64
                 " fill_ms=%.1f corr=%+.3f%% gt_compile=%.1fms(+%.1fms)\n",
                 b.probe.pushes, seconds, s.underrun_frames, per_second,
                 output_rate > 0 ? static_cast<double>(s.stretched_frames) * 1000.0 / output_rate : 0.0,
                 s.stretch_events, s.overflow_drops, s.fill_ms, s.correction * 100.0, compile_ns / 1e6,
                 (compile_ns - b.probe.prev_compile_ns) / 1e6);
    std::fflush(stderr);
    // The next line's compile time increase is measured from here.
    b.probe.prev_compile_ns = compile_ns;
}

void probe_direct(Backend& b, std::uint32_t queued) {
    AudioProbe& p = b.probe;
    const double rms =
        p.block_samples ? std::sqrt(static_cast<double>(p.block_sum_squares / p.block_samples)) : 0.0;
    std::fprintf(stderr,
                 "[gba-audio-probe] direct pushes=%" PRIu64
                 " audio=%.1fs queue=%.1fms min=%.1fms max=%.1fms underrun=%" PRIu64
                 " block_nonzero=%zu/%zu rms=%.1f "
                 "peak=%d\n",
                 p.pushes, static_cast<double>(p.seconds), ms_of_bytes(queued, b.device_rate),
                 ms_of_bytes(p.min_queue, b.device_rate), ms_of_bytes(p.max_queue, b.device_rate),
                 p.underruns, p.block_nonzero, p.block_samples, rms, p.block_peak);
    std::fflush(stderr);
    // The block figures describe only the pushes since the last line. The queue extremes restart
    // at the present level, because a minimum restarted at 0 could never rise again.
    p.block_samples = p.block_nonzero = 0;
    p.block_sum_squares = 0;
    p.block_peak = 0;
    p.min_queue = p.max_queue = queued;
}

// Queues one block and runs the start and stop logic of direct mode. The device stays paused until
// enough is queued; if the queue is later found empty, that counts as one underrun and the device
// pauses to fill up again, which avoids a string of tiny gaps.
void push_direct(Backend& b, const std::int16_t* samples, std::size_t count) {
    AudioProbe& p = b.probe;
    std::uint32_t queued = SDL_GetQueuedAudioSize(b.audio_device);
    if (b.direct_started && queued == 0) {
        b.direct_started = false;
        p.underruns += 1;
        SDL_PauseAudioDevice(b.audio_device, 1);
    }
    // The minimum is taken before queuing and the maximum after it, the lowest and highest points
    // this thread can see.
    p.min_queue = std::min(p.min_queue, queued);
    if (SDL_QueueAudio(b.audio_device, samples, static_cast<Uint32>(count * 2)) != 0) {
        // Reported once, since a lost device would otherwise print on each push. A failed push
        // leaves the counters below unchanged.
        if (!b.reported_queue_failure) {
            b.reported_queue_failure = true;
            std::fprintf(stderr, "host_window: SDL_QueueAudio failed: %s\n", SDL_GetError());
        }
        return;
    }
    queued = SDL_GetQueuedAudioSize(b.audio_device);
    p.max_queue = std::max(p.max_queue, queued);
    p.pushes += 1;
    p.seconds += static_cast<long double>(count) / b.input_rate;
    for (std::size_t i = 0; i < count; ++i) {
        const int v = samples[i];
        if (v != 0) p.block_nonzero += 1;
        p.block_sum_squares += static_cast<long double>(v) * v;
        p.block_peak = std::max(p.block_peak, std::abs(v));
    }
    p.block_samples += count;
    // With 8,191 samples (16,382 bytes) queued the device still waits; with 8,192 (16,384 bytes)
    // it starts.
    if (!b.direct_started && queued > kDirectStartBytes) {
        b.direct_started = true;
        SDL_PauseAudioDevice(b.audio_device, 0);
    }
    if (p.enabled && p.pushes % kProbeEvery == 0) probe_direct(b, queued);
}

}  // namespace

void report_no_sound_device() {
    const char* why = SDL_GetError();
    std::fprintf(stderr, "host_window: no sound device: running silent%s%s%s\n", why && why[0] ? " (" : "",
                 why ? why : "", why && why[0] ? ")" : "");
}

// Leaves the window silent when SDL's audio subsystem is not initialised or no device opens. Any
// earlier device must be closed first, as its handle is overwritten. The environment is read again
// and the probe counters restart at each call.
void open_audio(Backend& b) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) return;
    b.direct_queue = platform::env_on(Env::kAudioDirect);
    b.probe = AudioProbe{};
    b.probe.enabled = platform::env_on(Env::kAudioProbe);
    SDL_AudioSpec have{};
    b.audio_device = open_device(b, have);
    if (b.audio_device == 0) {
        report_no_sound_device();
        return;
    }
    if (b.direct_queue) {
        b.device_rate = have.freq;
        log_direct_device(b, have);
        return;  // paused until enough sound is queued
    }
    b.bridge_mutex = SDL_CreateMutex();
    // The bridge resamples to the rate the device really got, not the one asked for.
    const rab_config cfg = window_bridge_config(b.input_rate, have.freq);
    // If the mutex or the bridge can't be made, the device still runs: the callback plays silence
    // and push_audio_samples drops its samples.
    if (b.bridge_mutex && rab_init(&b.bridge, &cfg) == RAB_OK) b.bridge_ready = true;
    if (b.output_rate > 0)
        std::fprintf(stderr, "host_window: audio output %d Hz (%d Hz asked)\n", have.freq, b.output_rate);
    SDL_PauseAudioDevice(b.audio_device, 0);
}

// The bridge and mutex are freed without locking, which is allowed only because the closed device
// can't call back any more. Each handle is reset, so a second call does nothing.
void close_audio(Backend& b) {
    if (b.audio_device) SDL_CloseAudioDevice(b.audio_device);  // stops the callback first
    b.audio_device = 0;
    if (b.bridge_ready) rab_free(&b.bridge);
    b.bridge_ready = false;
    if (b.bridge_mutex) SDL_DestroyMutex(b.bridge_mutex);
    b.bridge_mutex = nullptr;
}

void pause_audio_for_background(Backend& b) {
    if (b.audio_device) SDL_PauseAudioDevice(b.audio_device, 1);
}

void resume_audio_from_background(Backend& b) {
    if (!b.audio_device) return;
    if (b.direct_queue) {
        // Sound queued before the pause is stale, so it is dropped. The device stays paused until
        // push_direct has refilled the queue, and clearing direct_started keeps the empty queue
        // from counting as an underrun.
        SDL_ClearQueuedAudio(b.audio_device);
        b.direct_started = false;
    } else {
        SDL_PauseAudioDevice(b.audio_device, 0);
    }
}

}  // namespace host_detail

// The samples are mono, so count is also the number of frames. Input is ignored while there is no
// device.
void HostWindow::push_audio_samples(const std::int16_t* samples, std::size_t count) {
    using namespace host_detail;
    if (!impl_ || !samples || count == 0 || impl_->audio_device == 0) return;
    Backend& b = *impl_;
    const std::int16_t* out = samples;
    // The caller's samples are const, so scaled ones go to a scratch buffer that grows to the
    // largest block and is reused. Fractions are cut toward zero: -3 at volume 50 becomes -1. At
    // 100 the input passes through uncopied.
    if (b.volume != 100) {
        if (b.volume_scratch.size() < count) b.volume_scratch.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            b.volume_scratch[i] = static_cast<std::int16_t>(b.volume * samples[i] / 100);
        out = b.volume_scratch.data();
    }
    if (b.direct_queue) {
        push_direct(b, out, count);
        return;
    }
    if (!b.bridge_ready) return;
    SDL_LockMutex(b.bridge_mutex);
    // The bridge takes an int, so the count is capped before the cast.
    rab_push(&b.bridge, out, static_cast<int>(std::min<std::size_t>(count, INT32_MAX)));
    SDL_UnlockMutex(b.bridge_mutex);
    // The callback doesn't touch the probe counters, so they need no lock.
    b.probe.pushes += 1;
    b.probe.seconds += static_cast<long double>(count) / b.input_rate;
    if (b.probe.enabled && b.probe.pushes % kProbeEvery == 0) probe_bridge(b);
}

void HostWindow::set_audio_enabled(bool on) {
    if (impl_ && impl_->audio_device) SDL_PauseAudioDevice(impl_->audio_device, on ? 0 : 1);
}

// Asks SDL for the real state, so direct mode reports false while its queue is still filling.
bool HostWindow::audio_enabled() const {
    return impl_ && impl_->audio_device && SDL_GetAudioDeviceStatus(impl_->audio_device) == SDL_AUDIO_PLAYING;
}

// A rate of 0 means no preference: open_device then asks for the rounded input rate. Without a
// device the value is only kept for the next open_audio.
void HostWindow::set_audio_output_rate(int hz) {
    using namespace host_detail;
    if (!impl_ || hz < 0) return;
    Backend& b = *impl_;
    if (hz == b.output_rate) return;
    b.output_rate = hz;
    if (b.audio_device == 0) return;
    if (b.direct_queue) {
        if (hz > 0)
            std::fprintf(stderr,
                         "host_window: audio=direct-queue plays at the sound unit's rate; the %d Hz output "
                         "is not used\n",
                         hz);
        return;
    }
    // The device is opened again at the new rate, in the state it was in.
    const bool playing = SDL_GetAudioDeviceStatus(b.audio_device) == SDL_AUDIO_PLAYING;
    // The buffered sound goes with the old bridge, and the new one has to fill to its priming
    // level before it is heard.
    close_audio(b);
    open_audio(b);
    // open_audio starts a bridge device by itself, so one that was paused has to be paused again.
    if (!playing && b.audio_device != 0) SDL_PauseAudioDevice(b.audio_device, 1);
}

int HostWindow::audio_output_rate() const {
    if (!impl_ || impl_->audio_device == 0) return 0;
    if (impl_->direct_queue) return impl_->device_rate;
    return impl_->bridge_ready ? static_cast<int>(std::lround(impl_->bridge.config.output_rate)) : 0;
}

double HostWindow::audio_input_rate() const {
    return impl_ ? impl_->input_rate : 65536.0;
}

void HostWindow::set_audio_input_rate(double hz) {
    using namespace host_detail;
    // Written as a negated comparison so that NaN is refused too.
    if (!impl_ || !(hz > 0.0)) return;
    Backend& b = *impl_;
    if (hz == b.input_rate) return;
    if (b.audio_device == 0) {
        b.input_rate = hz;
        return;
    }
    if (b.direct_queue) {
        // The queue holds samples at the old rate: reopen the device at the new one.
        SDL_CloseAudioDevice(b.audio_device);
        // Must be set before open_device, which takes the device frequency from it. The new device
        // starts paused with an empty queue, hence the reset of direct_started.
        b.input_rate = hz;
        b.direct_started = false;
        SDL_AudioSpec have{};
        b.audio_device = open_device(b, have);
        if (b.audio_device) b.device_rate = have.freq;
        return;
    }
    if (!b.bridge_ready) {
        b.input_rate = hz;
        return;
    }
    // The bridge swaps its ring and filter during this call, so the callback has to be kept out.
    SDL_LockMutex(b.bridge_mutex);
    const int rc = rab_set_input_rate(&b.bridge, hz);
    SDL_UnlockMutex(b.bridge_mutex);
    if (rc != RAB_OK) {
        std::fprintf(stderr, "host_window: audio input rate %.1f Hz refused (bridge error %d)\n", hz, rc);
        return;
    }
    // Stored only after the bridge accepted the rate, so both keep the same value when it refuses.
    b.input_rate = hz;
}

}  // namespace halvex
