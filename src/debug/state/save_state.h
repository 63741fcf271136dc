#pragma once
// Save states in the "GBAS" container: the guest register file with the
// call-return stack, every machine component's payload, three caller
// counters and, when a registry with providers takes part, the mods' state.
//
// Loading is all or nothing: every structural check, every section payload
// and the mods' preflight pass before the first byte of state is replaced;
// on a refusal the machine, the runtime and the mods are exactly as before.
//
// Every function reports a failure as false and one message in *err (its old
// contents replaced; null drops it); success leaves *err untouched. The
// caller holds the guest still (no guest code runs during a call).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "debug/state/snapshot_context.h"

namespace halvex::debug {

// On success replaces *out with the complete state; on failure leaves it.
// Failures: "snapshot: output buffer not provided", "snapshot: bus/ppu not
// wired", or a mod provider's own message ("snapshot: MODS save failed" when
// it gave none).
//
// When ctx.bus and ctx.ppu are the runtime's active machine, the cycles the
// devices still owe the CPU are handed to them first (short of the next
// device event, so nothing the guest can see happens), so the saved devices
// and the saved registers describe the same instant.
bool save_state_bytes(std::vector<std::uint8_t>* out, const SnapshotContext& ctx, std::string* err);

// Validates the whole state, then restores the register file, the
// call-return stack (at most its bottom 1024 entries), every machine
// component, the counters of "META" (those whose pointer is set) and the
// mods. Refusals, in the order they are checked:
//   "snapshot: bus/ppu not wired"
//   "snapshot: empty/unreadable memory state"
//   "snapshot: bad magic (not a GBAS file)"
//   "snapshot: version mismatch (file vN, runtime v2)"
//   "snapshot: ROM SHA-1 mismatch (state was saved against a different ROM)"
//       (only when ctx.rom_sha1 is set; compared byte for byte)
//   "snapshot: truncated header"
//   "snapshot: impossible section count"
//   "snapshot: truncated section header"
//   "snapshot: section overruns file"
//   "snapshot: duplicate section"
//   "snapshot: trailing container data"
//   "snapshot: missing required section"
//   "snapshot: unsupported legacy v1 section catalog"
//   "snapshot: invalid section payload (TAG)": a payload its loader refuses
//       (cut short, or a field out of range), TAG being the section's tag
//   "snapshot: legacy v1 has no MODS migration for active mod catalog"
//   "snapshot: missing MODS section for active mod catalog"
//   the mod registry's message ("snapshot: MODS preflight failed" when none)
//
// When ctx.bus and ctx.ppu are the runtime's active machine, the load also
// drops what the runtime held for the replaced state (the device cycles
// owed, the DMA stall, the event horizon, the idle-loop sites). What belongs
// to the caller's own bookkeeping (its frame pacing, the guest clock, the
// instruction footprint, the count of state loads) is the caller's to reset.
bool load_state_bytes(const std::uint8_t* data, std::size_t size, const SnapshotContext& ctx,
                      std::string* err);

// The same through a file.
//
// save_state writes "<path>.tmp", forces it to the storage device and
// renames it over `path`, so a failed or interrupted save leaves the
// previous file whole (a path that names no regular file, such as a device,
// is written directly). Failures: those of save_state_bytes (no file is
// opened), "snapshot: cannot open for write: <path>: <reason>", "snapshot:
// write failed: <path>: <reason>" (the system's reason: a full disk, a
// file-size limit).
bool save_state(const char* path, const SnapshotContext& ctx, std::string* err);

// load_state measures the file before reading it. Failures: "snapshot:
// cannot open for read: <path>: <reason>" (also for a directory), "snapshot:
// empty/unreadable: <path>", "snapshot: file too large: <path>" (larger than
// any state can be, refused before anything is read), "snapshot: read
// failed: <path>", then those of load_state_bytes.
bool load_state(const char* path, const SnapshotContext& ctx, std::string* err);

}  // namespace halvex::debug
