/*
 * Routes overlay requests and queries through one replaceable record of loader functions. Each
 * wrapper tests its own pointer, so a partly filled record works, and a missing function gives
 * false or zero counts.
 */
#include "runtime/core/overlay_services.h"

#include <initializer_list>

namespace halvex::runtime {

namespace {
OverlayServices s_services;
}

void set_overlay_services(const OverlayServices& services) {
    s_services = services;
}

bool overlay_request_compile(std::uint32_t pc, bool thumb) {
    return s_services.request_compile ? s_services.request_compile(pc, thumb) : false;
}

bool overlay_query(std::uint32_t pc, bool thumb, std::uint64_t* calls) {
    if (s_services.query) return s_services.query(pc, thumb, calls);
    // Without a loader the output is still written, so a caller may read it whatever the result.
    if (calls) *calls = 0;
    return false;
}

void overlay_counters(std::uint64_t* healed, std::uint64_t* native_calls, std::uint64_t* in_flight,
                      std::uint64_t* failed) {
    if (s_services.counters) {
        s_services.counters(healed, native_calls, in_flight, failed);
        return;
    }
    // Each output is optional here too, so null pointers are skipped and the others get zero.
    for (std::uint64_t* p : {healed, native_calls, in_flight, failed}) {
        if (p) *p = 0;
    }
}

bool overlay_was_enabled() {
    return s_services.was_enabled ? s_services.was_enabled() : false;
}

bool overlay_routine_installed(std::uint32_t pc, bool thumb) {
    return s_services.routine_installed ? s_services.routine_installed(pc, thumb) : false;
}

}  // namespace halvex::runtime
