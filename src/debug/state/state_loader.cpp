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
    // Byte by byte: where the file ends inside the field, the rest reads as
    // zeros.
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

// "CPU0": the register file, then the depth and that many entries. Entries
// beyond the stack's capacity must be present but are never kept.
bool valid_cpu(const Section& s) {
    SnapshotReader r = s.reader();
    if (r.remaining() < fmt::kCpuImageBytes + 4) return false;
    std::uint32_t words[fmt::kCpuWords];
    r.bytes(words, sizeof words);
    const std::uint32_t depth = r.u32();
    return r.ok() && r.remaining() / 4 >= depth;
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
    if (!valid_cpu(*c.find(fmt::kCpu))) return refuse_payload(err, fmt::kCpu);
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
