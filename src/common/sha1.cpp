#include "common/sha1.h"

#include <cstring>

#include "common/hex.h"
#include "common/md_blocks.h"

namespace halvex::common {
namespace {

inline std::uint32_t rol(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

inline std::uint32_t load_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Rounds are unrolled with the message schedule kept as a rolling 16-word
// window, so a block stays in registers. t is a constant in every expansion,
// so the schedule test folds away.
#define SHA1_W(t)    \
    ((t) < 16        \
         ? w[(t)&15] \
         : (w[(t)&15] = rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1)))
#define SHA1_ROUND(t, a, b, c, d, e, f, k)      \
    do {                                        \
        e += rol(a, 5) + (f) + (k) + SHA1_W(t); \
        b = rol(b, 30);                         \
    } while (0)
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define SHA1_R5(t, F, k)                             \
    SHA1_ROUND(t, a, b, c, d, e, F(b, c, d), k);     \
    SHA1_ROUND(t + 1, e, a, b, c, d, F(a, b, c), k); \
    SHA1_ROUND(t + 2, d, e, a, b, c, F(e, a, b), k); \
    SHA1_ROUND(t + 3, c, d, e, a, b, F(d, e, a), k); \
    SHA1_ROUND(t + 4, b, c, d, e, a, F(c, d, e), k)
#define SHA1_R20(t, F, k)  \
    SHA1_R5(t, F, k);      \
    SHA1_R5(t + 5, F, k);  \
    SHA1_R5(t + 10, F, k); \
    SHA1_R5(t + 15, F, k)

void process_block(std::uint32_t h[5], const std::uint8_t* block) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    SHA1_R20(0, SHA1_F1, 0x5A827999u);
    SHA1_R20(20, SHA1_F2, 0x6ED9EBA1u);
    SHA1_R20(40, SHA1_F3, 0x8F1BBCDCu);
    SHA1_R20(60, SHA1_F2, 0xCA62C1D6u);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

#undef SHA1_W
#undef SHA1_ROUND
#undef SHA1_F1
#undef SHA1_F2
#undef SHA1_F3
#undef SHA1_R5
#undef SHA1_R20

}  // namespace

void Sha1::reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
    total_ = 0;
    pending_ = 0;
}

void Sha1::update(const void* data, std::uint64_t len) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (p == nullptr || len == 0) return;
    total_ += len;
    detail::md_update(block_, pending_, p, len, [this](const std::uint8_t* b) { process_block(state_, b); });
}

Sha1Digest Sha1::finish() {
    detail::md_finish(block_, pending_, total_, [this](const std::uint8_t* b) { process_block(state_, b); });
    Sha1Digest out;
    detail::md_store_be(state_, 5, out.bytes.data());
    reset();
    return out;
}

Sha1Digest sha1(const void* data, std::uint64_t len) {
    Sha1 hasher;
    hasher.update(data, len);
    return hasher.finish();
}

std::string Sha1Digest::hex() const {
    char text[41];
    hex_lower(bytes.data(), bytes.size(), text);
    return std::string(text, 40);
}

}  // namespace halvex::common
