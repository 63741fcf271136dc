#include "common/sha1.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) && defined(__GNUC__)

// The same compression with the processor's SHA extensions, several times
// faster than the rounds above: a 16 MiB dump is identified in a few
// milliseconds instead of tens. The state is kept as ABCD in one register (A
// in the top lane) and E in the top lane of another; the message words of a
// group of four rounds sit in one register, the first word in the top lane.
__attribute__((target("sha,ssse3,sse4.1"))) void process_blocks_hw(std::uint32_t h[5],
                                                                   const std::uint8_t* block,
                                                                   std::uint64_t blocks) {
    // Reverses the 16 bytes: the big-endian words of the block, word 0 on top.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd_out = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    __m128i e_out = _mm_set_epi32(static_cast<int>(h[4]), 0, 0, 0);
    for (; blocks != 0; --blocks, block += 64) {
        const __m128i abcd_in = abcd_out;
        const __m128i e_in = e_out;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), reverse);
        __m128i abcd = abcd_in;
        __m128i before = abcd_in;  // ABCD before the previous group of rounds
                                   // Unrolled, so every test on n folds away and the words stay in registers.
#pragma GCC unroll 20
        for (int n = 0; n < 20; ++n) {
            // Words 4n..4n+3 from the four groups before: w[t] = rol1(w[t-3] ^
            // w[t-8] ^ w[t-14] ^ w[t-16]).
            if (n >= 4) {
                m[n & 3] = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(m[n & 3], m[(n + 1) & 3]), m[(n + 2) & 3]),
                    m[(n + 3) & 3]);
            }
            // E of this group: the incoming E first, then A of four rounds
            // before, rotated; added to the group's first word.
            const __m128i ew = n == 0 ? _mm_add_epi32(e_in, m[0]) : _mm_sha1nexte_epu32(before, m[n & 3]);
            before = abcd;
            switch (n / 5) {
                case 0:
                    abcd = _mm_sha1rnds4_epu32(abcd, ew, 0);
                    break;
                case 1:
                    abcd = _mm_sha1rnds4_epu32(abcd, ew, 1);
                    break;
                case 2:
                    abcd = _mm_sha1rnds4_epu32(abcd, ew, 2);
                    break;
                default:
                    abcd = _mm_sha1rnds4_epu32(abcd, ew, 3);
                    break;
            }
        }
        e_out = _mm_sha1nexte_epu32(before, e_in);
        abcd_out = _mm_add_epi32(abcd, abcd_in);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd_out, 0x1B));
    h[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e_out, 3));
}

bool processor_has_sha() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

std::atomic<bool> s_use_hw{processor_has_sha()};

#else

bool processor_has_sha() {
    return false;
}
std::atomic<bool> s_use_hw{false};
void process_blocks_hw(std::uint32_t h[5], const std::uint8_t* block, std::uint64_t blocks) {
    for (; blocks != 0; --blocks, block += 64) process_block(h, block);
}

#endif

void compress(std::uint32_t h[5], const std::uint8_t* block, std::uint64_t blocks) {
    if (s_use_hw.load(std::memory_order_relaxed)) {
        process_blocks_hw(h, block, blocks);
        return;
    }
    for (; blocks != 0; --blocks, block += 64) process_block(h, block);
}

}  // namespace

bool detail::sha1_use_processor_extensions(bool use) {
    const bool available = processor_has_sha();
    s_use_hw.store(use && available);
    return available;
}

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
    detail::md_update(block_, pending_, p, len,
                      [this](const std::uint8_t* b, std::uint64_t blocks) { compress(state_, b, blocks); });
}

Sha1Digest Sha1::finish() {
    detail::md_finish(block_, pending_, total_, [this](const std::uint8_t* b) { compress(state_, b, 1); });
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
