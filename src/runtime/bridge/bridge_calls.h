#pragma once
// What the interpreter bridge does where the flow of the code it runs
// changes: translated code (a static routine or an installed overlay) is
// called as translated code calls it, so the bridge goes on after the
// callee returns; a jump into translated code hands the rest of the run to
// it; a return to a pending call ends the bridge, so the translated caller
// that waits for it goes on natively.

#include <cstdint>

#include "armv4t/instr.h"
#include "runtime/bridge/block_cache.h"
#include "runtime/bridge/fallback_loop.h"
#include "runtime/core/call_stack_state.h"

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

// Transfers the bridge stayed at, by the transfer's address and target:
// taken again, they need no look for translated code. Whether the bridge
// stays depends on the target alone (it has no translated routine), and,
// for a transfer that is not a direct branch, on no pending translated call
// it could return to; an indirect transfer stays again without a look only
// while the call-return stack holds no such call. Staying is never wrong
// (the bridge runs the same guest code translated code would), so an entry
// may outlive the tables it was made with; it is made only while no overlay
// can be installed, so a loop the bridge runs still leaves for its overlay
// once that is ready.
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
// Whether the call-return stack holds no translated call the bridge could
// return to (entries below the floor belong to code an interrupt handler
// interrupted).
inline bool no_translated_call_pending() {
    return g_call_return_depth <= g_call_return_floor;
}
// Whether a transfer `op` to a target the bridge stayed at before stays
// again without a look: a direct branch always, any other while no
// translated call is pending.
inline bool stays_again(armv4t::IrOp op) {
    return is_direct_branch(op) || no_translated_call_pending();
}
inline bool bridge_stays_at(armv4t::IrOp op, std::uint32_t branch_pc, std::uint32_t target, bool thumb) {
    return stay_slot(branch_pc) == stay_key(branch_pc, target, thumb) && stays_again(op);
}
// The target and instruction set of a transfer, as a block notes its stay
// (block_cache.h).
inline std::uint32_t stay_target(std::uint32_t target, bool thumb) {
    return (target & ~1u) | (thumb ? 1u : 0u);
}
void clear_bridge_stays();

}  // namespace halvex::runtime
