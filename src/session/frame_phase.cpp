/*
 * Splits each frame's time into phases and keeps the newest records in a ring that can be saved as
 * CSV. record turns neighbouring timestamps into durations and carries the last timestamp and the
 * compile total over to the next call, so calls must come in frame order.
 */
#include "session/frame_phase.h"

#include <cinttypes>
#include <cstdio>

#include "platform/replacing_file.h"

namespace halvex {

namespace {

// Rounds down to whole microseconds: 1,999 ns gives 1. If the end is not after the start the
// result is 0, because the unsigned subtraction would wrap to a huge value.
std::uint32_t micros_between(std::uint64_t from, std::uint64_t to) {
    return to > from ? static_cast<std::uint32_t>((to - from) / 1000) : 0;
}

}  // namespace

void FramePhaseRing::record(std::uint64_t frame, std::uint64_t t0, std::uint64_t t1, std::uint64_t t2,
                            std::uint64_t t3, std::uint64_t t4, std::uint64_t t5, std::uint64_t compile_ns) {
    if (ring_.empty()) ring_.assign(kCapacity, Record{});
    Record& r = ring_[count_ % kCapacity];
    r.frame = frame;
    // A previous end of 0 means that no record came before, so the first one gets no guest time.
    r.guest_us = previous_end_ != 0 ? micros_between(previous_end_, t0) : 0;
    r.render_us = micros_between(t0, t1);
    r.present_us = micros_between(t1, t2);
    r.audio_us = micros_between(t2, t3);
    r.pump_us = micros_between(t3, t4);
    r.pacer_us = micros_between(t4, t5);
    // compile_ns is a running total, so the difference is this frame's share; the first record
    // takes all compiling so far.
    r.compile_us = static_cast<std::uint32_t>((compile_ns - previous_compile_ns_) / 1000);
    previous_end_ = t5;
    previous_compile_ns_ = compile_ns;
    ++count_;
}

std::vector<FramePhaseRing::Record> FramePhaseRing::records() const {
    std::vector<Record> out;
    const std::uint64_t held = count_ < kCapacity ? count_ : kCapacity;
    out.reserve(held);
    // After 16,386 calls i runs from 2 to 16,385, so slot 2 comes first and the overwritten slots
    // 0 and 1 come last.
    for (std::uint64_t i = count_ - held; i < count_; ++i) out.push_back(ring_[i % kCapacity]);
    return out;
}

bool FramePhaseRing::write_csv(const std::string& path) const {
    if (count_ == 0) return false;
    platform::ReplacingFile out;
    if (!out.open(path, true)) return false;
    std::FILE* f = out.file();
    std::fputs("frame,guest_us,render_us,present_us,audio_us,pump_us,pacer_us,compile_us\n", f);
    for (const Record& r : records()) {
        std::fprintf(f, "%" PRIu64 ",%u,%u,%u,%u,%u,%u,%u\n", r.frame, r.guest_us, r.render_us, r.present_us,
                     r.audio_us, r.pump_us, r.pacer_us, r.compile_us);
    }
    return out.commit();
}

}  // namespace halvex
