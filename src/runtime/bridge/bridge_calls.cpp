#include "runtime/bridge/bridge_calls.h"

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/dispatch.h"
#include "runtime/core/overlay_services.h"

namespace halvex::runtime {

// No branch is at address 0xFFFFFFFF: all ones is the empty slot.
StayCache g_bridge_stays = [] {
    StayCache c;
    for (std::uint64_t& slot : c.slots) slot = ~std::uint64_t{0};
    return c;
}();

void clear_bridge_stays() {
    for (std::uint64_t& slot : g_bridge_stays.slots) slot = ~std::uint64_t{0};
}

FlowAction bridge_flow_action(const FallbackRun& run, armv4t::IrOp op, std::uint32_t next) {
    using armv4t::IrOp;
    const std::uint32_t target = g_cpu.R[15];
    const std::uint32_t h = target & ~1u;
    const bool thumb = (g_cpu.cpsr & CPSR_T_BIT) != 0;
    // A call: BL, or any transfer whose link register holds the address after
    // it (MOV lr, pc then BX or LDR pc, as code in work RAM calls the
    // cartridge beyond BL's reach).
    const bool call = op == IrOp::BL || op == IrOp::BL_LO || ((g_cpu.R[14] ^ next) & ~1u) == 0;
    const bool is_static = runtime_has_static_entry(h, thumb ? 1u : 0u) != 0;
    // Calls and loops the bridge runs are offered to the overlay translator
    // like dispatch misses: code the bridge took over reaches dispatch only
    // when it returns, and a main loop never does. A synchronous compile
    // installs the overlay before the test below.
    if (!is_static) {
        const bool loop = op == IrOp::B && h < next - (thumb ? 2u : 4u);
        if (call || loop) overlay_request_compile(h, thumb);
    }
    const bool translated = is_static || overlay_routine_installed(h, thumb);
    if (translated && (run.irq_entry || run.stop_at_any_translated || !run.explicit_limit)) {
        if (call) return FlowAction::kCall;
        return run.caller_waits ? FlowAction::kTail : FlowAction::kLeave;
    }
    const bool direct = is_direct_branch(op);
    // Not while overlays may be installed: the bridge must leave a loop for
    // its overlay once that is ready.
    const bool may_stay = !translated && !overlay_was_enabled();
    const std::uint32_t branch_pc = next - (thumb ? 2u : 4u);
    if (direct && !call && may_stay) {
        stay_slot(branch_pc) = stay_key(branch_pc, target, thumb);
        return FlowAction::kStay;
    }
    // A return (any indirect transfer) to the return address of a pending
    // translated call other than the one the run stops at.
    if (op != IrOp::B && !call && runtime_call_stack_depth() > runtime_call_stack_floor()) {
        const std::uint32_t* stack = runtime_call_stack_data();
        for (std::uint32_t i = runtime_call_stack_depth(); i > runtime_call_stack_floor(); --i) {
            if (stack[i - 1] == h && h != run.stop) return FlowAction::kReturned;
        }
    }
    // A call, or a transfer with no pending translated call to return to:
    // the same transfer stays again while that holds (bridge_stays_at).
    if (may_stay && (call || runtime_call_stack_depth() <= runtime_call_stack_floor()))
        stay_slot(branch_pc) = stay_key(branch_pc, target, thumb);
    return FlowAction::kStay;
}

}  // namespace halvex::runtime
