#pragma once
// Rate-adaptive audio bridge: a ring of input frames read by a polyphase
// Blackman-windowed sinc resampler whose ratio is steered by the ring's fill
// toward a target latency. Short underruns are covered by looping one pitch
// period ("stretch") instead of clicking; gain ramps fade to and from silence.
//
// The functions take no locks: a bridge used from two threads (producer and
// audio callback) must be serialised by its owner.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rab_config {
    uint32_t channels;         // 1 or 2, interleaved
    double input_rate;         // input frames per second
    double output_rate;        // output frames per second
    uint32_t taps;             // filter length, even, at least 4
    uint32_t phases;           // sub-sample filter phases, at least 16
    double target_fill_ms;     // fill the controller steers to
    double max_fill_ms;        // ring sizing
    double correction_gain;    // correction per unit of smoothed relative error
    double max_correction;     // largest ratio correction (0.005 = 0.5 %)
    double smoothing_ms;       // time constant of the error filter
    double max_slew_pct;       // largest change of the correction, percent per second
    double deadband_ms;        // no correction within this distance of the target
    double reserved0;          // stored, not read
    double reserved1;          // stored, not read
    double prime_ms;           // fill needed before playback starts; also extra ring space
    uint32_t stretch_enabled;  // non-zero: cover underruns by stretching
    double stretch_min_ms;     // shortest stretch period searched
    double stretch_max_ms;     // longest stretch period searched
    double crossfade_ms;       // crossfade at the stretch loop seam
    double stretch_limit_ms;   // longest stretch per underrun episode; <= 0 = no limit
    // Integral time of the fill controller; <= 0 leaves it proportional only. A proportional
    // controller alone settles a constant clock skew s at a fill error of s / correction_gain
    // (0.3 % skew: 15 % of the target, 9 ms at 60 ms); the integral term removes that offset.
    double integral_time_ms;
} rab_config;

typedef struct rab_stats {
    uint64_t frames_pushed;
    uint64_t frames_pulled;
    uint64_t underrun_frames;
    uint64_t overflow_drops;
    uint64_t stretched_frames;
    uint64_t stretch_events;
    double fill_ms;     // at the last pull
    double correction;  // at the last pull
} rab_stats;

typedef struct rab_bridge {
    rab_config config;
    int32_t half_taps;
    float* filter;       // phases rows of taps coefficients (heap, C allocator)
    float* ring;         // capacity frames x channels, -1..1 (heap, C allocator)
    int64_t capacity;    // frames
    uint64_t write_pos;  // absolute index of the next input frame
    double read_pos;     // absolute fractional input position of the next output frame
    double step;         // input frames per output frame
    double smoothed_error;
    double correction;
    double gain;     // 0..1, ramped
    int32_t primed;  // playback has started (never cleared)
    double prime_threshold_ms;
    float last_out[2];  // last output frame before gain
    int32_t stretching;
    double stretch_base;
    double stretch_period;
    double stretch_pos;
    uint64_t stretch_frames;  // output frames of the current stretch episode
    rab_stats stats;
    double integral_correction;  // integral part of `correction`, within +-max_correction
} rab_bridge;

// Error codes of rab_init, checked in this order before anything changes.
enum {
    RAB_OK = 0,
    RAB_ERR_NULL = 1,
    RAB_ERR_CHANNELS = 2,
    RAB_ERR_TAPS = 3,
    RAB_ERR_PHASES = 4,
    RAB_ERR_RATE = 5,
    RAB_ERR_FILTER_ALLOC = 6,
    RAB_ERR_RING_ALLOC = 7,
};

void rab_config_defaults(rab_config* config);
int rab_init(rab_bridge* bridge, const rab_config* config);
void rab_free(rab_bridge* bridge);
void rab_push(rab_bridge* bridge, const int16_t* samples, int frames);
void rab_pull(rab_bridge* bridge, int16_t* out, int frames);
double rab_fill_ms(const rab_bridge* bridge);
void rab_get_stats(const rab_bridge* bridge, rab_stats* stats);

// Moves the bridge to a new input rate without a gap: the pending input is resampled to the new
// rate (linear interpolation) into a new ring and filter, and playback state (primed, gain,
// correction, statistics) carries over. Returns RAB_OK, or an rab_init error with the bridge
// unchanged. A rate equal to the current one changes nothing.
int rab_set_input_rate(rab_bridge* bridge, double input_rate);

#ifdef __cplusplus
}
#endif
