/*
 * Resamples pushed 16-bit sound to the output rate and bends the reading speed slightly, so that
 * the amount buffered stays near a target although the two sides run on different clocks. rab_push
 * appends frames to a ring at write_pos; rab_pull updates the speed once, then filters each output
 * frame from the ring at the fractional read_pos. When input runs short it loops a recent stretch
 * of sound for a limited time, then fades out. rab_init must succeed first and rab_free releases
 * the buffers. Nothing here locks, so callers on different threads must take turns.
 */
#include "host/audio/rate_adaptive_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The controller's constants assume one pull every 12 ms.
constexpr double kPullPeriodMs = 12.0;
// Time for the gain to go fully up or down: 144 frames at 48,000 Hz, enough to avoid a click.
constexpr double kGainRampSeconds = 0.003;

// The % operator keeps the sign of a negative index, which is corrected here: index -1 in a ring
// of 100 gives slot 99.
std::int64_t wrap(std::int64_t index, std::int64_t capacity) {
    const std::int64_t r = index % capacity;
    return r < 0 ? r + capacity : r;
}

// Builds one row of windowed-sinc weights for each of the phases between two input frames; row j
// serves the fraction j / phases. The cutoff depends on both rates, so a rate change needs a new
// table. Returns null when memory runs out; otherwise the caller owns the table.
float* build_filter(const rab_config& c) {
    const std::uint32_t taps = c.taps, phases = c.phases;
    const std::int32_t half = static_cast<std::int32_t>(taps / 2);
    auto* filter = static_cast<float*>(std::calloc(static_cast<std::size_t>(taps) * phases, sizeof(float)));
    if (!filter) return nullptr;
    // Cutoff relative to the input Nyquist rate; below the output Nyquist rate when downsampling.
    const double fc = c.output_rate < c.input_rate ? 0.92 * c.output_rate / c.input_rate : 0.92;
    for (std::uint32_t j = 0; j < phases; ++j) {
        float* row = filter + static_cast<std::size_t>(j) * taps;
        double sum = 0.0;
        for (std::uint32_t t = 0; t < taps; ++t) {
            // Offset of this tap from the frame at or just before the read position. With 32 taps
            // it runs from -15 to 16, and interpolate must start at the matching frame.
            const double k = static_cast<double>(static_cast<std::int32_t>(t) + 1 - half);
            const double x = k - static_cast<double>(j) / phases;
            const double xr = x / half;
            const double w = (xr > -1.0 && xr < 1.0) ? 0.42 - 0.5 * std::cos(kPi * (xr + 1.0)) +
                                                           0.08 * std::cos(2.0 * kPi * (xr + 1.0))
                                                     : 0.0;
            const double xf = x * fc;
            // At the centre the sinc is 0 / 0, so its limit is used. From 65,536 to 48,000 Hz fc
            // is about 0.674.
            const double s = std::fabs(xf) < 1e-9 ? fc : std::sin(kPi * xf) / (kPi * xf) * fc;
            row[t] = static_cast<float>(w * s);
            sum += row[t];
        }
        // Makes each row sum to 1, so a steady level comes out the same at every phase instead of
        // rippling.
        if (sum > 1e-12) {
            const double norm = 1.0 / sum;
            for (std::uint32_t t = 0; t < taps; ++t) row[t] = static_cast<float>(row[t] * norm);
        }
    }
    return filter;
}

// Size in frames, with room for the priming level plus 40 ms; if that level didn't fit, playback
// could never start. With 250 ms priming, a 60 ms target, a 150 ms maximum, 32 taps and 65,536 Hz,
// the span is 290 ms: 19,005 + 32 + 2 = 19,039 frames.
std::int64_t ring_capacity(const rab_config& c) {
    const double l = std::max(c.max_fill_ms, c.target_fill_ms + 40.0);
    const double span_ms = std::max(40.0 + c.prime_ms, l);
    return static_cast<std::int64_t>(span_ms * c.input_rate / 1000.0) + c.taps + 2;
}

// One interpolated frame at fractional input position p (p >= 0).
void interpolate(const rab_bridge* b, double p, float* out) {
    // Splits p into a whole frame and a phase row. With 32 taps and 512 phases, p = 100.25 uses
    // row 128 and frames 85 to 116, so the caller must make sure frame 116 has been written.
    const std::int64_t c = static_cast<std::int64_t>(std::floor(p));
    const std::uint32_t phases = b->config.phases, taps = b->config.taps, channels = b->config.channels;
    std::uint32_t q = static_cast<std::uint32_t>((p - static_cast<double>(c)) * phases);
    if (q > phases - 1) q = phases - 1;
    const float* coef = b->filter + static_cast<std::size_t>(q) * taps;
    std::int64_t slot = wrap(c - b->half_taps + 1, b->capacity);
    float acc[2] = {0.0f, 0.0f};
    for (std::uint32_t t = 0; t < taps; ++t) {
        const float* f = b->ring + static_cast<std::size_t>(slot) * channels;
        for (std::uint32_t ch = 0; ch < channels; ++ch) acc[ch] += f[ch] * coef[t];
        if (++slot == b->capacity) slot = 0;
    }
    // Both values are written even for mono, where the second is 0, so out needs room for two
    // floats.
    out[0] = acc[0];
    out[1] = acc[1];
}

// As interpolate, for positions computed by the stretch (a negative position is taken as 0).
void rab__sample_at(const rab_bridge* b, double p, float* out) {
    interpolate(b, p < 0.0 ? 0.0 : p, out);
}

// First channel only: the period search listens to one channel and its result is applied to both.
float ring_sample(const rab_bridge* b, std::int64_t frame) {
    return b->ring[static_cast<std::size_t>(wrap(frame, b->capacity)) * b->config.channels];
}

// Chooses the loop period of a new stretch episode: the pitch period (5..25 ms) whose preceding
// segment best matches the newest audio, by normalised cross-correlation of the first channel.
void start_stretch(rab_bridge* b) {
    const rab_config& c = b->config;
    const std::int64_t half = b->half_taps;
    const std::int64_t wp = static_cast<std::int64_t>(b->write_pos);
    // The newest frame that still has the filter's half width of frames after it, so the loop
    // never reads past write_pos.
    const std::int64_t e = std::max(wp - half - 1, half + 2);
    const std::int64_t m =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(c.stretch_min_ms * c.input_rate / 1000.0));
    std::int64_t big_m = std::max(m, static_cast<std::int64_t>(c.stretch_max_ms * c.input_rate / 1000.0));
    const std::int64_t oldest = std::max(wp - b->capacity + 2 + half, half);
    while (big_m > m && e - big_m - m < oldest) --big_m;
    // Stays at the shortest period when the ring holds too little history for a search.
    std::int64_t period = m;
    if (e - big_m - m >= oldest) {
        // Energy of the newest segment. It is the same for all candidate periods, so it is summed
        // once.
        double aa = 0.0;
        for (std::int64_t i = 0; i < m; ++i) {
            const double a = ring_sample(b, e - m + 1 + i);
            aa += a * a;
        }
        // Below any possible score, so the first candidate is always taken. Later ones must be
        // strictly better: in silence all score 0 and the shortest period stays.
        double best = -2.0;
        // At 48,000 Hz with 5 to 25 ms this tries 961 periods over 240 frames each, about 230,000
        // steps inside a pull. That is why it runs once per episode and not per frame.
        for (std::int64_t p = m; p <= big_m; ++p) {
            double ab = 0.0, bb = 0.0;
            for (std::int64_t i = 0; i < m; ++i) {
                const double a = ring_sample(b, e - m + 1 + i);
                const double v = ring_sample(b, e - p - m + 1 + i);
                ab += a * v;
                bb += v * v;
            }
            const double score = ab / (std::sqrt(aa * bb) + 1e-9);
            if (score > best) {
                best = score;
                period = p;
            }
        }
    }
    b->stretch_period = static_cast<double>(period);
    b->stats.stretch_events += 1;
    b->stretching = 1;
    // The loop covers one period ending at e. Its start resembles the sound at e, where playback
    // ran out, so the jump back is hard to hear.
    b->stretch_base = static_cast<double>(std::max(half, e - period));
    b->stretch_pos = b->stretch_base;
}

void store_frame(rab_bridge* b, std::uint64_t index, const float* frame) {
    float* dst = b->ring + static_cast<std::size_t>(index % static_cast<std::uint64_t>(b->capacity)) *
                               b->config.channels;
    for (std::uint32_t ch = 0; ch < b->config.channels; ++ch) dst[ch] = frame[ch];
}

// Appends one frame, dropping the oldest when the ring is full.
void append_frame(rab_bridge* b, const float* frame) {
    const std::uint64_t i = b->write_pos;
    // Holds at most capacity - 1 unread frames. Moving read_pos by exactly one frame keeps its
    // fraction.
    if (static_cast<double>(i) - b->read_pos >= static_cast<double>(b->capacity - 1)) {
        b->read_pos += 1.0;
        b->stats.overflow_drops += 1;
    }
    store_frame(b, i, frame);
    b->write_pos = i + 1;
}

}  // namespace

extern "C" {

// Fill a config here and then change what differs: rab_init checks only the channels, taps, phases
// and rates. The other values are used as given, and target_fill_ms, for one, is a divisor in
// rab_pull.
void rab_config_defaults(rab_config* c) {
    if (!c) return;
    *c = rab_config{};
    c->channels = 2;
    c->input_rate = 48000.0;
    c->output_rate = 48000.0;
    c->taps = 32;
    c->phases = 512;
    c->target_fill_ms = 50.0;
    c->max_fill_ms = 150.0;
    c->correction_gain = 0.02;
    c->max_correction = 0.005;
    c->smoothing_ms = 75.0;
    c->max_slew_pct = 0.75;
    c->deadband_ms = 1.0;
    c->reserved0 = 12.0;
    c->reserved1 = 105.0;
    c->prime_ms = 0.0;
    c->stretch_enabled = 1;
    c->stretch_min_ms = 5.0;
    c->stretch_max_ms = 25.0;
    c->crossfade_ms = 4.0;
    c->stretch_limit_ms = 80.0;
    c->integral_time_ms = 30000.0;
}

// Nothing in b is written until both buffers exist, so a failed call leaves it as it was. A bridge
// already in use must be freed first, or its buffers are lost. c must not point into b, which is
// cleared before the config is copied.
int rab_init(rab_bridge* b, const rab_config* c) {
    if (!b || !c) return RAB_ERR_NULL;
    if (c->channels != 1 && c->channels != 2) return RAB_ERR_CHANNELS;
    if (c->taps < 4 || (c->taps & 1u)) return RAB_ERR_TAPS;
    if (c->phases < 16) return RAB_ERR_PHASES;
    if (!(c->input_rate > 0.0) || !(c->output_rate > 0.0)) return RAB_ERR_RATE;
    float* filter = build_filter(*c);
    if (!filter) return RAB_ERR_FILTER_ALLOC;
    const std::int64_t capacity = ring_capacity(*c);
    auto* ring =
        static_cast<float*>(std::calloc(static_cast<std::size_t>(capacity) * c->channels, sizeof(float)));
    if (!ring) {
        std::free(filter);
        return RAB_ERR_RING_ALLOC;
    }
    // Zero is the wanted start: not primed and with gain 0, so sound begins silent and fades in.
    std::memset(static_cast<void*>(b), 0, sizeof(*b));
    b->config = *c;
    b->half_taps = static_cast<std::int32_t>(c->taps / 2);
    b->filter = filter;
    b->ring = ring;
    b->capacity = capacity;
    // The first position whose filter window starts at frame 0: 15 with 32 taps. The frames before
    // it serve only as history.
    b->read_pos = b->half_taps - 1;
    b->step = c->input_rate / c->output_rate;
    b->prime_threshold_ms = std::max(c->prime_ms, c->target_fill_ms);
    return RAB_OK;
}

// Releases the buffers but not b itself. The null pointers make a second call harmless and turn
// later pushes and pulls into no-ops.
void rab_free(rab_bridge* b) {
    if (!b) return;
    std::free(b->filter);
    std::free(b->ring);
    b->filter = nullptr;
    b->ring = nullptr;
}

// frames counts sample groups, so stereo input holds twice as many interleaved values. Samples are
// scaled to -1..1: 16384 becomes 0.5.
void rab_push(rab_bridge* b, const int16_t* samples, int frames) {
    if (!b || !b->ring || !samples || frames <= 0) return;
    const std::uint32_t channels = b->config.channels;
    float frame[2] = {0.0f, 0.0f};
    for (int f = 0; f < frames; ++f) {
        for (std::uint32_t ch = 0; ch < channels; ++ch)
            frame[ch] = static_cast<float>(samples[static_cast<std::size_t>(f) * channels + ch]) / 32768.0f;
        append_frame(b, frame);
    }
    b->stats.frames_pushed += static_cast<std::uint64_t>(frames);
}

double rab_fill_ms(const rab_bridge* b) {
    if (!b || !(b->config.input_rate > 0.0)) return 0.0;
    const double pending = static_cast<double>(b->write_pos) - b->read_pos;
    // The difference is negative until write_pos passes the starting read position, hence the
    // floor at 0.
    return std::max(0.0, pending) * 1000.0 / b->config.input_rate;
}

// The control step runs even when frames is below 1 or out is null. Without a ring the call
// returns and leaves out unwritten.
void rab_pull(rab_bridge* b, int16_t* out, int frames) {
    if (!b || !b->ring) return;
    const rab_config& c = b->config;

    // Fill control, once per call.
    const double fill = rab_fill_ms(b);
    b->stats.fill_ms = fill;
    // Latches: a later shortage is handled by stretching and fading, not by waiting for the
    // priming level again.
    if (!b->primed && fill >= b->prime_threshold_ms) b->primed = 1;
    const double distance = fill - c.target_fill_ms;
    const double error = std::fabs(distance) < c.deadband_ms ? 0.0 : distance / c.target_fill_ms;
    // Smoothing weight per call: with 75 ms it is 12 / 87, about 0.14, so a single late push
    // hardly moves the speed.
    b->smoothed_error += kPullPeriodMs / (c.smoothing_ms + kPullPeriodMs) * (error - b->smoothed_error);
    // With a gain of 0.02 and a 60 ms target, a lasting error of 15 ms gives 0.005, the default
    // limit.
    const double proportional = c.correction_gain * b->smoothed_error;
    // Integrate only while playing and while the proportional part is not saturated, so the
    // drain from the priming fill and the filling before it wind nothing up.
    if (b->primed && c.integral_time_ms > 0.0 && frames >= 1 && std::fabs(proportional) < c.max_correction) {
        const double elapsed_ms = frames * 1000.0 / c.output_rate;
        // Takes over a lasting difference between the clocks, which the proportional part alone
        // could only balance by keeping the fill off target.
        b->integral_correction =
            std::clamp(b->integral_correction + proportional * elapsed_ms / c.integral_time_ms,
                       -c.max_correction, c.max_correction);
    }
    const double wanted =
        std::clamp(proportional + b->integral_correction, -c.max_correction, c.max_correction);
    // Limits the change per call so the pitch doesn't jump: at 0.75 it is 0.00009, so going from 0
    // to 0.005 takes 56 calls.
    const double max_slew = c.max_slew_pct / 100.0 * (kPullPeriodMs / 1000.0);
    b->correction += std::clamp(wanted - b->correction, -max_slew, max_slew);
    b->stats.correction = b->correction;
    // A larger fill reads the input faster and drains the ring toward the target.
    b->step = c.input_rate / c.output_rate * (1.0 + b->correction);
    if (frames < 1 || !out) return;

    const double ramp = 1.0 / (kGainRampSeconds * c.output_rate);
    // In input frames, because the loop moves along ring positions; the stretch limit below is in
    // output frames, because it is compared with frames produced.
    const double crossfade = std::max(1.0, c.crossfade_ms * c.input_rate / 1000.0);
    const double stretch_cap = c.stretch_limit_ms * c.output_rate / 1000.0;
    const std::int64_t half = b->half_taps;
    const std::uint32_t channels = c.channels;

    for (int f = 0; f < frames; ++f) {
        // Starts from the last frame played, so a fade lowers a held value instead of dropping to
        // zero at once.
        float value[2] = {b->last_out[0], b->last_out[1]};
        const std::int64_t wp = static_cast<std::int64_t>(b->write_pos);
        const std::int64_t base = static_cast<std::int64_t>(std::floor(b->read_pos));
        if (!b->primed) {
            // read_pos stands still here, so everything pushed adds to the priming fill.
            b->gain = std::max(0.0, b->gain - ramp);
        } else if (base + half < wp && base - half >= -1) {
            // Reached when the whole filter window is in the ring: with 32 taps, position 100
            // needs write_pos of at least 117. Resetting the count gives the next shortage its
            // full stretch time.
            b->stretching = 0;
            b->stretch_frames = 0;
            interpolate(b, b->read_pos, value);
            b->last_out[0] = value[0];
            b->last_out[1] = value[1];
            b->read_pos += b->step;
            b->gain = std::min(1.0, b->gain + ramp);
        } else {
            const bool may_stretch =
                c.stretch_enabled != 0 &&
                (c.stretch_limit_ms <= 0.0 || static_cast<double>(b->stretch_frames) < stretch_cap) &&
                wp > 2 * half + 4;
            if (may_stretch) {
                // read_pos doesn't move during an episode, so real sound later resumes at the
                // frame where it stopped.
                if (!b->stretching) start_stretch(b);
                const double period = b->stretch_period;
                rab__sample_at(b, b->stretch_pos, value);
                // How far the position is into the loop's closing crossfade. With a period of 480
                // and a crossfade of 192 it turns positive after 288 frames; at 480 the output has
                // become the sound one period earlier, so the wrap back joins smoothly.
                const double u = b->stretch_pos - (b->stretch_base + period - crossfade);
                if (u > 0.0 && period > crossfade) {
                    float earlier[2];
                    rab__sample_at(b, b->stretch_pos - period, earlier);
                    const double a = std::min(1.0, u / crossfade);
                    for (std::uint32_t ch = 0; ch < channels; ++ch)
                        value[ch] = static_cast<float>(value[ch] * (1.0 - a) + earlier[ch] * a);
                }
                b->stretch_pos += b->step;
                if (b->stretch_pos >= b->stretch_base + period) b->stretch_pos -= period;
                b->stats.stretched_frames += 1;
                b->stretch_frames += 1;
                b->last_out[0] = value[0];
                b->last_out[1] = value[1];
                b->gain = std::min(1.0, b->gain + ramp);
            } else {
                b->gain = std::max(0.0, b->gain - ramp);
                // Counts only missing input, not a position that lacks history before it.
                if (base + half >= wp) b->stats.underrun_frames += 1;
            }
        }
        for (std::uint32_t ch = 0; ch < channels; ++ch) {
            // The filter can overshoot full scale and 1.0 scales to 32768, one more than fits, so
            // the value is clamped before the cast.
            const double v =
                std::clamp(static_cast<double>(value[ch]) * b->gain * 32768.0, -32768.0, 32767.0);
            out[static_cast<std::size_t>(f) * channels + ch] = static_cast<int16_t>(std::lrint(v));
        }
    }
    b->stats.frames_pulled += static_cast<std::uint64_t>(frames);
}

void rab_get_stats(const rab_bridge* b, rab_stats* stats) {
    if (!b || !stats) return;
    *stats = b->stats;
}

// Builds a second bridge for the new rate, since filter and ring size depend on it, and moves the
// unplayed sound and the controller state over. The old one is untouched until the end, so it
// keeps working after an error.
int rab_set_input_rate(rab_bridge* b, double input_rate) {
    if (!b || !b->ring) return RAB_ERR_NULL;
    if (input_rate == b->config.input_rate) return RAB_OK;
    rab_config cfg = b->config;
    cfg.input_rate = input_rate;
    rab_bridge next;
    const int rc = rab_init(&next, &cfg);
    if (rc != RAB_OK) return rc;

    // Resample what is still to be played, with the filter's history before it, so the new
    // read position lands where the old one was.
    const double ratio = b->config.input_rate / input_rate;  // old frames per new frame
    const double pending = std::max(0.0, static_cast<double>(b->write_pos) - b->read_pos);
    const std::int64_t history = next.half_taps - 1;
    // From 48,000 to 32,000 Hz the ratio is 1.5: 4,800 pending frames become 3,200, still 100 ms,
    // and 15 history frames come before them with 32 taps.
    const std::int64_t count = history + static_cast<std::int64_t>(pending / ratio);
    const std::int64_t last = static_cast<std::int64_t>(b->write_pos) - 1;
    const std::int64_t oldest =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(b->write_pos) - b->capacity + 1);
    next.write_pos = 0;
    next.read_pos = 0.0;  // the history is written below the final read position
    for (std::int64_t k = 0; k < count; ++k) {
        const double p = b->read_pos + static_cast<double>(k - history) * ratio;
        // Positions outside what the ring still holds repeat its oldest or newest frame.
        const std::int64_t i0 =
            std::clamp(static_cast<std::int64_t>(std::floor(p)), oldest, std::max(oldest, last));
        const std::int64_t i1 = std::min(i0 + 1, std::max(oldest, last));
        const double t = std::clamp(p - static_cast<double>(i0), 0.0, 1.0);
        float frame[2] = {0.0f, 0.0f};
        for (std::uint32_t ch = 0; ch < cfg.channels; ++ch) {
            const float s0 = b->ring[static_cast<std::size_t>(wrap(i0, b->capacity)) * cfg.channels + ch];
            const float s1 = b->ring[static_cast<std::size_t>(wrap(i1, b->capacity)) * cfg.channels + ch];
            frame[ch] = static_cast<float>(s0 + (s1 - s0) * t);
        }
        append_frame(&next, frame);
    }
    // Skips the history, unless drops in append_frame have already moved the position further.
    next.read_pos = std::max(next.read_pos, static_cast<double>(history));
    // Carrying the controller and gain over avoids a jump in pitch or loudness. A stretch in
    // progress is not carried over; the next pull starts a new one if it is still short of input.
    next.smoothed_error = b->smoothed_error;
    next.integral_correction = b->integral_correction;
    next.correction = b->correction;
    next.step = input_rate / cfg.output_rate * (1.0 + b->correction);
    next.gain = b->gain;
    next.primed = b->primed;
    next.last_out[0] = b->last_out[0];
    next.last_out[1] = b->last_out[1];
    // Saved first because the next line replaces the new bridge's counters with the old totals.
    const std::uint64_t dropped_in_transfer = next.stats.overflow_drops;
    next.stats = b->stats;
    next.stats.overflow_drops += dropped_in_transfer;
    // The old buffers must go before the struct is overwritten, which hands those of next to b.
    rab_free(b);
    *b = next;
    return RAB_OK;
}

}  // extern "C"
