#pragma once
// The block handling SHA-1 and SHA-256 share: 64-byte blocks fed to a
// compression function, the bytes of an unfinished block kept between
// calls, and the closing padding (0x80, zeros, the bit length big-endian).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace halvex::common::detail {

// Feeds len bytes: completes the pending block first, then compresses whole
// blocks in place and keeps the rest in block. `compress` takes the first of
// a run of whole blocks and their number.
template <typename Compress>
void md_update(std::uint8_t (&block)[64], std::size_t& pending, const std::uint8_t* p, std::uint64_t len,
               Compress compress) {
    if (pending != 0) {
        const std::size_t take = len < 64 - pending ? static_cast<std::size_t>(len) : 64 - pending;
        std::memcpy(block + pending, p, take);
        pending += take;
        p += take;
        len -= take;
        if (pending < 64) return;
        compress(block, std::uint64_t{1});
        pending = 0;
    }
    if (len >= 64) {
        compress(p, len / 64);
        p += len / 64 * 64;
        len %= 64;
    }
    if (len != 0) {
        std::memcpy(block, p, static_cast<std::size_t>(len));
        pending = static_cast<std::size_t>(len);
    }
}

// The pending bytes, 0x80, zeros and the bit length big-endian: one block
// when at most 55 bytes were pending, two otherwise.
template <typename Compress>
void md_finish(const std::uint8_t (&block)[64], std::size_t pending, std::uint64_t total, Compress compress) {
    std::uint8_t tail[128] = {};
    std::memcpy(tail, block, pending);
    tail[pending] = 0x80;
    const std::size_t tail_len = pending < 56 ? 64 : 128;
    const std::uint64_t bits = total * 8;
    for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(tail);
    if (tail_len == 128) compress(tail + 64);
}

// The state words big-endian.
inline void md_store_be(const std::uint32_t* state, int words, std::uint8_t* out) {
    for (int i = 0; i < words; ++i) {
        out[4 * i + 0] = static_cast<std::uint8_t>(state[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
    }
}

}  // namespace halvex::common::detail
