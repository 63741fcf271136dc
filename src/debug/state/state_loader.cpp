// load_state_bytes: validate everything, then replace everything.
//
// The first phase maps the container's sections, checks the catalog of
// sections against the version, reads every section payload the way its
// loader will (the machine components through their validate_snapshot) and
// runs the mods' preflight. Only then does the second phase replace the
// register file, the call-return stack, each component, the counters and
// the mods' state, each from its own reader over its payload.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/snapshot.h"
#include "debug/state/mod_state_registry.h"
#include "debug/state/rom_identity.h"
#include "debug/state/runtime_link.h"
#include "debug/state/save_state.h"
#include "debug/state/state_format.h"
#include "machine/bus/gba_bus.h"
#include "machine/ppu/gba_ppu.h"

namespace halvex::debug {

namespace {

namespace fmt = state_format;

struct Section {
    std::uint32_t tag = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    SnapshotReader reader() const { return SnapshotReader(data, size); }
};

struct Container {
    std::uint32_t version = 0;
    std::vector<Section> sections;

    const Section* find(std::uint32_t tag) const {
        for (const Section& s : sections)
            if (s.tag == tag) return &s;
        return nullptr;
    }
};

bool fail(std::string* err, std::string message) {
    if (err) *err = std::move(message);
    return false;
}

std::string tag_text(std::uint32_t tag) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(tag >> (8 * i));
        s[static_cast<std::size_t>(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

bool refuse_payload(std::string* err, std::uint32_t tag) {
    return fail(err, "snapshot: invalid section payload (" + tag_text(tag) + ")");
}

constexpr std::uint32_t kMachineTags[] = {fmt::kCpu, fmt::kBus, fmt::kIo, fmt::kAudio, fmt::kSave, fmt::kPpu};

// Header, section map and section catalog: the checks that need no
// component.
bool map_container(const std::uint8_t* data, std::size_t size, const SnapshotContext& ctx, Container* out,
                   std::string* err) {
    if (data == nullptr || size == 0) return fail(err, "snapshot: empty/unreadable memory state");
    if (size < sizeof fmt::kMagic || std::memcmp(data, fmt::kMagic, sizeof fmt::kMagic) != 0)
        return fail(err, "snapshot: bad magic (not a GBAS file)");

    SnapshotReader header(data, size);
    std::uint8_t magic[sizeof fmt::kMagic];
    header.bytes(magic, sizeof magic);
    const std::uint32_t version = header.u32();
    if (version != fmt::kVersion && version != fmt::kLegacyVersion) {
        return fail(err, "snapshot: version mismatch (file v" + std::to_string(version) + ", runtime v" +
                             std::to_string(fmt::kVersion) + ")");
    }
    // A file that ends inside the header is damaged, whatever part of the
    // identity field it still holds: not a state of another ROM.
    if (size < fmt::kHeaderBytes) return fail(err, "snapshot: truncated header");
    unsigned char stored[fmt::kIdentityBytes];
    for (unsigned char& b : stored) b = header.u8();
    const RomIdentity expected = rom_identity(ctx.rom_sha1);
    if (expected.present && std::memcmp(stored, expected.bytes, sizeof stored) != 0)
        return fail(err, "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)");
    const std::uint32_t count = header.u32();
    if (!header.ok()) return fail(err, "snapshot: truncated header");
    if (count > (size - fmt::kHeaderBytes) / fmt::kSectionHeaderBytes || count > fmt::kMaxSections)
        return fail(err, "snapshot: impossible section count");

    Container c;
    c.version = version;
    c.sections.reserve(count);
    std::size_t pos = fmt::kHeaderBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - pos < fmt::kSectionHeaderBytes) return fail(err, "snapshot: truncated section header");
        SnapshotReader rec(data + pos, fmt::kSectionHeaderBytes);
        const std::uint32_t tag = rec.u32();
        const std::uint32_t length = rec.u32();
        pos += fmt::kSectionHeaderBytes;
        if (length > size - pos) return fail(err, "snapshot: section overruns file");
        if (c.find(tag) != nullptr) return fail(err, "snapshot: duplicate section");
        c.sections.push_back(Section{tag, data + pos, length});
        pos += length;
    }
    if (pos != size) return fail(err, "snapshot: trailing container data");
    for (std::uint32_t tag : kMachineTags)
        if (c.find(tag) == nullptr) return fail(err, "snapshot: missing required section");
    if (version == fmt::kLegacyVersion && (count != 7 || c.find(fmt::kMeta) == nullptr))
        return fail(err, "snapshot: unsupported legacy v1 section catalog");
    *out = std::move(c);
    return true;
}

// Word indices of the "CPU0" register image.
constexpr std::size_t kPcWord = 15;
constexpr std::size_t kCpsrWord = 16;
constexpr std::size_t kFirstSpsrWord = 29;
constexpr std::size_t kSpsrWords = 6;
constexpr std::uint32_t kThumbBit = 1u << 5;

// The ARM7TDMI's seven modes; the other 25 values of the mode field select
// no register bank, and the processor cannot be in them.
bool mode_exists(std::uint32_t psr) {
    switch (psr & 0x1Fu) {
        case 0x10:  // User
        case 0x11:  // FIQ
        case 0x12:  // IRQ
        case 0x13:  // Supervisor
        case 0x17:  // Abort
        case 0x1B:  // Undefined
        case 0x1F:  // System
            return true;
        default:
            return false;
    }
}

// Memory the game's code can run from: the BIOS, the two work RAMs (not
// their mirrors) and the cartridge ROM in its three wait-state windows, up
// to the ROM's size.
bool executable(std::uint32_t address, const gba::GbaBus& bus) {
    if (address < 0x4000u) return true;
    if (address >= 0x02000000u && address < 0x02040000u) return true;
    if (address >= 0x03000000u && address < 0x03008000u) return true;
    if (address >= 0x08000000u && address < 0x0E000000u) {
        const std::uint64_t offset = (address - 0x08000000u) & 0x01FFFFFFu;
        return bus.rom_size == 0 || offset < bus.rom_size;
    }
    return false;
}

std::string hex32(std::uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// "CPU0": the register file, then the depth and that many entries. Entries
// beyond the stack's capacity must be present but are never kept. Values no
// ARM7TDMI can hold are refused with the reason in *why: a status register
// in a mode that does not exist (a saved one may also be all zero, as it is
// before its mode is first entered), a PC misaligned for the state the T bit
// selects or outside executable memory, a return address outside it.
bool valid_cpu(const Section& s, const gba::GbaBus& bus, std::string* why) {
    SnapshotReader r = s.reader();
    if (r.remaining() < fmt::kCpuImageBytes + 4) return false;
    std::uint32_t words[fmt::kCpuWords];
    for (std::uint32_t& w : words) w = r.u32();
    const std::uint32_t depth = r.u32();
    if (!r.ok() || r.remaining() / 4 < depth) return false;

    const std::uint32_t cpsr = words[kCpsrWord];
    if (!mode_exists(cpsr)) {
        *why = "CPSR " + hex32(cpsr) + " selects no processor mode";
        return false;
    }
    for (std::size_t i = 0; i < kSpsrWords; ++i) {
        const std::uint32_t spsr = words[kFirstSpsrWord + i];
        if (spsr != 0 && !mode_exists(spsr)) {
            *why = "SPSR " + hex32(spsr) + " selects no processor mode";
            return false;
        }
    }
    const std::uint32_t pc = words[kPcWord];
    const bool thumb = (cpsr & kThumbBit) != 0;
    if ((pc & (thumb ? 1u : 3u)) != 0) {
        *why = "PC " + hex32(pc) + " is misaligned for " + (thumb ? "Thumb" : "ARM") + " state";
        return false;
    }
    if (!executable(pc, bus)) {
        *why = "PC " + hex32(pc) + " is outside executable memory";
        return false;
    }
    const std::uint32_t kept =
        depth < runtime_link::kCallStackCapacity ? depth : runtime_link::kCallStackCapacity;
    for (std::uint32_t i = 0; i < kept; ++i) {
        const std::uint32_t entry = r.u32();
        if (!executable(entry & ~1u, bus)) {
            *why = "return address " + hex32(entry) + " is outside executable memory";
            return false;
        }
    }
    return true;
}

bool valid_meta(const Section& s) {
    return s.size >= fmt::kMetaBytes;
}

template <class Component>
bool valid_component(const Component& c, const Section& s) {
    SnapshotReader r = s.reader();
    return c.validate_snapshot(r) && r.ok();
}

// Every payload is read the way its loader will read it; any that its
// loader would refuse refuses the whole state.
bool validate_payloads(const Container& c, const SnapshotContext& ctx, std::string* err) {
    const gba::GbaBus& bus = *ctx.bus;
    std::string why;
    if (!valid_cpu(*c.find(fmt::kCpu), bus, &why)) {
        if (why.empty()) return refuse_payload(err, fmt::kCpu);
        return fail(err, "snapshot: invalid register state (" + why + ")");
    }
    if (!valid_component(bus, *c.find(fmt::kBus))) return refuse_payload(err, fmt::kBus);
    if (!valid_component(bus.io, *c.find(fmt::kIo))) return refuse_payload(err, fmt::kIo);
    if (!valid_component(bus.audio, *c.find(fmt::kAudio))) return refuse_payload(err, fmt::kAudio);
    if (!valid_component(bus.save, *c.find(fmt::kSave))) return refuse_payload(err, fmt::kSave);
    if (!valid_component(*ctx.ppu, *c.find(fmt::kPpu))) return refuse_payload(err, fmt::kPpu);
    const Section* meta = c.find(fmt::kMeta);
    if (meta != nullptr && !valid_meta(*meta)) return refuse_payload(err, fmt::kMeta);
    return true;
}

bool preflight_mods(const Container& c, const SnapshotContext& ctx, std::string* err) {
    const bool active = ctx.mods != nullptr && ctx.mods->provider_count() > 0;
    if (c.version == fmt::kLegacyVersion && active)
        return fail(err, "snapshot: legacy v1 has no MODS migration for active mod catalog");
    const Section* mods = c.find(fmt::kMods);
    if (active && mods == nullptr) return fail(err, "snapshot: missing MODS section for active mod catalog");
    if (mods == nullptr) return true;
    // Without a registry the section must describe no provider at all.
    ModStateRegistry none;
    const ModStateRegistry& registry = ctx.mods != nullptr ? *ctx.mods : none;
    SnapshotReader r = mods->reader();
    std::string message;
    if (!registry.preflight(r, &message))
        return fail(err, message.empty() ? std::string("snapshot: MODS preflight failed") : message);
    return true;
}

[[noreturn]] void abort_restore(const char* what) {
    std::fprintf(stderr, "[halvex:debug] snapshot: %s refused a payload it had accepted; aborting\n", what);
    std::abort();
}

template <class Component>
void restore_component(Component& c, const Section& s, const char* what) {
    SnapshotReader r = s.reader();
    c.deserialize(r);
    if (!r.ok()) abort_restore(what);
}

void restore_cpu(const Section& s) {
    SnapshotReader r = s.reader();
    std::uint32_t words[fmt::kCpuWords];
    for (std::uint32_t& w : words) w = r.u32();
    const std::uint32_t depth = r.u32();
    const std::uint32_t kept =
        depth < runtime_link::kCallStackCapacity ? depth : runtime_link::kCallStackCapacity;
    std::uint32_t entries[runtime_link::kCallStackCapacity];
    for (std::uint32_t i = 0; i < kept; ++i) entries[i] = r.u32();
    runtime_link::write_cpu(words);
    runtime_link::restore_call_stack(entries, kept);
}

void restore_meta(const Section& s, const SnapshotContext& ctx) {
    SnapshotReader r = s.reader();
    const std::uint64_t steps = r.u64();
    const std::uint64_t cycles = r.u64();
    const std::uint64_t sync_frames = r.u64();
    if (ctx.steps) *ctx.steps = steps;
    if (ctx.cycles) *ctx.cycles = cycles;
    if (ctx.sync_frames) *ctx.sync_frames = sync_frames;
}

}  // namespace

bool load_state_bytes(const std::uint8_t* data, std::size_t size, const SnapshotContext& ctx,
                      std::string* err) {
    if (ctx.bus == nullptr || ctx.ppu == nullptr) return fail(err, "snapshot: bus/ppu not wired");
    Container c;
    if (!map_container(data, size, ctx, &c, err)) return false;
    if (!validate_payloads(c, ctx, err)) return false;
    if (!preflight_mods(c, ctx, err)) return false;

    // Nothing below can be refused.
    gba::GbaBus& bus = *ctx.bus;
    restore_cpu(*c.find(fmt::kCpu));
    restore_component(bus, *c.find(fmt::kBus), "BUS0");
    restore_component(bus.io, *c.find(fmt::kIo), "IO_0");
    restore_component(bus.audio, *c.find(fmt::kAudio), "AUD0");
    restore_component(bus.save, *c.find(fmt::kSave), "SAV0");
    restore_component(*ctx.ppu, *c.find(fmt::kPpu), "PPU0");
    if (const Section* meta = c.find(fmt::kMeta)) restore_meta(*meta, ctx);
    const Section* mods = c.find(fmt::kMods);
    if (mods != nullptr && ctx.mods != nullptr && ctx.mods->provider_count() > 0) {
        SnapshotReader r = mods->reader();
        std::string message;
        if (!ctx.mods->restore(r, &message)) {
            std::fprintf(stderr, "[halvex:debug] %s; aborting\n", message.c_str());
            std::abort();
        }
    }
    runtime_link::resync_after_load(ctx.bus, ctx.ppu);
    return true;
}

}  // namespace halvex::debug
