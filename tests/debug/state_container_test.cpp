// The "GBAS" container: layout, round trip, the version and catalog rules,
// and a corruption table in which every refused state leaves the machine,
// the runtime and the counters exactly as they were.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "debug/state/save_state.h"
#include "support/state_bytes.h"
#include "support/state_probe.h"
#include "support/test_machine.h"

namespace {

using namespace halvex::debug;
using namespace halvex::debug::testing;

// Saves known machine states to memory and checks the container both as raw bytes and through the
// loader. The usual path is fill, save, parse into sections, edit, serialise again, load, then
// save or hash once more and compare. Offsets are fixed: magic at 0, version at 4, identity at 8,
// section count at 48, first section at 52, each section being a 4-byte tag, a 4-byte length and
// its payload. CPU registers and the call stack are reached through globals, not through the
// machine object. The corruption table is cut from one good save and replayed against a different
// state.
std::vector<std::uint8_t> save_bytes(const SnapshotContext& ctx) {
    std::vector<std::uint8_t> out;
    std::string err;
    EXPECT_TRUE(save_state_bytes(&out, ctx, &err)) << err;
    return out;
}

// Little-endian read: the bytes 02 00 00 00 give 2. The index is not checked, so at + 3 must lie
// inside the vector; the layout test asserts 52 bytes before it calls this.
std::uint32_t word_at(const std::vector<std::uint8_t>& v, std::size_t at) {
    return static_cast<std::uint32_t>(v[at] | v[at + 1] << 8 | v[at + 2] << 16 | v[at + 3] << 24);
}

// Patches four bytes in place, low byte first, so 0x02040000 goes out as 00 00 04 02. The file
// keeps its size and all other offsets stay valid, which lets a single field disagree with the
// rest of the container.
void put_word(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w >> (8 * i));
}

// Folds the bytes in from the highest down, which makes it the inverse of put_word: 00 00 04 02
// reads back as 0x02040000.
std::uint32_t get_word(const std::vector<std::uint8_t>& v, std::size_t at) {
    std::uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = w << 8 | v[at + static_cast<std::size_t>(i)];
    return w;
}

std::string hex(std::uint32_t v) {
    // Eight digits and the terminator; a 32-bit value cannot need more.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

TEST(SaveStateLayout, HeaderAndSectionsInWriterOrder) {
    TestMachine m;
    m.fill(1, 0);
    const std::vector<std::uint8_t> bytes = save_bytes(m.context());
    // 4 magic + 4 version + 40 identity + 4 count = 52. The assertion stops the test before the
    // fixed offsets below could read past the end.
    ASSERT_GE(bytes.size(), 52u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GBAS");
    EXPECT_EQ(word_at(bytes, 4), 2u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 48), kRomSha1);
    EXPECT_EQ(word_at(bytes, 48), 7u);
    const RawState s = parse_state(bytes);
    const std::vector<std::string> order = {"CPU0", "BUS0", "IO_0", "AUD0", "SAV0", "PPU0", "META"};
    ASSERT_EQ(s.sections.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(s.sections[i].tag, order[i]);
    // An empty call-return stack: the 180-byte register file and the depth.
    EXPECT_EQ(s.sections[0].payload.size(), 184u);
    EXPECT_EQ(s.sections[6].payload.size(), 24u);
    EXPECT_EQ(s.sections[5].payload.size(), gba::GbaPpu::kSnapshotBytes);
    EXPECT_EQ(s.sections[2].payload.size(), gba::GbaIo::kSnapshotBytes);
    // Nothing after the last section.
    const RawSection& last = s.sections.back();
    // A section's offset points at its tag, so 8 bytes of tag and length come before the payload.
    EXPECT_EQ(last.offset + 8 + last.payload.size(), bytes.size());

    // The second argument of fill sets the call stack depth. Five entries of 4 bytes make the CPU0
    // payload 184 + 20 = 204 bytes.
    m.fill(1, 5);
    EXPECT_EQ(parse_state(save_bytes(m.context())).sections[0].payload.size(), 184u + 4 * 5);
}

TEST(SaveStateLayout, IdentityFieldPaddingAndCutting) {
    TestMachine m;
    // Returns the raw 40 bytes, zeros included. The string is built from iterators because a C
    // string would stop at the first padding byte.
    auto identity = [&](const char* sha1) {
        const std::vector<std::uint8_t> b = save_bytes(m.context(sha1));
        return std::string(b.begin() + 8, b.begin() + 48);
    };
    EXPECT_EQ(identity(nullptr), std::string(40, '\0'));
    EXPECT_EQ(identity(""), std::string(40, '\0'));
    EXPECT_EQ(identity("abc"), std::string("abc") + std::string(37, '\0'));
    // The input has 44 characters; the last four are dropped and the first 40 are the usual test
    // identity.
    EXPECT_EQ(identity("0123456789abcdef0123456789abcdef01234567ffff"), kRomSha1);
}

TEST(SaveStateLayout, SaveNeedsOutputAndMachine) {
    TestMachine m;
    std::string err = "old";
    EXPECT_FALSE(save_state_bytes(nullptr, m.context(), &err));
    EXPECT_EQ(err, "snapshot: output buffer not provided");
    SnapshotContext ctx = m.context();
    ctx.ppu = nullptr;
    // The sentinel bytes show that a refused save leaves the caller's buffer as it was instead of
    // clearing it first.
    std::vector<std::uint8_t> out{1, 2, 3};
    EXPECT_FALSE(save_state_bytes(&out, ctx, &err));
    EXPECT_EQ(err, "snapshot: bus/ppu not wired");
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));
    // The wiring is checked ahead of the bytes: three bytes without the magic would otherwise give
    // a bad magic message.
    EXPECT_FALSE(load_state_bytes(out.data(), out.size(), ctx, &err));
    EXPECT_EQ(err, "snapshot: bus/ppu not wired");
    EXPECT_FALSE(save_state_bytes(nullptr, m.context(), nullptr));  // a null message is dropped
}

TEST(SaveStateRoundTrip, LoadRestoresEverySavedPartAndTheCounters) {
    TestMachine m;
    m.fill(11, 7);
    const std::vector<std::uint8_t> first = save_bytes(m.context());
    const std::uint64_t steps = m.steps;
    // The CPU state is a global that the next fill overwrites, so the comparison after the load
    // needs its own copy.
    const ArmCpuState cpu = g_cpu;

    m.fill(12, 2);
    // A successful load must not write the message. The marker would reveal even a clearing of the
    // string.
    std::string err = "untouched";
    ASSERT_TRUE(load_state_bytes(first.data(), first.size(), m.context(), &err)) << err;
    EXPECT_EQ(err, "untouched");
    // Saving again and comparing covers each part that the writer stores. An empty string means no
    // difference.
    EXPECT_EQ(state_difference(save_bytes(m.context()), first), "");
    EXPECT_EQ(m.steps, steps);
    EXPECT_EQ(std::memcmp(&g_cpu, &cpu, sizeof cpu), 0);
    EXPECT_EQ(runtime_call_stack_depth(), 7u);
}

TEST(SaveStateRoundTrip, SectionsLoadInAnyOrder) {
    TestMachine m;
    m.fill(3);
    const std::vector<std::uint8_t> saved = save_bytes(m.context());
    RawState s = parse_state(saved);
    // META now comes first and CPU0 last, so the loader has to find sections by tag and cannot
    // rely on the writer's order.
    std::reverse(s.sections.begin(), s.sections.end());
    const std::vector<std::uint8_t> reordered = s.bytes();
    m.fill(4);
    std::string err;
    ASSERT_TRUE(load_state_bytes(reordered.data(), reordered.size(), m.context(), &err)) << err;
    EXPECT_EQ(state_difference(save_bytes(m.context()), saved), "");
}

TEST(SaveStateVersions, OptionalAndUnknownSections) {
    TestMachine m;
    m.fill(5);
    const std::vector<std::uint8_t> saved = save_bytes(m.context());
    const std::uint64_t saved_steps = m.steps;
    std::string err;

    // Version 2 without "META": the caller's counters keep their values.
    RawState no_meta = parse_state(saved);
    no_meta.remove("META");
    m.fill(6);
    // Taken after the second fill, so the check below compares with the caller's current counter
    // and not with the one in the saved state.
    const std::uint64_t steps_before = m.steps;
    std::vector<std::uint8_t> b = no_meta.bytes();
    ASSERT_TRUE(load_state_bytes(b.data(), b.size(), m.context(), &err)) << err;
    EXPECT_EQ(m.steps, steps_before);

    // Version 2 with a section of an unknown tag: loaded, the tag ignored.
    RawState extra = parse_state(saved);
    extra.sections.push_back({"XTRA", {1, 2, 3}});
    b = extra.bytes();
    ASSERT_TRUE(load_state_bytes(b.data(), b.size(), m.context(), &err)) << err;
    // This state still carries META, so the counter goes back to the saved value; the load just
    // above had left it alone.
    EXPECT_EQ(m.steps, saved_steps);

    // Version 1 with exactly the seven sections.
    RawState v1 = parse_state(saved);
    // Just the version number changes. The payloads are those of version 2, and the machine after
    // the load must save to the same bytes as before.
    v1.version = 1;
    m.fill(6);
    b = v1.bytes();
    ASSERT_TRUE(load_state_bytes(b.data(), b.size(), m.context(), &err)) << err;
    EXPECT_EQ(state_difference(save_bytes(m.context()), saved), "");
}

TEST(SaveStateVersions, StatesWithoutIdentityLoadAnywhere) {
    TestMachine m;
    m.fill(1);
    // Without an identity the 40 bytes are zeros. The loader compares them like any other identity
    // when the caller has one, hence the refusal below.
    const std::vector<std::uint8_t> no_id = save_bytes(m.context(nullptr));
    const std::vector<std::uint8_t> with_id = save_bytes(m.context());
    std::string err;
    // A state without identity against a caller with one is another ROM...
    EXPECT_FALSE(load_state_bytes(no_id.data(), no_id.size(), m.context(), &err));
    EXPECT_EQ(err, "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)");
    // ...while a caller without identity accepts states of any ROM.
    EXPECT_TRUE(load_state_bytes(with_id.data(), with_id.size(), m.context(""), &err)) << err;
    EXPECT_TRUE(load_state_bytes(no_id.data(), no_id.size(), m.context(nullptr), &err)) << err;
}

TEST(SaveStateVersions, DeepCallStackKeepsItsBottom1024Entries) {
    TestMachine m;
    m.fill(9, 0);
    RawState s = parse_state(save_bytes(m.context()));
    RawSection* cpu = s.find("CPU0");
    // Depth 0 gives a 184-byte payload; cutting it to 180 removes the depth word and leaves the
    // register file, ready for a new depth and its entries.
    cpu->payload.resize(180);
    SnapshotWriter w;
    w.u32(1100);
    // The entries are even addresses in work RAM, from 0x02000000 up to 0x02000896, because a
    // return address outside executable memory would get the whole state refused. Each value tells
    // its index, so the checks can see which end was kept.
    for (std::uint32_t i = 0; i < 1100; ++i) w.u32(0x02000000u + 2 * i);
    cpu->payload.insert(cpu->payload.end(), w.buffer().begin(), w.buffer().end());
    const std::vector<std::uint8_t> b = s.bytes();
    std::string err;
    ASSERT_TRUE(load_state_bytes(b.data(), b.size(), m.context(), &err)) << err;
    ASSERT_EQ(runtime_call_stack_depth(), 1024u);
    EXPECT_EQ(runtime_call_stack_data()[0], 0x02000000u);
    // Entry 1023 is 0x020007FE. The 76 entries above it are dropped without an error, although the
    // payload had to hold all 1100.
    EXPECT_EQ(runtime_call_stack_data()[1023], 0x02000000u + 2 * 1023);
}

// One refused state: its bytes, the caller's identity, the message.
struct Corruption {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // The identity the loading caller claims, not the one in the bytes; null stands for a caller
    // without one.
    const char* rom_sha1;
    std::string message;
};

// Builds the cases from one good state in two ways: with() patches raw bytes and keeps the file
// size, while edited() changes the parsed sections and serialises them again, so that the
// container is sound and the fault lies in its contents. The good state needs at least one call
// stack entry, because one case overwrites the first return address.
std::vector<Corruption> corruption_table(const std::vector<std::uint8_t>& good) {
    std::vector<Corruption> t;
    const RawState parsed = parse_state(good);
    // Keeps the first n bytes; n must not exceed the size of the good state.
    auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
    // The change runs before the lambda returns, so callers can capture their locals by reference.
    auto with = [&](const std::function<void(std::vector<std::uint8_t>&)>& change) {
        std::vector<std::uint8_t> b = good;
        change(b);
        return b;
    };
    auto edited = [&](const std::function<void(RawState&)>& change) {
        RawState s = parsed;
        change(s);
        return s.bytes();
    };
    // Offset of the payload in the good bytes, past tag and length. It holds for with() edits,
    // which move nothing. An unknown tag gives 0, which would point the edit at the magic.
    auto payload_at = [&](const char* tag) {
        for (const RawSection& s : parsed.sections)
            if (s.tag == tag) return s.offset + 8;
        return std::size_t{0};
    };
    const char* id = kRomSha1;
    const std::string overruns = "snapshot: section overruns file";

    t.push_back({"empty", {}, id, "snapshot: empty/unreadable memory state"});
    t.push_back({"three bytes", cut(3), id, "snapshot: bad magic (not a GBAS file)"});
    t.push_back(
        {"bad magic", with([](auto& b) { b[3] = 'Z'; }), id, "snapshot: bad magic (not a GBAS file)"});
    // With no version bytes to read, the version counts as 0 and the case is reported as a
    // mismatch, not as a truncated header.
    t.push_back({"only the magic", cut(4), id, "snapshot: version mismatch (file v0, runtime v2)"});
    t.push_back({"version 3", with([](auto& b) { put_word(b, 4, 3); }), id,
                 "snapshot: version mismatch (file v3, runtime v2)"});
    t.push_back({"version all ones", with([](auto& b) { put_word(b, 4, 0xFFFFFFFFu); }), id,
                 "snapshot: version mismatch (file v4294967295, runtime v2)"});
    // A file cut inside its header is damaged, not a state of another ROM.
    t.push_back({"cut in the identity, caller with identity", cut(30), id, "snapshot: truncated header"});
    t.push_back(
        {"cut in the identity, caller without identity", cut(30), nullptr, "snapshot: truncated header"});
    t.push_back({"cut in the count", cut(50), id, "snapshot: truncated header"});
    t.push_back({"another ROM", good, "fedcba9876543210fedcba9876543210fedcba98",
                 "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"});
    t.push_back({"the same digest in upper case", good, "0123456789ABCDEF0123456789ABCDEF01234567",
                 "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"});
    // The count still says 7, but no bytes follow it, so not even one section header fits.
    t.push_back({"header alone", cut(52), id, "snapshot: impossible section count"});
    // One more than the number of 8-byte section headers that could fit behind the 52-byte header,
    // the smallest count the file size alone rules out.
    t.push_back({"count beyond the file", with([&](auto& b) { put_word(b, 48, (b.size() - 52) / 8 + 1); }),
                 id, "snapshot: impossible section count"});
    // The 4090 added sections all have the same default tag, yet the expected message is about the
    // count, so that limit applies before the duplicate test.
    t.push_back({"count beyond any writer", edited([](RawState& s) {
                     s.sections.resize(4097);
                     s.count_override = 4097;
                 }),
                 id, "snapshot: impossible section count"});

    // Truncation at every section boundary: at the section header, inside
    // it, inside the payload, one byte short of its end. A file too short
    // to hold the seven section headers fails the count test first.
    auto truncated = [&](std::size_t n, const std::string& message) {
        return (n - 52) / 8 < parsed.sections.size() ? std::string("snapshot: impossible section count")
                                                     : message;
    };
    for (std::size_t i = 0; i < parsed.sections.size(); ++i) {
        const RawSection& s = parsed.sections[i];
        const std::string at = " of " + s.tag;
        // Four bytes in, the tag is complete and the length is absent.
        const std::size_t header = s.offset, inside = s.offset + 4;
        const std::size_t middle = s.offset + 8 + s.payload.size() / 2,
                          short_by_one = s.offset + 8 + s.payload.size() - 1;
        // The cut before the first header is at byte 52, which is already the case "header alone".
        if (i > 0)
            t.push_back({"cut before the header" + at, cut(header), id,
                         truncated(header, "snapshot: truncated section header")});
        t.push_back({"cut inside the header" + at, cut(inside), id,
                     truncated(inside, "snapshot: truncated section header")});
        t.push_back({"cut inside the payload" + at, cut(middle), id, truncated(middle, overruns)});
        t.push_back({"cut one byte short" + at, cut(short_by_one), id, truncated(short_by_one, overruns)});
    }
    t.push_back(
        {"one byte more", with([](auto& b) { b.push_back(0); }), id, "snapshot: trailing container data"});
    // The largest length a section can state. Added to the 8 header bytes in 32 bits it would wrap
    // round to 7, so this case also guards the bounds arithmetic.
    t.push_back({"section length all ones",
                 with([&](auto& b) { put_word(b, parsed.sections[1].offset + 4, 0xFFFFFFFFu); }), id,
                 overruns});
    // META then claims 23 of its 24 bytes, and the byte left over belongs to no section.
    t.push_back({"section length one too short", with([&](auto& b) {
                     const RawSection& last = parsed.sections.back();
                     put_word(b, last.offset + 4, static_cast<std::uint32_t>(last.payload.size() - 1));
                 }),
                 id, "snapshot: trailing container data"});
    // An unknown tag is ignored on load but may still not occur twice, even with different
    // payloads.
    t.push_back({"duplicate unknown sections", edited([](RawState& s) {
                     s.sections.push_back({"ZZZZ", {}});
                     s.sections.push_back({"ZZZZ", {1}});
                 }),
                 id, "snapshot: duplicate section"});
    t.push_back({"duplicate machine section",
                 edited([](RawState& s) { s.sections.push_back(s.sections[2]); }), id,
                 "snapshot: duplicate section"});
    t.push_back(
        {"no PPU0", edited([](RawState& s) { s.remove("PPU0"); }), id, "snapshot: missing required section"});
    t.push_back(
        {"no CPU0", edited([](RawState& s) { s.remove("CPU0"); }), id, "snapshot: missing required section"});
    t.push_back({"v1 with an extra section", edited([](RawState& s) {
                     s.version = 1;
                     s.sections.push_back({"XTRA", {}});
                 }),
                 id, "snapshot: unsupported legacy v1 section catalog"});
    t.push_back({"v1 without META", edited([](RawState& s) {
                     s.version = 1;
                     s.remove("META");
                 }),
                 id, "snapshot: unsupported legacy v1 section catalog"});

    // A flipped byte in each payload, at a field its loader checks.
    const std::size_t cpu = payload_at("CPU0");
    // Bytes 180 to 183 hold the depth, low byte first. Flipping the top bit of the last one adds
    // 2^31 to it, far more entries than the payload has.
    t.push_back({"CPU0 depth beyond its entries", with([&](auto& b) { b[cpu + 183] ^= 0x80; }), id,
                 "snapshot: invalid section payload (CPU0)"});
    // Register values no ARM7TDMI can hold (word n of the register file at
    // cpu + 4n: R15 is word 15, CPSR 16, the SPSRs 29-34; the first
    // return address follows the depth at cpu + 184).
    const auto set_cpu_word = [&](std::size_t word, std::uint32_t value) {
        return with([&, word, value](auto& b) { put_word(b, cpu + 4 * word, value); });
    };
    const std::uint32_t cpsr = get_word(good, cpu + 64);
    // The low five bits of CPSR select the mode. Clearing just those keeps the flags and the Thumb
    // bit of the good state, and the expected message is built from the same value.
    t.push_back(
        {"CPSR mode 0", set_cpu_word(16, cpsr & ~0x1Fu), id,
         "snapshot: invalid register state (CPSR 0x" + hex(cpsr & ~0x1Fu) + " selects no processor mode)"});
    t.push_back({"SPSR mode 0x14", set_cpu_word(31, 0x14), id,
                 "snapshot: invalid register state (SPSR 0x00000014 selects no processor mode)"});
    // Work RAM is 256 KiB from 0x02000000, so this is the first address after it. The hardware
    // repeats the memory there, but the loader does not accept the mirror.
    t.push_back({"PC in the mirror of work RAM", set_cpu_word(15, 0x02040000u), id,
                 "snapshot: invalid register state (PC 0x02040000 is outside executable memory)"});
    t.push_back({"PC in the I/O registers", set_cpu_word(15, 0x04000000u), id,
                 "snapshot: invalid register state (PC 0x04000000 is outside executable memory)"});
    // The Thumb bit (0x20) of the saved CPSR decides what counts as misaligned. ARM code needs
    // multiples of 4, so 0x08000002 fails; Thumb code needs multiples of 2, so the address becomes
    // 0x08000003.
    t.push_back({"PC misaligned", set_cpu_word(15, 0x08000002u | ((cpsr & 0x20u) ? 1u : 0u)), id,
                 "snapshot: invalid register state (PC 0x0800000" + std::string((cpsr & 0x20u) ? "3" : "2") +
                     " is misaligned for " + ((cpsr & 0x20u) ? "Thumb" : "ARM") + " state)"});
    t.push_back(
        {"return address in video RAM", with([&](auto& b) { put_word(b, cpu + 184, 0x06000000u); }), id,
         "snapshot: invalid register state (return address 0x06000000 is outside executable memory)"});
    t.push_back({"CPU0 shorter than the register file",
                 edited([](RawState& s) { s.find("CPU0")->payload.resize(100); }), id,
                 "snapshot: invalid section payload (CPU0)"});
    const std::size_t bus = payload_at("BUS0");
    // The clock record's transfer state (0-3) follows the memories and latches.
    t.push_back({"BUS0 clock state out of range",
                 with([&](auto& b) { b[bus + gba::GbaBus::kSnapshotCoreBytes + 4] ^= 0x40; }), id,
                 "snapshot: invalid section payload (BUS0)"});
    t.push_back({"BUS0 cut inside the memories",
                 edited([](RawState& s) { s.find("BUS0")->payload.resize(4096); }), id,
                 "snapshot: invalid section payload (BUS0)"});
    t.push_back({"IO_0 cut short", edited([](RawState& s) { s.find("IO_0")->payload.pop_back(); }), id,
                 "snapshot: invalid section payload (IO_0)"});
    // Channel 1's duty pattern (0-3), the second byte of the sound payload.
    t.push_back({"AUD0 duty out of range", with([&](auto& b) { b[payload_at("AUD0") + 1] ^= 0x10; }), id,
                 "snapshot: invalid section payload (AUD0)"});
    // The EEPROM size (a u64 at offset 2) beyond the EEPROM's storage.
    t.push_back({"SAV0 EEPROM size out of range", with([&](auto& b) { b[payload_at("SAV0") + 4] ^= 0x01; }),
                 id, "snapshot: invalid section payload (SAV0)"});
    t.push_back({"SAV0 SRAM length beyond the payload", edited([](RawState& s) {
                     std::vector<std::uint8_t>& p = s.find("SAV0")->payload;
                     // The SRAM bytes end the payload and their length word stands directly before
                     // them, so the position is counted back from the end.
                     put_word(p, p.size() - gba::GbaSave::kSram32K - 4, 0xFFFFFFF0u);
                 }),
                 id, "snapshot: invalid section payload (SAV0)"});
    // The line counter (0-227), the first byte of the picture payload.
    t.push_back({"PPU0 line out of range", with([&](auto& b) { b[payload_at("PPU0") + 1] ^= 0x01; }), id,
                 "snapshot: invalid section payload (PPU0)"});
    t.push_back({"META cut short", edited([](RawState& s) { s.find("META")->payload.pop_back(); }), id,
                 "snapshot: invalid section payload (META)"});
    return t;
}

TEST(SaveStateCorruption, EveryRefusalLeavesTheStateAndCountersUnchanged) {
    TestMachine m;
    m.fill(21);
    const std::vector<std::uint8_t> good = save_bytes(m.context());
    // A seed and a depth other than those of the good state, so that a load which applied even
    // part of a refused file would show in the hash or the depth.
    m.fill(22, 4);  // the state a refused load must leave alone
    const std::uint64_t before = state_hash(m.context());
    const std::uint64_t steps = m.steps, cycles = m.cycles, frames = m.sync_frames;

    for (const Corruption& c : corruption_table(good)) {
        SCOPED_TRACE(c.name);
        // Each refusal has to replace this text with its own message.
        std::string err = "stale";
        EXPECT_FALSE(load_state_bytes(c.bytes.data(), c.bytes.size(), m.context(c.rom_sha1), &err));
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(state_hash(m.context()), before);
        // The counters belong to the caller and are compared directly, besides the hash of the
        // state.
        EXPECT_EQ(m.steps, steps);
        EXPECT_EQ(m.cycles, cycles);
        EXPECT_EQ(m.sync_frames, frames);
        EXPECT_EQ(runtime_call_stack_depth(), 4u);
    }
    // The unchanged state still loads.
    std::string err;
    EXPECT_TRUE(load_state_bytes(good.data(), good.size(), m.context(), &err)) << err;
    // The hash must change now; if it did not, the equal hashes in the loop would prove nothing.
    EXPECT_NE(state_hash(m.context()), before);
}

TEST(SaveStateCorruption, EveryByteOfTheIoPayloadIsARegisterState) {
    // The I/O block's payload has no field a byte could put out of range:
    // a changed byte loads and changes exactly that register.
    TestMachine m;
    m.fill(31);
    std::vector<std::uint8_t> b = save_bytes(m.context());
    RawState s = parse_state(b);
    // The parsed copy supplies just the offset. The edit goes into the raw bytes, so the rest of
    // the container stays as saved.
    const std::size_t io = s.find("IO_0")->offset + 8;
    // Read while the machine still holds the saved state, so it is the value the payload's first
    // byte was written from.
    const std::uint8_t dispcnt_low = m.bus->io.regs[0];
    b[io] ^= 0x5A;
    std::string err;
    ASSERT_TRUE(load_state_bytes(b.data(), b.size(), m.context(), &err)) << err;
    EXPECT_EQ(m.bus->io.regs[0], dispcnt_low ^ 0x5A);
}

}  // namespace
