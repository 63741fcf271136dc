// Damaged and hostile snapshot payloads for every cartridge component: cut
// short, with huge or zero lengths and sizes, out-of-range indices and random
// damage. A load either fails (reader flag cleared, state byte for byte as
// before) or leaves a state whose accesses stay in bounds. Under ASan the
// largest single allocation made while loading is also checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "common/snapshot.h"
#include "machine/cart/matrix_memory.h"
#include "machine/cart/rtc.h"
#include "machine/save/gba_save.h"
#include "platform/host_clock.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomMutations = 150;
#else
constexpr int kRandomMutations = 1000;
#endif

// --- allocation watch (ASan only) ---

std::atomic<bool> s_watching{false};
// Largest single request seen while s_watching is set; run_hostile() zeroes it before each load.
std::atomic<std::size_t> s_largest{0};

#if defined(__SANITIZE_ADDRESS__)
// Runs inside the allocator, so it must not allocate itself.
void on_malloc(const volatile void*, std::size_t size) {
    if (!s_watching.load(std::memory_order_relaxed)) return;
    std::size_t prev = s_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads prev, so the loop ends once this size is stored or a larger one is
    // already there.
    while (size > prev && !s_largest.compare_exchange_weak(prev, size)) {
    }
}
void on_free(const volatile void*) {}

void install_hooks() {
    // The static makes installation happen once per process, however many tests call this. The
    // result is not checked here; the probe allocation in run_hostile() shows whether the hook
    // works.
    static const bool s_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    (void)s_installed;
}
#else
void install_hooks() {}
#endif

// --- mutations ---

struct Field {
    // Byte position in the payload. Where variable-length blocks come first, it holds only for the
    // seed it was computed from.
    std::size_t offset;
    int width;  // 1, 4 or 8
};

// Values at or next to limits the loaders must keep, such as 0x2001 for an EEPROM size of at most
// 0x2000 and 8 for a flash state of at most 7. 0x100000000 turns into 0 if a 64-bit size is cut to
// 32 bits before it is checked.
const std::uint64_t kHostile[] = {0,
                                  1,
                                  2,
                                  6,
                                  7,
                                  8,
                                  14,
                                  0xFF,
                                  0x3FF,
                                  0x1000,
                                  0x2000,
                                  0x2001,
                                  0x8000,
                                  0x10000,
                                  0x20000,
                                  0x30000,
                                  0x7FFFFFFF,
                                  0xFFFFFFFF,
                                  0x100000000,
                                  0x7FFFFFFFFFFFFFFF,
                                  0x8000000000000000,
                                  0xFFFFFFFFFFFFFFFF};

// Writes little-endian and cuts the value to the field's width, so 0x3FF in a one-byte field
// becomes 0xFF. Bytes past the end are dropped, which matters when an earlier edit has already
// shortened the payload.
void put(Bytes& b, std::size_t at, int width, std::uint64_t v) {
    for (int i = 0; i < width && at + i < b.size(); ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Builds the damaged payloads in a fixed order from a fixed generator seed, so a failing payload
// comes back on the next run. The field list must not be empty, as the random part takes a
// remainder by its size.
std::vector<Bytes> mutations(const Bytes& seed, const std::vector<Field>& fields, std::uint32_t rng_seed) {
    std::vector<Bytes> out;
    // Truncations: every cut for short records, field edges and a spread for long ones.
    if (seed.size() <= 128) {
        for (std::size_t n = 0; n < seed.size(); ++n) out.emplace_back(seed.begin(), seed.begin() + n);
    } else {
        // Cuts at the start of a field and one and three bytes into it, so a multi-byte value is
        // only partly there.
        for (const Field& f : fields)
            for (std::size_t d : {0, 1, 3})
                if (f.offset + d < seed.size()) out.emplace_back(seed.begin(), seed.begin() + f.offset + d);
        for (std::size_t k = 1; k <= 16; ++k) out.emplace_back(seed.begin(), seed.end() - k);
        // The step keeps this to at most 61 cuts: 8259 bytes give a step of 8259 / 61 + 1 = 136.
        for (std::size_t n = 0; n < seed.size(); n += seed.size() / 61 + 1)
            out.emplace_back(seed.begin(), seed.begin() + n);
    }
    // Each field set to each hostile value.
    for (const Field& f : fields)
        for (std::uint64_t v : kHostile) {
            // One field changes in an otherwise good payload, so no other damage can hide a
            // missing check on it. A value equal to the old one, or another allowed one, may load.
            out.push_back(seed);
            put(out.back(), f.offset, f.width, v);
        }
    // Random damage: hostile values in random fields, byte flips, cuts, trailing junk.
    std::mt19937 rng(rng_seed);
    for (int i = 0; i < kRandomMutations; ++i) {
        Bytes b = seed;
        // One to three edits are applied in turn to the same copy, so junk may follow a cut.
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 4) {
                case 0: {
                    const Field& f = fields[rng() % fields.size()];
                    put(b, f.offset, f.width, kHostile[rng() % std::size(kHostile)]);
                    break;
                }
                case 1:
                    if (!b.empty()) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                    break;
                case 2:
                    // The new length is below the old one, so at least one byte goes; it can reach
                    // 0, hence the checks for an empty payload before each remainder.
                    if (!b.empty()) b.resize(rng() % b.size());
                    break;
                default:
                    b.push_back(static_cast<std::uint8_t>(rng()));
                    break;
            }
        }
        out.push_back(std::move(b));
    }
    return out;
}

// Serializes an object to bytes. It makes the seeds and, for two of the components, is also the
// fingerprint that tells whether a failed load changed anything.
template <class T>
Bytes snapshot_of(const T& obj) {
    halvex::debug::SnapshotWriter w;
    obj.serialize(w);
    return w.take();
}

// Loads every mutation into a copy of `base`. `fingerprint` captures the
// whole state; `exercise` drives accesses on a state that loaded.
template <class T>
void run_hostile(const T& base, const Bytes& seed, const std::vector<Field>& fields, std::uint32_t rng_seed,
                 const std::function<Bytes(const T&)>& fingerprint, const std::function<void(T&)>& exercise) {
    install_hooks();
#if defined(__SANITIZE_ADDRESS__)
    {  // the watch must see allocations, or its checks below prove nothing
        s_largest = 0;
        s_watching = true;
        auto probe = std::make_unique<std::uint8_t[]>(123457);
        s_watching = false;
        ASSERT_GE(s_largest.load(), 123457u);
    }
#endif
    const Bytes before = fingerprint(base);
    int failed = 0, loaded = 0;
    for (const Bytes& payload : mutations(seed, fields, rng_seed)) {
        // A fresh copy for each payload keeps one load from affecting the next. Copy and reader
        // are made before the watch starts, so their own allocations are not counted.
        T obj = base;
        halvex::debug::SnapshotReader r(payload);
        s_largest = 0;
        s_watching = true;
        obj.deserialize(r);
        // Stops the watch before the checks and fingerprints below, which allocate memory of their
        // own.
        s_watching = false;
#if defined(__SANITIZE_ADDRESS__)
        // A length taken from the payload has to be checked against the bytes that remain before
        // memory is requested; resizing first to a length of 0x7FFFFFFF would fail here.
        ASSERT_LE(s_largest.load(), payload.size() + 64) << "allocation beyond the payload";
#endif
        if (!r.ok()) {
            ++failed;
            // A failed load must be all or nothing, so deserialize() has to check the whole record
            // before it changes a member.
            ASSERT_EQ(fingerprint(obj), before)
                << "failed load changed state, payload size " << payload.size();
            continue;
        }
        ++loaded;
        exercise(obj);
        // What loaded must save and load again.
        const Bytes again = snapshot_of(obj);
        T reloaded = base;
        halvex::debug::SnapshotReader r2(again);
        reloaded.deserialize(r2);
        ASSERT_TRUE(r2.ok());
    }
    // Both outcomes must occur: a loader that refused everything, or one that accepted everything,
    // would otherwise pass.
    EXPECT_GT(failed, 0);
    EXPECT_GT(loaded, 0);
}

// --- GbaSave ---

std::vector<Field> save_fields(const gba::GbaSave& s) {
    // The EEPROM bit list (n bytes) and the flash data (m bytes) vary in length and shift what
    // follows. Byte 18 starts a fixed block of 8192 bytes, so the next field is at 18 + 8192 =
    // 8210. With n = 0, the entries 8214 and 8214 + n are the same byte.
    const std::size_t n = s.eeprom_bits.size(), m = s.flash_data.size();
    return {{0, 1},
            {1, 1},
            {2, 8},
            {10, 4},
            {14, 4},
            {18, 1},
            {8210, 4},
            {8214, 1},
            {8214 + n, 1},
            {8215 + n, 4},
            {8219 + n, 4},
            {8223 + n, 1},
            {8224 + n, 8},
            {8232 + n, 4},
            {8236 + n, 1},
            {8237 + n, 1},
            {8238 + n, 1},
            {8239 + n, 1},
            {8240 + n, 1},
            {8241 + n, 4},
            {8245 + n, 1},
            {8245 + n + m, 1},
            {8246 + n + m, 8},
            {8254 + n + m, 4},
            {8258 + n + m, 1}};
}

void send(gba::GbaSave& s, std::uint64_t bits, int count) {
    // Sends the highest bit first: 9 in 6 bits goes out as 0, 0, 1, 0, 0, 1. Positions from 64 up
    // send 0, because shifting a 64-bit value that far is undefined.
    for (int i = count - 1; i >= 0; --i)
        s.eeprom_write_bit(static_cast<std::uint16_t>(i < 64 ? (bits >> i) & 1 : 0));
}

void exercise_save(gba::GbaSave& s) {
    // The offsets lie on both sides of the 32 KiB and 64 KiB sizes, plus one far beyond either.
    for (std::uint32_t off : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x10000u, 0x1FFFFFFu}) {
        s.sram_write(off, 0x5A);
        (void)s.sram_read(off);
        (void)s.flash_read(off);
    }
    for (std::uint32_t a : {0x0000u, 0x5555u, 0xF000u, 0xFFFFu}) {
        s.flash_write(a, 0x11);  // whatever state was loaded, continue it
        (void)s.flash_read(a);
    }
    for (std::uint8_t cmd : {0xB0, 0xA0, 0x80}) {
        s.flash_write(0x5555, 0xAA);
        s.flash_write(0x2AAA, 0x55);
        s.flash_write(0x5555, cmd);
        // 0xFFFF is the top of the 64 KiB window, where a wrong bank or size would reach past the
        // flash array.
        s.flash_write(0xFFFF, cmd == 0x80 ? 0xAA : 0x01);
    }
    // A read is 68 bits long, so 80 calls run past its end from whatever position was loaded.
    for (int i = 0; i < 80; ++i) (void)s.eeprom_read_bit();  // finish any loaded read
    const int bits = static_cast<int>(std::min<std::uint32_t>(s.eeprom_addr_bits, 64));
    send(s, 3, 2);
    // All address bits set asks for the highest block; with 14 bits that is 0x3FFF, far above the
    // 1024 blocks of an 8 KiB part. The read and the write request both use it.
    send(s, 0xFFFFFFFF, bits);
    send(s, 0, 1);
    for (int i = 0; i < 70; ++i) (void)s.eeprom_read_bit();
    send(s, 2, 2);
    send(s, 0xFFFFFFFF, bits);
    // A write request is the start bits 1 and 0, the address, 64 data bits and a closing 0.
    send(s, 0x0123456789ABCDEF, 64);
    send(s, 0, 1);
    (void)s.sram_bytes();
    (void)s.flash_bytes();
    (void)s.eeprom_bytes();
}

TEST(HostilePayload, SaveMemory) {
    // seeds[0] stays unconfigured, so a save with no memory at all is covered too.
    std::vector<gba::GbaSave> seeds(6);
    seeds[1].configure_sram(0x8000);
    seeds[2].configure_flash(0x10000);
    seeds[2].flash_id_mode = true;
    seeds[3].configure_flash(0x20000);
    seeds[3].flash_bank = 1;
    // 7 is the last flash state the loader accepts, as 8 is refused in the next test, so the seed
    // lies right at the limit.
    seeds[3].flash_state = 7;
    seeds[4].configure_eeprom(512);
    // A read request for block 9 with one bit fetched, then a write request that stops after its
    // address, so the snapshot is taken in mid-transfer.
    send(seeds[4], 3, 2);
    send(seeds[4], 9, 6);
    send(seeds[4], 0, 1);
    (void)seeds[4].eeprom_read_bit();
    send(seeds[4], 2, 2);
    send(seeds[4], 5, 6);
    seeds[5].configure_eeprom(8192);
    seeds[5].configure_flash(0x20000);
    seeds[5].configure_sram(0x10000);
    send(seeds[5], 3, 2);
    // An 8192-byte part takes 14 address bits and has 8192 / 8 = 1024 blocks; 0x3FF is the last.
    send(seeds[5], 0x3FF, 14);

    // Each seed's payload is loaded over a live machine that has every kind.
    gba::GbaSave live;
    live.configure_eeprom(64);
    live.configure_flash(0x10000);
    live.configure_sram(0x8000);
    // A byte other than the default gives a failed load some content to lose.
    live.sram_write(3, 0x33);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(i);
        run_hostile<gba::GbaSave>(live, snapshot_of(seeds[i]), save_fields(seeds[i]),
                                  100 + static_cast<std::uint32_t>(i), snapshot_of<gba::GbaSave>,
                                  exercise_save);
    }
}

TEST(HostilePayload, SaveMemoryNamedViolations) {
    gba::GbaSave good;
    good.configure_eeprom(512);
    good.configure_flash(0x20000);
    good.configure_sram(0x8000);
    const Bytes seed = snapshot_of(good);
    // No EEPROM bits were sent, so the bit list is empty and the offsets below are those of
    // save_fields() with n = 0. Only fields behind the flash data need m added.
    const std::size_t m = good.flash_data.size();
    struct Case {
        const char* what;
        std::size_t offset;
        int width;
        std::uint64_t value;
    };
    // Each row breaks one rule in a payload that is otherwise good, so the refusal can be traced
    // to the field named.
    const Case cases[] = {
        {"eeprom size above 8 KiB", 2, 8, 8193},
        {"eeprom size 0 while enabled", 2, 8, 0},
        {"address width 7", 10, 4, 7},
        {"bit count beyond the payload", 8210, 4, 0xFFFFFFFF},
        {"read position past 67", 8219, 4, 68},
        {"flash size 0 while enabled", 8224, 8, 0},
        {"flash size 0x30000", 8224, 8, 0x30000},
        {"flash state 8", 8238, 1, 8},
        {"flash bank 2 of 2", 8240, 1, 2},
        {"flash length beyond the payload", 8241, 4, 0x7FFFFFFF},
        {"flash length 0 with a 128 KiB part", 8241, 4, 0},
        {"sram size 0 while enabled", 8246 + m, 8, 0},
        {"sram size 0x9000", 8246 + m, 8, 0x9000},
    };
    gba::GbaSave live;
    live.configure_sram(0x10000);
    live.sram_write(0, 1);
    const Bytes before = snapshot_of(live);
    for (const Case& c : cases) {
        Bytes b = seed;
        put(b, c.offset, c.width, c.value);
        halvex::debug::SnapshotReader r(b);
        // The same object is used for all rows, which works only because a refused load leaves it
        // as it was.
        live.deserialize(r);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(snapshot_of(live), before) << c.what;
    }
}

// --- GbaRtc ---

class FixedClock final : public halvex::platform::HostClock {
public:
    // A leap day, two seconds before midnight. The clock never moves, so fingerprints taken at
    // different times can be compared.
    halvex::platform::LocalDateTime local_now() const override { return {2024, 2, 29, 4, 23, 59, 58}; }
    std::int64_t monotonic_ns() const override { return 7'000'000'000; }
};

// Adds the time offsets, the baseline flag and the upper byte of the state to the snapshot, so a
// failed load that disturbs only these is noticed as well.
Bytes rtc_fingerprint(const gba::GbaRtc& rtc) {
    Bytes b = snapshot_of(rtc);
    halvex::debug::SnapshotWriter w;
    w.u64(static_cast<std::uint64_t>(rtc.offset));
    w.u64(static_cast<std::uint64_t>(rtc.baseline));
    w.u64(static_cast<std::uint64_t>(rtc.baseline_steady));
    w.u8(rtc.baseline_set);
    w.u8(static_cast<std::uint8_t>(rtc.state >> 8));
    const Bytes extra = w.take();
    b.insert(b.end(), extra.begin(), extra.end());
    return b;
}

void exercise_rtc(gba::GbaRtc& rtc) {
    for (int i = 0; i < 80; ++i) rtc.clock_bit(i & 1);
    // Bit 2 keeps the chip selected, bit 0 toggles the clock, and bit 3 of i becomes the data pin:
    // i = 9 writes 4 | 1 | 2 = 7. The data level therefore changes every four clocks.
    for (int i = 0; i < 64; ++i) rtc.gpio_write(static_cast<std::uint8_t>(4 | (i & 1) | ((i >> 2) & 2)));
    (void)rtc.now();
    rtc.load_datetime();
    rtc.commit_write();
}

TEST(HostilePayload, RealTimeClock) {
    const FixedClock clock;
    gba::GbaRtc rtc;
    rtc.host_clock = &clock;
    Bytes rom(64, 0);
    std::memcpy(rom.data() + 20, "SIIRTC_V", 8);
    rtc.configure(rom.data(), rom.size());
    // Mid-transfer: a date-and-time read two bytes in.
    rtc.gpio_write(0x1);
    // Select rises while the clock is already high, which opens the transfer.
    rtc.gpio_write(0x5);
    for (int i = 7; i >= 0; --i) {
        // The command goes out highest bit first on pin 1, set while the clock is low and held as
        // it rises. A 1 bit is written as 0x6 and then 0x7.
        const std::uint8_t sio = static_cast<std::uint8_t>(((0x65 >> i) & 1) << 1);
        rtc.gpio_write(static_cast<std::uint8_t>(0x4 | sio));
        rtc.gpio_write(static_cast<std::uint8_t>(0x5 | sio));
    }
    // 19 clocks are two whole bytes and three bits, so the snapshot also stops inside a byte.
    for (int i = 0; i < 19; ++i) rtc.clock_bit(false);
    ASSERT_EQ(rtc.state, 2);
    const Bytes seed = snapshot_of(rtc);
    ASSERT_EQ(seed.size(), gba::GbaRtc::kRecordSize);

    std::vector<Field> fields;
    // The fields cover bytes 0 to 41 without a gap: 7 + 2 * 8 + 10 + 8 + 1 = 42. That is short
    // enough for mutations() to try every cut.
    for (std::size_t i = 0; i < 7; ++i) fields.push_back({i, 1});
    fields.push_back({7, 8});
    fields.push_back({15, 8});
    for (std::size_t i = 23; i < 33; ++i) fields.push_back({i, 1});
    fields.push_back({33, 8});
    fields.push_back({41, 1});

    gba::GbaRtc live;
    live.host_clock = &clock;
    live.configure(rom.data(), rom.size());
    live.control = 0x40;
    run_hostile<gba::GbaRtc>(live, seed, fields, 7, rtc_fingerprint, exercise_rtc);

    // The named limits.
    struct Case {
        std::size_t offset;
        std::uint8_t value;
    };
    // kHostile has no 4, so the refusal of exactly 4 in byte 4 is tested only here.
    for (const Case& c : {Case{4, 4}, Case{4, 0xFF}, Case{6, 8}, Case{6, 0xFF}, Case{30, 8}}) {
        Bytes b = seed;
        b[c.offset] = c.value;
        gba::GbaRtc obj = live;
        halvex::debug::SnapshotReader r(b);
        obj.deserialize(r);
        EXPECT_FALSE(r.ok()) << c.offset << "=" << int{c.value};
        EXPECT_EQ(rtc_fingerprint(obj), rtc_fingerprint(live));
    }
}

// --- GbaMatrixMemory ---

void exercise_matrix(gba::GbaMatrixMemory& m) {
    std::uint64_t phys = 0;
    // The step is 2 short of 0x200, so accesses drift across the 0x200 grid; the one at 0x1FE ends
    // at 0x202 and crosses an edge. The loop also runs past 0x2000, where the 16 table entries
    // end.
    for (std::uint64_t off = 0; off < 0x2400; off += 0x1FE) (void)m.translate(off, 4, &phys);
    // Maps the last 0x200 bytes of a 64 MiB image to the last slot, 15 * 0x200 = 0x1E00. The write
    // to 0x08800100 comes last because it acts on the three values before it.
    m.write32(0x08800104, 0x3FFFE00);
    m.write32(0x08800108, 0x1E00);
    m.write32(0x0880010C, 1);
    m.write32(0x08800100, 1);
    (void)m.translate(0x1E00, 4, &phys);
}

TEST(HostilePayload, RomWindowMapper) {
    Bytes rom(0x100, 0);
    rom[0xAC] = 'M';
    gba::GbaMatrixMemory saved;
    // The size given is 64 MiB but the array has only 0x100 bytes, so this test may translate
    // addresses but must not read ROM data through them.
    saved.configure(rom.data(), 0x4000000);
    saved.write32(0x08800104, 0x2000000);
    saved.write32(0x08800108, 0);
    saved.write32(0x0880010C, 2);
    saved.write32(0x08800100, 1);
    const Bytes seed = snapshot_of(saved);
    // 1 + 8 + 6 * 4 + 16 * 4 = 97 bytes, the same layout as the field list below.
    ASSERT_EQ(seed.size(), 97u);

    std::vector<Field> fields = {{0, 1}, {1, 8}, {9, 4}, {13, 4}, {17, 4}, {21, 4}, {25, 4}, {29, 4}};
    for (std::size_t i = 0; i < 16; ++i) fields.push_back({33 + 4 * i, 4});

    gba::GbaMatrixMemory live;
    // Nothing is mapped by hand here, so mappings that leak in from a refused payload change the
    // fingerprint.
    live.configure(rom.data(), 0x4000000);
    run_hostile<gba::GbaMatrixMemory>(live, seed, fields, 11, snapshot_of<gba::GbaMatrixMemory>,
                                      exercise_matrix);
}

}  // namespace
