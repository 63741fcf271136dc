// Mod function-entry hooks: named host callbacks that may take over a guest
// function at its entry. Enable flags and the counters are atomic so another
// thread may switch hooks and read the hits while the guest runs.

#include "runtime/abi/mod_hooks.h"

#include <atomic>
#include <cstring>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/core/mod_registry.h"

namespace {

// Slots 0 to g_count - 1 are in use, in registration order, which is also the order in which hooks
// are offered a call. An entry keeps the caller's name pointer, so that string must outlive the
// entry.
GbaModHookEntry g_hooks[GBA_MOD_MAX_HOOKS];
int g_count = 0;
// Number of enabled entries, kept so that a function entry with no hook on costs a single load.
std::atomic<int> g_active{0};
std::atomic<uint64_t> g_hits{0};

inline std::atomic_ref<int> enabled_flag(GbaModHookEntry& e) {
    return std::atomic_ref<int>(e.enabled);
}

}  // namespace

namespace halvex::runtime {

void reset_mod_hooks() {
    std::memset(g_hooks, 0, sizeof g_hooks);
    g_count = 0;
    g_active.store(0);
    g_hits.store(0);
}

}  // namespace halvex::runtime

extern "C" {

int gba_mod_register_function_entry_plugin(const char* name, uint32_t guest_pc, uint32_t thumb,
                                           GbaModFunctionEntryCallback cb) {
    if (name == nullptr || name[0] == '\0' || cb == nullptr || thumb > 1) return 0;
    // Thumb entries must be halfword aligned and ARM entries word aligned: 0x08000102 is accepted
    // with thumb 1 and refused with thumb 0.
    if (thumb == 1 ? (guest_pc & 1u) != 0 : (guest_pc & 3u) != 0) return 0;
    // An exact duplicate counts as success without taking a slot, even when the table is full,
    // because this search precedes the capacity test.
    for (int i = 0; i < g_count; ++i) {
        const GbaModHookEntry& e = g_hooks[i];
        if (e.guest_pc == guest_pc && e.thumb == thumb && e.callback == cb &&
            std::strcmp(e.name, name) == 0) {
            return 1;
        }
    }
    if (g_count >= GBA_MOD_MAX_HOOKS) return 0;
    g_hooks[g_count++] = GbaModHookEntry{name, guest_pc, thumb, 0, cb};
    return 1;
}

int gba_mod_set_function_hook_enabled(const char* name, int enabled) {
    if (name == nullptr || g_count == 0) return 0;
    int matched = 0;
    for (int i = 0; i < g_count; ++i) {
        if (std::strcmp(g_hooks[i].name, name) != 0) continue;
        matched = 1;
        // One name may cover several entries. The exchange yields the previous state, so g_active
        // moves only on a real change: enabling an entry twice adds 1, not 2.
        const int was = enabled_flag(g_hooks[i]).exchange(enabled ? 1 : 0);
        if (was == 0 && enabled) g_active.fetch_add(1);
        if (was == 1 && !enabled) g_active.fetch_sub(1);
    }
    return matched;
}

void gba_mod_disable_all_function_hooks(void) {
    for (int i = 0; i < g_count; ++i) enabled_flag(g_hooks[i]).store(0);
    g_active.store(0);
}

int gba_mod_function_hook_enabled(const char* name) {
    if (name == nullptr) return 0;
    for (int i = 0; i < g_count; ++i) {
        if (std::strcmp(g_hooks[i].name, name) == 0 && enabled_flag(g_hooks[i]).load() != 0) return 1;
    }
    return 0;
}

int gba_mod_function_entry(uint32_t pc, uint32_t thumb, void* cpu) {
    if (cpu == nullptr || g_active.load(std::memory_order_relaxed) == 0) return 0;
    const uint32_t p = pc & ~1u;
    const uint32_t t = thumb != 0 ? 1u : 0u;
    for (int i = 0; i < g_count; ++i) {
        GbaModHookEntry& e = g_hooks[i];
        if (enabled_flag(e).load(std::memory_order_relaxed) == 0 || e.guest_pc != p || e.thumb != t) continue;
        // A callback that returns 0 declines the call, and the copy undoes whatever it did to the
        // registers before the next hook or the guest function sees them. The first callback to
        // return nonzero ends the search, and its register changes stay.
        ArmCpuState saved;
        std::memcpy(&saved, cpu, sizeof saved);
        if (e.callback(p, static_cast<int>(t), cpu) != 0) {
            g_hits.fetch_add(1);
            return 1;
        }
        std::memcpy(cpu, &saved, sizeof saved);
    }
    return 0;
}

uint64_t gba_mod_function_hook_hits(void) {
    return g_hits.load();
}

}  // extern "C"
