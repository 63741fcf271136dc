#pragma once
// The digest of the runtime layout overlays are compiled against
// (runtime/abi/overlay_layout.h), as this program sees it. A cached library
// must report the same digest to be loaded, and the cache folder's name
// carries it, so a program whose layout changed neither loads nor finds the
// libraries an earlier build made.

#include <cstdint>

namespace halvex {

std::uint32_t overlay_layout_digest();

}  // namespace halvex
