#pragma once
// SHA-1 (FIPS 180-4), used to identify ROM and BIOS dumps: one-shot or fed in
// pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace halvex::common {

struct Sha1Digest {
    std::array<std::uint8_t, 20> bytes{};

    // 40 lower-case hexadecimal digits, two per byte in order.
    std::string hex() const;
};

namespace detail {
// The compression runs on the processor's SHA extensions when it has them.
// Tests compare the two ways: false forces the portable rounds, true the
// extensions when present. Returns whether the processor has them. Not to
// be called while another thread hashes.
bool sha1_use_processor_extensions(bool use);
}  // namespace detail

// Incremental SHA-1: update() any number of times with pieces of any size,
// then finish() once; the digest equals sha1() of the pieces joined. Whole
// 64-byte blocks are hashed straight from the caller's buffer; only a partial
// block is copied. No allocation.
class Sha1 {
public:
    Sha1() { reset(); }

    // Drops what was fed and starts a new message.
    void reset();
    // A null `data` adds nothing.
    void update(const void* data, std::uint64_t len);
    // The digest of everything fed since the last reset; the object is then
    // reset, ready for the next message.
    Sha1Digest finish();

private:
    std::uint32_t state_[5];
    std::uint64_t total_ = 0;  // bytes fed so far
    std::uint8_t block_[64];
    std::size_t pending_ = 0;  // bytes waiting in block_
};

// A null `data` counts as an empty message.
Sha1Digest sha1(const void* data, std::uint64_t len);

}  // namespace halvex::common
