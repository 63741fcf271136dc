// Hostile patches: valid IPS, IPS32 and BPS patches are mutated at random
// (bit flips, byte stores, truncation, insertion, deletion, duplication) and
// applied. Under the sanitizer build this shows that no patch reads or writes
// out of bounds; everywhere it shows that a refused patch leaves the outputs
// untouched. BPS mutants are mostly resealed with a fresh patch CRC so they
// reach the action parser instead of stopping at the checksum.

#include <gtest/gtest.h>

#include <random>

#include "launcher/patch/rom_patch.h"
#include "support/apply_patch.h"
#include "support/patch_builder.h"

namespace {

using namespace halvex::launcher::test;
constexpr int kMutantsPerFormat = 4000;

// Mutated offsets and sizes ask for images of any size; a small limit keeps
// the oversized ones cheap to refuse while the real checks run unchanged.
constexpr size_t kMutantImageLimit = size_t{1} << 20;

bool rom_patch_small(const void* s, size_t sn, const void* p, size_t pn, std::uint8_t** out, size_t* on) {
    return halvex::launcher::rom_patch_apply_limited(s, sn, p, pn, out, on, kMutantImageLimit);
}

bool ips_small(const void* s, size_t sn, const void* p, size_t pn, std::uint8_t** out, size_t* on) {
    return halvex::launcher::ips_apply_limited(s, sn, p, pn, out, on, kMutantImageLimit);
}

Bytes pattern(std::size_t n) {
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 29 + 11);
    return v;
}

void mutate(Bytes& b, std::mt19937& rng) {
    auto pick = [&rng](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    static constexpr std::uint8_t kEdgeBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    switch (rng() % 7) {
        case 0:
            if (!b.empty()) b[pick(b.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (!b.empty()) b[pick(b.size())] = static_cast<std::uint8_t>(rng());
            break;
        case 2:
            if (!b.empty()) b[pick(b.size())] = kEdgeBytes[rng() % sizeof kEdgeBytes];
            break;
        case 3:
            b.resize(pick(b.size() + 1));
            break;
        case 4: {
            const std::size_t at = pick(b.size() + 1);
            const std::size_t n = 1 + rng() % 8;
            for (std::size_t i = 0; i < n; ++i)
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
            break;
        }
        case 5: {
            const std::size_t at = pick(b.size());
            const std::size_t n = std::min<std::size_t>(b.size() - at, 1 + rng() % 8);
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                    b.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        default: {
            const std::size_t at = pick(b.size());
            const std::size_t n = std::min<std::size_t>(b.size() - at, 1 + rng() % 16);
            const Bytes slice(b.begin() + static_cast<std::ptrdiff_t>(at),
                              b.begin() + static_cast<std::ptrdiff_t>(at + n));
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), slice.begin(), slice.end());
            break;
        }
    }
}

struct Outcome {
    int applied = 0;
    int refused = 0;
};

Outcome run_mutants(PatchFn fn, const Bytes& source, const Bytes& original, bool reseal, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Outcome outcome;
    for (int i = 0; i < kMutantsPerFormat; ++i) {
        Bytes patch = original;
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) mutate(patch, rng);
        if (reseal && rng() % 4 != 0) reseal_bps(patch);
        const auto image = apply_patch(fn, source, patch);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "mutant " << i << " of seed " << seed;
            return outcome;
        }
        if (image) {
            EXPECT_LE(image->size(), kMutantImageLimit);
            ++outcome.applied;
        } else {
            ++outcome.refused;
        }
    }
    return outcome;
}

TEST(RomPatchMutation, IpsMutantsNeverCorruptOrLeak) {
    const Bytes source = pattern(300);
    const Bytes patch = IpsBuilder()
                            .record(0, {1, 2, 3})
                            .run(100, 40, 0xEE)
                            .record(290, pattern(30))
                            .run(400, 10, 1)
                            .finish();
    const Outcome o = run_mutants(rom_patch_small, source, patch, false, 1);
    // Many IPS mutants are still valid patches; both paths must be exercised.
    EXPECT_GT(o.applied, 0);
    EXPECT_GT(o.refused, 0);
}

TEST(RomPatchMutation, Ips32MutantsNeverCorruptOrLeak) {
    const Bytes patch =
        IpsBuilder(true).record(2, {9, 9}).run(0x1000, 64, 0x11).record(0x20, pattern(12)).finish();
    const Outcome o = run_mutants(ips_small, {}, patch, false, 2);
    EXPECT_GT(o.applied, 0);
    EXPECT_GT(o.refused, 0);
}

TEST(RomPatchMutation, BpsMutantsNeverCorruptOrLeak) {
    const Bytes source = pattern(200);
    Bytes target(source.begin(), source.begin() + 50);
    const Bytes inserted = {'t', 'i', 'd', 'e'};
    target.insert(target.end(), inserted.begin(), inserted.end());
    target.insert(target.end(), source.begin() + 120, source.begin() + 150);
    const Bytes repeat(target.begin() + 10, target.begin() + 30);
    target.insert(target.end(), repeat.begin(), repeat.end());
    const std::uint8_t last = target.back();
    target.insert(target.end(), 25, last);
    const Bytes patch = BpsBuilder(source.size(), target.size(), "meta")
                            .source_read(50)
                            .target_read(inserted)
                            .source_copy(30, 120)
                            .target_copy(20, 10)
                            .target_copy(25, static_cast<std::int64_t>(target.size() - 25 - 1) - 30)
                            .finish(source, target);
    ASSERT_EQ(apply_patch(bps_apply, source, patch), target);
    const Outcome o = run_mutants(rom_patch_small, source, patch, true, 3);
    EXPECT_GT(o.refused, 0);
}

}  // namespace
