#pragma once
// Hand-written routines in the translated shape: the per-instruction frame
// and the BL call protocol, and test dispatch tables built from lists.

#include <algorithm>
#include <vector>

#include "runtime/abi/overlay_runtime_arm.h"
#include "runtime/core/dispatch_tables.h"

// Steps a-c of an instruction: address, yield test, footprint.
#define ROUTINE_INSN(addr)              \
    g_cpu.R[15] = (addr);               \
    if (runtime_should_yield()) return; \
    if (g_runtime_insn_trace) runtime_insn_fp()

// Steps e-f: the next address and the cycle charge.
#define ROUTINE_NEXT(next, cycles) \
    g_cpu.R[15] = (next);          \
    runtime_tick(cycles)

namespace halvex::runtime::testing {

// Steps 1-7 of a BL whose callee is reached through dispatch: true when the
// callee came back to the return address (the caller then charges 0 cycles
// and goes on), false when the caller must return at once.
inline bool routine_call(std::uint32_t return_address, std::uint32_t target) {
    const std::uint32_t ret = return_address & ~1u;
    g_cpu.R[14] = return_address;
    g_cpu.R[15] = target;
    runtime_call_push_return(ret);
    runtime_tick(3);
    runtime_dispatch(target);
    if (g_cpu.R[15] != ret) {
        runtime_call_cancel_return(ret);
        return false;
    }
    return true;
}

// Dispatch tables that sort themselves and stay installed while alive.
class TestTables {
public:
    TestTables(std::vector<StaticDispatchEntry> cart, std::vector<StaticDispatchEntry> bios = {})
        : cart_(sorted(std::move(cart))), bios_(sorted(std::move(bios))) {
        install_dispatch_tables(cart_.data(), static_cast<std::uint32_t>(cart_.size()), bios_.data(),
                                static_cast<std::uint32_t>(bios_.size()));
    }
    ~TestTables() { clear_dispatch_tables(); }
    TestTables(const TestTables&) = delete;
    TestTables& operator=(const TestTables&) = delete;

private:
    static std::vector<StaticDispatchEntry> sorted(std::vector<StaticDispatchEntry> v) {
        std::stable_sort(v.begin(), v.end(), [](const StaticDispatchEntry& a, const StaticDispatchEntry& b) {
            return a.pc < b.pc;
        });
        return v;
    }
    std::vector<StaticDispatchEntry> cart_;
    std::vector<StaticDispatchEntry> bios_;
};

}  // namespace halvex::runtime::testing
