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
bool save_state_bytes(std::vector<std::uint8_t>* out, const SnapshotContext& ctx, std::string* err);
// Validates, then restores the machine, the CPU, the counters and the mods.
bool load_state_bytes(const std::uint8_t* data, std::size_t size, const SnapshotContext& ctx,
                      std::string* err);

// The same through a file. A save writes "<path>.tmp", forces it to the
// storage device and renames it over `path`, so a failed or interrupted save
// leaves the previous file whole. A load measures the file before reading it.
bool save_state(const char* path, const SnapshotContext& ctx, std::string* err);
bool load_state(const char* path, const SnapshotContext& ctx, std::string* err);

}  // namespace halvex::debug
