#pragma once
// Answers about local UDP ports before netplay binds its real socket: can a
// port be bound now, which port near a wanted one is free, which local
// endpoint a joining guest should bind. Every probe binds a fresh socket to
// the wildcard address 0.0.0.0, the way the real socket is bound later, and
// closes it at once, so an answer holds only at the moment it is given.
// UI thread only; nothing is printed.

#include <stddef.h>

#ifdef __cplusplus
#include <cstdint>
extern "C" {
#endif

// Starts the socket library once: 0 when this call started it, 1 when it was
// already started, else the library's error code (the next call tries again).
int lng_net_startup(void);

// 1 when `port` (1..65535) can be bound on every interface now, else 0.
int launcher_udp_port_available(int port);

// The first port from `start` (7777 when outside 1..65535) on, over `span`
// ports (32 when 0 or less) and never past 65535, that can be bound on every
// interface; -1 when none can.
int launcher_udp_find_free_port(int start, int span);

// Finds the first of the guest ports 7778..7809 that can be bound on every
// interface and writes "0.0.0.0:<port>" into `out`: 0 on success, -1 when no
// port is free, `out` is null or `size` is below 16.
int launcher_udp_prepare_guest_bind(char* out, size_t size);

#ifdef __cplusplus
}

namespace halvex::launcher {

inline constexpr int kNetplayDefaultPort = 7777;
inline constexpr int kGuestBindFirstPort = 7778;
inline constexpr int kGuestBindPortCount = 32;  // 7778..7809
inline constexpr int kDefaultPortSearchSpan = 32;

// What the probes ask of the operating system. Tests install fakes.
struct UdpProbeOps {
    // 0 when the socket library started, else its error code.
    int (*start_library)();
    // Opens a UDP socket, binds it to `address` (IPv4, host order):`port` and
    // closes it; true when the bind succeeded.
    bool (*try_bind)(std::uint32_t address, std::uint16_t port);
};

// Replaces the probe operations (null restores the system's) and forgets
// whether the socket library was started.
void udp_probe_ops_install(const UdpProbeOps* ops);

}  // namespace halvex::launcher
#endif
