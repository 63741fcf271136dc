#pragma once
// Where each presented frame's time went: guest code, rendering, presenting,
// sound, input, pacing and run-time compiling, for the last 16,384 frames,
// written at the end as "HALVEX_FRAME_PHASE".

#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

class FramePhaseRing {
public:
    static constexpr std::size_t kCapacity = 16'384;

    struct Record {
        std::uint64_t frame = 0;
        std::uint32_t guest_us = 0, render_us = 0, present_us = 0, audio_us = 0, pump_us = 0, pacer_us = 0,
                      compile_us = 0;
    };

    // t0..t5 are steady-clock nanoseconds: frame work start, after render,
    // after present, after sound, after input, after pacing. `compile_ns` is
    // the game thread's run-time compile time so far. Guest time runs from
    // the previous record's t5 to t0.
    void record(std::uint64_t frame, std::uint64_t t0, std::uint64_t t1, std::uint64_t t2, std::uint64_t t3,
                std::uint64_t t4, std::uint64_t t5, std::uint64_t compile_ns);

    std::uint64_t count() const { return count_; }
    // The records held, oldest first.
    std::vector<Record> records() const;

    // Writes the CSV (header and the records held, oldest first) through
    // "<path>.tmp". Nothing without records. False when it cannot be written.
    bool write_csv(const std::string& path) const;

private:
    std::vector<Record> ring_;
    std::uint64_t count_ = 0;
    std::uint64_t previous_end_ = 0;
    std::uint64_t previous_compile_ns_ = 0;
};

}  // namespace halvex
