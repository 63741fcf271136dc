// save_state_bytes: the header, then one section per part of the machine in
// a fixed order. Each payload is built whole in a writer of its own, so its
// length is known before its section header is written.

#include <cstring>
#include <string>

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

void append_section(SnapshotWriter& out, std::uint32_t tag, const std::vector<std::uint8_t>& payload) {
    out.u32(tag);
    out.u32(static_cast<std::uint32_t>(payload.size()));
    out.bytes(payload.data(), payload.size());
}

template <class Component>
void append_component(SnapshotWriter& out, std::uint32_t tag, const Component& c) {
    SnapshotWriter w;
    c.serialize(w);
    append_section(out, tag, w.buffer());
}

std::vector<std::uint8_t> cpu_payload() {
    SnapshotWriter w;
    std::uint32_t words[fmt::kCpuWords];
    runtime_link::read_cpu(words);
    for (std::uint32_t v : words) w.u32(v);
    const std::uint32_t depth = runtime_link::call_stack_depth();
    const std::uint32_t* entries = runtime_link::call_stack_entries();
    w.u32(depth);
    for (std::uint32_t i = 0; i < depth; ++i) w.u32(entries[i]);
    return w.take();
}

std::vector<std::uint8_t> meta_payload(const SnapshotContext& ctx) {
    SnapshotWriter w;
    w.u64(ctx.steps ? *ctx.steps : 0);
    w.u64(ctx.cycles ? *ctx.cycles : 0);
    w.u64(ctx.sync_frames ? *ctx.sync_frames : 0);
    return w.take();
}

}  // namespace

bool save_state_bytes(std::vector<std::uint8_t>* out, const SnapshotContext& ctx, std::string* err) {
    if (out == nullptr) {
        if (err) *err = "snapshot: output buffer not provided";
        return false;
    }
    if (ctx.bus == nullptr || ctx.ppu == nullptr) {
        if (err) *err = "snapshot: bus/ppu not wired";
        return false;
    }
    const RomIdentity identity = rom_identity(ctx.rom_sha1);

    // The catalog first: a provider that fails stops the save before
    // anything else is done.
    const bool with_mods = ctx.mods != nullptr && ctx.mods->provider_count() > 0;
    SnapshotWriter mods;
    if (with_mods) {
        std::string message;
        if (!ctx.mods->serialize(mods, &message)) {
            // A provider may fail without a word; the caller still learns why
            // nothing was saved.
            if (err) *err = message.empty() ? std::string("snapshot: MODS save failed") : message;
            return false;
        }
    }

    runtime_link::settle_devices(ctx.bus, ctx.ppu);
    const gba::GbaBus& bus = *ctx.bus;

    SnapshotWriter w;
    w.bytes(fmt::kMagic, sizeof fmt::kMagic);
    w.u32(fmt::kVersion);
    w.bytes(identity.bytes, sizeof identity.bytes);
    w.u32(with_mods ? 8 : 7);
    append_section(w, fmt::kCpu, cpu_payload());
    append_component(w, fmt::kBus, bus);
    append_component(w, fmt::kIo, bus.io);
    append_component(w, fmt::kAudio, bus.audio);
    append_component(w, fmt::kSave, bus.save);
    append_component(w, fmt::kPpu, *ctx.ppu);
    append_section(w, fmt::kMeta, meta_payload(ctx));
    if (with_mods) append_section(w, fmt::kMods, mods.buffer());

    *out = w.take();
    return true;
}

}  // namespace halvex::debug
