#pragma once
// What the miss handler and the self-heal reports ask of the translator
// overlays: compile requests, installed routines and their counters. The
// overlay loader installs its functions here when it starts; without them
// overlays count as off (no request is queued, nothing is installed, every
// counter is 0). Dispatching into installed overlays goes through
// g_runtime_overlay_dispatch_hook (runtime/dispatch.h).

#include <cstdint>

namespace halvex::runtime {

struct OverlayServices {
    // Asks for native code for the routine at pc (bit 0 clear); the result
    // says whether it was installed at once.
    bool (*request_compile)(std::uint32_t pc, bool thumb) = nullptr;
    // True when an overlay routine is installed for (pc, instruction set);
    // *calls (when not null) receives how often it ran.
    bool (*query)(std::uint32_t pc, bool thumb, std::uint64_t* calls) = nullptr;
    // Installed routines, their calls, requests in flight, failed addresses;
    // a null pointer skips that value.
    void (*counters)(std::uint64_t* healed, std::uint64_t* native_calls, std::uint64_t* in_flight,
                     std::uint64_t* failed) = nullptr;
    // True once overlays were enabled in this process.
    bool (*was_enabled)() = nullptr;
    // True when dispatch would run an overlay routine for (pc, instruction
    // set) now; game thread only, no lock.
    bool (*routine_installed)(std::uint32_t pc, bool thumb) = nullptr;
};

// Installs the loader's functions; a default-constructed record removes them.
void set_overlay_services(const OverlayServices& services);

bool overlay_request_compile(std::uint32_t pc, bool thumb);
bool overlay_query(std::uint32_t pc, bool thumb, std::uint64_t* calls);
void overlay_counters(std::uint64_t* healed, std::uint64_t* native_calls, std::uint64_t* in_flight,
                      std::uint64_t* failed);
bool overlay_was_enabled();
bool overlay_routine_installed(std::uint32_t pc, bool thumb);

}  // namespace halvex::runtime
