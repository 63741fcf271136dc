#pragma once
// Loading one overlay library: its interface version tested, its
// overlay_init handed the callback table, its routine func_%08X resolved.
// A library of another version (or without `overlay_abi`) is unloaded and
// deleted, so the next run that needs the function builds it anew; one
// without `overlay_init` or without the routine is unloaded and kept.

#include <cstdint>
#include <string>

#include "runtime/abi/overlay_callbacks.h"

namespace halvex {

// "func_%08X": the routine an overlay exports for its function at pc.
std::string overlay_export_name(std::uint32_t pc);

// On success *module holds the loaded library (it stays loaded for the rest
// of the process) and *fn its routine. On failure `error` (when not null)
// receives the reason and nothing stays loaded. `callbacks` is the table of
// a GbaOverlayCallbackBlock whenever the overlay's code will run: overlays
// built by an optimising compiler read the block behind the table.
bool load_and_resolve(const std::string& dll_path, std::uint32_t pc, const GbaOverlayCallbacks* callbacks,
                      void** module, void (**fn)(), std::string* error);

}  // namespace halvex
