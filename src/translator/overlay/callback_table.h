#pragma once
// The callback table handed to every overlay, filled from the runtime's C
// entry points and globals, and the one entry that is the translator's own:
// slot 27, the yield test widened to a full 32-bit 0 or 1.

#include <cstdint>

#include "runtime/abi/overlay_callbacks.h"

extern "C" std::uint32_t ovl_should_yield(void);

namespace halvex {

// The version, all 47 slots and the fast-path block behind them.
void fill_overlay_callbacks(GbaOverlayCallbackBlock& block);

}  // namespace halvex
