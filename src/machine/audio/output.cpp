// The reading side of the sound unit: draining the output ring for the host
// and copying records out of the capture ring.

#include <algorithm>
#include <cstring>

#include "machine/audio/gba_audio.h"

namespace gba {

std::size_t GbaAudio::samples_available() const {
    return static_cast<std::size_t>((ring_write + kRingSize - ring_read) % kRingSize);
}

// Hands out every unread sample up to `max`, oldest first. The host resamples
// from output_rate(); at the higher resolutions a frame produces more than a
// fixed per-frame budget, so callers size their drain by samples_available().
std::size_t GbaAudio::drain_samples(std::int16_t* dst, std::size_t max) {
    std::size_t copied = 0;
    while (copied < max && ring_read != ring_write) {
        const std::size_t end = ring_write > ring_read ? ring_write : kRingSize;
        const std::size_t n = std::min<std::size_t>(max - copied, end - ring_read);
        std::memcpy(dst + copied, ring.data() + ring_read, n * sizeof(std::int16_t));
        copied += n;
        ring_read = (ring_read + n) % kRingSize;
    }
    return copied;
}

std::uint64_t GbaAudio::query_capture(std::uint64_t first_seq, std::uint64_t max, CapSample* out,
                                      std::uint64_t& actual_first) const {
    if (capture.empty() || max == 0) {
        actual_first = first_seq;
        return 0;
    }
    const std::uint64_t oldest = samples_generated > kCaptureSize ? samples_generated - kCaptureSize : 0;
    const std::uint64_t start = std::max(first_seq, oldest);
    actual_first = start;
    if (start >= samples_generated) return 0;
    const std::uint64_t count = std::min(max, samples_generated - start);
    for (std::uint64_t i = 0; i < count; ++i) out[i] = capture[(start + i) % kCaptureSize];
    return count;
}

}  // namespace gba
