// A bounded mutation run over a saved state: thousands of damaged copies
// (flipped bits, changed lengths and counts, cut or grown files, moved
// section headers), each loaded into a machine with mod providers. No
// input may crash the loader, and every refused one must leave the
// machine, the runtime, the counters and the providers exactly as they
// were. Run under the sanitizers as well.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "debug/state/mod_state_registry.h"
#include "debug/state/save_state.h"
#include "support/state_bytes.h"
#include "support/state_probe.h"
#include "support/test_machine.h"
#include "support/test_mods.h"

namespace {

using namespace halvex::debug;
using namespace halvex::debug::testing;

// Saves a state from one filling of the machine, refills the machine with other contents, then
// offers edited copies of that state to the loader and compares a snapshot after each refusal. The
// mutator learns the section layout once from the good bytes and starts every copy from them, so
// damage does not pile up from file to file. The machine, however, carries over between rounds:
// after an accepted copy the good state is loaded and the expected snapshot retaken, or the next
// refusal would be compared with stale values.
constexpr int kMutatedFiles = 10'000;

class Mutator {
public:
    Mutator(const std::vector<std::uint8_t>& good, std::uint32_t seed) : good_(good), rng_(seed) {
        const RawState s = parse_state(good);
        // The file header: 4 bytes of magic, 4 of version, 40 of identity and 4 of section count
        // make 52.
        hot_.push_back({0, 52});
        for (const RawSection& sec : s.sections) {
            const std::size_t payload = sec.offset + 8, end = payload + sec.payload.size();
            hot_.push_back({sec.offset, payload});
            // At most 64 bytes from each end of a payload count as hot. A 100-byte payload gives
            // its bytes 0-63 and 36-99, which overlap; a 5-byte one gives the whole payload twice.
            hot_.push_back({payload, std::min(end, payload + 64)});
            hot_.push_back({end - std::min<std::size_t>(sec.payload.size(), 64), end});
            boundaries_.push_back(sec.offset);
        }
        // The end of the file is a place to cut, but no header starts there, so case 7 leaves this
        // last entry out of its draw.
        boundaries_.push_back(good.size());
    }

    void mutate(std::vector<std::uint8_t>& b) {
        b = good_;
        const int edits = 1 + static_cast<int>(rng_() % 3);
        // A cut or an erase can leave nothing, and position() would then take a remainder by zero,
        // so the edits stop at an empty copy.
        for (int e = 0; e < edits && !b.empty(); ++e) {
            switch (rng_() % 8) {
                case 0:
                case 1:
                    b[position(b)] ^= static_cast<std::uint8_t>(1u << (rng_() % 8));
                    break;
                case 2:
                    b[position(b)] = static_cast<std::uint8_t>(rng_());
                    break;
                case 3: {
                    const std::size_t at = position(b);
                    // Fewer than four bytes are left for a word; the edit is spent without a
                    // change.
                    if (at + 4 > b.size()) break;
                    const std::uint32_t values[] = {0u,
                                                    1u,
                                                    7u,
                                                    8u,
                                                    0x7FFFFFFFu,
                                                    0x80000000u,
                                                    0xFFFFFFFFu,
                                                    static_cast<std::uint32_t>(b.size()),
                                                    static_cast<std::uint32_t>(b.size() - at),
                                                    static_cast<std::uint32_t>(rng_() % 1025)};
                    const std::uint32_t v = values[rng_() % std::size(values)];
                    // Low byte first, at any alignment.
                    for (int i = 0; i < 4; ++i)
                        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
                    break;
                }
                case 4: {  // cut near a section boundary, or anywhere
                    // Lands from 8 bytes before a boundary to 8 after it. The first boundary is
                    // 52, so the subtraction cannot wrap, and the min below keeps a target past
                    // the end from growing the file.
                    std::size_t n = rng_() % 2 ? boundaries_[rng_() % boundaries_.size()] + rng_() % 17 - 8
                                               : rng_() % b.size();
                    b.resize(std::min(n, b.size()));
                    break;
                }
                case 5:  // grow
                    for (std::uint32_t i = 1 + rng_() % 16; i > 0; --i)
                        b.push_back(static_cast<std::uint8_t>(rng_()));
                    break;
                case 6: {  // insert or remove bytes inside
                    const std::size_t at = position(b);
                    const std::size_t n = 1 + rng_() % 8;
                    if (rng_() % 2) {
                        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), n,
                                 static_cast<std::uint8_t>(rng_()));
                    } else {
                        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                                b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + n)));
                    }
                    break;
                }
                case 7: {  // one section header copied over another
                    const std::size_t from = boundaries_[rng_() % (boundaries_.size() - 1)];
                    const std::size_t to = boundaries_[rng_() % (boundaries_.size() - 1)];
                    // Offsets come from the good layout, while an earlier edit may have shortened
                    // or shifted the copy. The header is read from the good bytes, so it arrives
                    // undamaged.
                    if (from + 8 <= b.size() && to + 8 <= b.size())
                        std::copy(good_.begin() + static_cast<std::ptrdiff_t>(from),
                                  good_.begin() + static_cast<std::ptrdiff_t>(from + 8),
                                  b.begin() + static_cast<std::ptrdiff_t>(to));
                    break;
                }
            }
        }
    }

private:
    // Mostly the fields a loader checks; sometimes anywhere.
    std::size_t position(const std::vector<std::uint8_t>& b) {
        std::size_t at;
        if (rng_() % 4 == 0) {
            at = rng_() % b.size();
        } else {
            const auto& [lo, hi] = hot_[rng_() % hot_.size()];
            at = lo + rng_() % (hi - lo);
        }
        // Hot ranges describe the good file; a shortened copy may end before them, so the position
        // is pulled back to its last byte.
        return std::min(at, b.size() - 1);
    }

    // Not a copy: the good bytes must outlive the mutator and stay unchanged, since the offsets
    // below are theirs.
    const std::vector<std::uint8_t>& good_;
    std::mt19937 rng_;
    std::vector<std::pair<std::size_t, std::size_t>> hot_;
    std::vector<std::size_t> boundaries_;
};

TEST(SaveStateMutation, DamagedStatesNeverCrashOrLoadInPart) {
    TestMachine m;
    TestMod a{"alpha", 1, {1, 2, 3, 4, 5}};
    TestMod b{"beta", 2, {6}};
    ModStateRegistry registry;
    std::string err;
    ASSERT_TRUE(registry.register_provider(a.provider(), &err));
    ASSERT_TRUE(registry.register_provider(b.provider(), &err));
    SnapshotContext ctx = m.context();
    ctx.mods = &registry;

    m.fill(41, 6);
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(save_state_bytes(&good, ctx, &err)) << err;
    // Seed, halted flag and call depth (6 against 2) all differ from the saved state, so a partial
    // load would show.
    m.fill(42, 2);
    a.state = {0xA};
    b.state = {0xB};

    struct Snapshot {
        std::uint64_t hash;
        std::uint64_t steps, cycles, frames;
        // Compared here because state_hash leaves the providers out.
        std::vector<std::uint8_t> a, b;
        bool operator==(const Snapshot&) const = default;
    };
    auto snapshot = [&] {
        return Snapshot{state_hash(ctx), m.steps, m.cycles, m.sync_frames, a.state, b.state};
    };
    Snapshot expected = snapshot();

    Mutator mutator(good, 2024);
    std::vector<std::uint8_t> bytes;
    std::map<std::string, int> refusals;
    int accepted = 0;
    for (int i = 0; i < kMutatedFiles; ++i) {
        mutator.mutate(bytes);
        // Cleared so that a refusal without a message is caught below.
        err.clear();
        if (load_state_bytes(bytes.data(), bytes.size(), ctx, &err)) {
            // A damage the format cannot see (a memory byte, a counter):
            // start again from the good state.
            ++accepted;
            ASSERT_TRUE(load_state_bytes(good.data(), good.size(), ctx, &err)) << err;
            expected = snapshot();
            continue;
        }
        ++refusals[err];
        ASSERT_FALSE(err.empty()) << "file " << i;
        ASSERT_TRUE(snapshot() == expected)
            << "file " << i << " was refused (" << err << ") but changed the state";
    }
    std::printf("[ stats    ] %d of %d mutated states loaded, the rest refused:\n", accepted, kMutatedFiles);
    for (const auto& [message, n] : refusals) std::printf("[ stats    ] %6d  %s\n", n, message.c_str());
    // Guards the run itself: with more than half refused, the unchanged-state check has really
    // been exercised.
    EXPECT_GT(kMutatedFiles - accepted, kMutatedFiles / 2);
}

}  // namespace
