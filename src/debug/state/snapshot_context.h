#pragma once
// What one save or load concerns: the machine, the ROM identity the state is
// tied to, the caller's three counters and the mod-state registry.

#include <cstdint>

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace halvex::debug {

class ModStateRegistry;

struct SnapshotContext {
    // The guest machine; its I/O block, sound unit and save memory are
    // reached through it.
    gba::GbaBus* bus = nullptr;
    gba::GbaPpu* ppu = nullptr;
    // SHA-1 of the running ROM as 40 hexadecimal characters. Null or empty:
    // the state carries no identity (saved as zeros, not compared on load).
    const char* rom_sha1 = nullptr;
    // Travel in the "META" section; each may be null (saved as 0, not
    // restored). The session passes its step count, its cycle count and the
    // picture processor's frame number it last synchronised to.
    std::uint64_t* steps = nullptr;
    std::uint64_t* cycles = nullptr;
    std::uint64_t* sync_frames = nullptr;
    // Providers saved in the "MODS" section; null means none.
    ModStateRegistry* mods = nullptr;
};

}  // namespace halvex::debug
