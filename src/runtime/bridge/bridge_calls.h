#pragma once
// What the interpreter bridge does where the flow of the code it runs
// changes: translated code (a static routine or an installed overlay) is
// called as translated code calls it, so the bridge goes on after the
// callee returns; a jump into translated code hands the rest of the run to
// it; a return to a pending call ends the bridge, so the translated caller
// that waits for it goes on natively.

#include <cstdint>

#include "armv4t/instr.h"
#include "runtime/bridge/fallback_loop.h"

namespace halvex::runtime {

enum class FlowAction : std::uint8_t {
    kStay,      // interpret on
    kLeave,     // end the run: the session's loop dispatches the new address
    kCall,      // call the translated routine at R15, then go on at the return address
    kTail,      // dispatch R15 and end the run, as translated code leaves a routine
    kReturned,  // R15 is a pending return address below the stop: popped, end the run
};

// The action for the instruction `op` that moved R15 away from `next` (the
// address after it), with g_cpu holding the state after it. Asks the
// overlay translator for the calls and loops it finds without a routine.
FlowAction bridge_flow_action(const FallbackRun& run, armv4t::IrOp op, std::uint32_t next);

// Direct branches (B) the bridge stayed at, by the branch's address and
// target: taken again, they need no look for translated code. Staying is
// never wrong (the bridge runs the same guest code translated code would),
// so an entry may outlive the tables it was made with; it is made only
// while no overlay can be installed, so a loop the bridge runs still
// leaves for its overlay once that is ready.
struct StayCache {
    static constexpr std::uint32_t kSlots = 512;
    std::uint64_t slots[kSlots];
};
extern StayCache g_bridge_stays;

inline std::uint64_t stay_key(std::uint32_t branch_pc, std::uint32_t target, bool thumb) {
    return (std::uint64_t{branch_pc} << 32) | (target & ~1u) | (thumb ? 1u : 0u);
}
inline std::uint64_t& stay_slot(std::uint32_t branch_pc) {
    return g_bridge_stays.slots[(branch_pc >> 1) & (StayCache::kSlots - 1)];
}
inline bool bridge_stays_at(std::uint32_t branch_pc, std::uint32_t target, bool thumb) {
    return stay_slot(branch_pc) == stay_key(branch_pc, target, thumb);
}
void clear_bridge_stays();

}  // namespace halvex::runtime
