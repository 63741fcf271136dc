#pragma once
// Plain state of the sound unit: the four tone channels, the two Direct Sound
// FIFOs, the master controls and the sample-event bookkeeping. Behaviour lives
// in GbaAudio; save states, the debug server and tests read these fields alike.

#include <cstdint>

namespace gba {

struct GbaAudioState {
    // Channel 2: square wave with envelope and length.
    struct Square {
        bool active = false;
        std::uint8_t duty = 2;     // duty pattern 0-3
        std::uint8_t length = 64;  // loaded as 64 - n
        bool length_enable = false;
        std::uint8_t env_initial = 0;
        bool env_up = false;
        std::uint8_t env_step = 0;  // 0 stops the envelope
        std::uint8_t volume = 0;
        std::uint16_t freq = 0;        // 11-bit frequency value
        std::uint32_t freq_timer = 0;  // cycles toward the next duty step
        std::uint8_t duty_pos = 0;
        std::uint32_t env_timer = 0;     // samples since the last envelope step
        std::uint32_t length_timer = 0;  // samples since the last length step
    };

    // Channel 1: channel 2 plus the frequency sweep.
    struct SweepSquare : Square {
        std::uint8_t sweep_shift = 0;
        bool sweep_down = false;
        std::uint8_t sweep_time = 0;  // 0 stops the sweep
        std::uint32_t sweep_timer = 0;
    };

    // Channel 3: 4-bit samples from wave RAM, one or two 32-sample banks.
    struct WaveChannel {
        bool active = false;
        bool dac_on = false;
        bool two_banks = false;
        std::uint8_t bank = 0;
        std::uint16_t length = 256;  // loaded as 256 - n
        bool length_enable = false;
        std::uint8_t volume_code = 0;
        bool force_75 = false;
        std::uint16_t freq = 0;
        std::uint32_t freq_timer = 0;
        std::uint8_t pos = 0;  // sample position 0-63
        std::uint32_t length_timer = 0;
        // Bank 0 in bytes 0-15, bank 1 in 16-31; high nibble plays first.
        std::uint8_t wave_ram[32] = {};
    };

    // Channel 4: LFSR noise with envelope and length.
    struct NoiseChannel {
        bool active = false;
        std::uint8_t length = 64;
        bool length_enable = false;
        std::uint8_t env_initial = 0;
        bool env_up = false;
        std::uint8_t env_step = 0;
        std::uint8_t volume = 0;
        std::uint8_t divisor_code = 0;
        bool width7 = false;
        std::uint8_t shift = 0;
        std::uint16_t lfsr = 0x7FFF;
        std::uint32_t freq_timer = 0;
        std::uint32_t env_timer = 0;
        std::uint32_t length_timer = 0;
    };

    struct DirectFifo {
        std::uint32_t words[8] = {};
        std::uint8_t write = 0;
        std::uint8_t read = 0;
        std::uint8_t count = 0;        // words queued, 0-8
        std::uint32_t shift_word = 0;  // word being played, low byte next
        std::uint8_t bytes_remaining = 0;
        std::int8_t samples[16] = {};  // the FIFO's sample in each slot of the event
    };

    SweepSquare ch1;
    Square ch2;
    WaveChannel ch3;
    NoiseChannel ch4;

    bool master_enable = false;
    std::uint8_t vol_left = 7;
    std::uint8_t vol_right = 7;
    bool ch1_left = false, ch1_right = false;
    bool ch2_left = false, ch2_right = false;
    bool ch3_left = false, ch3_right = false;
    bool ch4_left = false, ch4_right = false;
    std::uint8_t psg_ratio = 1;

    DirectFifo fifo_a;
    DirectFifo fifo_b;
    // Routing: output sides, clocking timer (false = timer 0), full volume.
    bool a_left = false, a_right = false, a_timer = false, a_full = false;
    bool b_left = false, b_right = false, b_timer = false, b_full = false;

    std::uint16_t soundbias = 0x200;
    std::uint32_t cycles_per_sample = 512;  // 512 >> resolution
    // Cycles into the current 1,024-cycle event; starts full so the first
    // tick completes an event at once.
    std::uint32_t cycle_accumulator = 1024;

    std::uint64_t ring_write = 0;
    std::uint64_t ring_read = 0;
    std::uint64_t samples_generated = 0;  // sequence number of the next sample

    std::int16_t event_samples[16] = {};
    std::uint32_t event_done = 0;  // slots of the current event already produced

    std::uint32_t trace_write = 0;
    std::uint32_t trace_count = 0;
};

}  // namespace gba
