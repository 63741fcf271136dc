#pragma once
// The stack that guest code runs on: translated routines nest host calls for
// guest calls (bounded by the call-return stack) and for transfers between
// routines (bounded by the dispatch nesting limit).

#include <cstddef>
#include <functional>

namespace halvex::runtime {

inline constexpr std::size_t kGuestStackBytes = 16u * 1024u * 1024u;

// Runs `body` to completion on a thread with the guest stack; false when the
// thread could not be created.
bool run_on_guest_stack(std::function<void()> body);

}  // namespace halvex::runtime
