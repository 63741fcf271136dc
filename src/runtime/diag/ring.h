#pragma once
// A fixed ring of records that keeps the newest `kSize` (a power of two):
// the write index wraps, the count stops at the size, and copies come out
// oldest first from (write - n) modulo the size.

#include <cstdint>

namespace halvex::runtime {

template <typename Entry, std::uint32_t kSize>
struct RingCursor {
    static_assert((kSize & (kSize - 1)) == 0, "ring sizes are powers of two");
    std::uint32_t write = 0;
    std::uint32_t count = 0;

    // The slot to fill next; the record counts once it is written.
    std::uint32_t advance() {
        const std::uint32_t slot = write;
        write = (write + 1) & (kSize - 1);
        if (count < kSize) ++count;
        return slot;
    }
    void clear() { write = count = 0; }

    // Index of the i-th of the newest n records, oldest first.
    std::uint32_t recent(std::uint32_t n, std::uint32_t i) const { return (write - n + i) & (kSize - 1); }

    // Copies the newest min(count, max) records from `ring`, oldest first.
    std::uint32_t copy_recent(const Entry* ring, Entry* dst, std::uint32_t max) const {
        const std::uint32_t n = max < count ? max : count;
        for (std::uint32_t i = 0; i < n; ++i) dst[i] = ring[recent(n, i)];
        return n;
    }
};

}  // namespace halvex::runtime
