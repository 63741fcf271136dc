#include "launcher/net/udp_ports.h"

#include <algorithm>
#include <cstdio>

#include "platform/udp_socket.h"

namespace halvex::launcher {
namespace {

bool system_try_bind(std::uint32_t address, std::uint16_t port) {
    platform::UdpSocket socket;
    return socket.open() && socket.bind(address, port);
}

constexpr UdpProbeOps kSystemOps{platform::socket_library_start, system_try_bind};

UdpProbeOps s_ops = kSystemOps;
int s_started = 0;

// Probes go through the socket library; when it cannot be started no socket
// can be made, so the probe fails.
bool probe(std::uint32_t address, int port) {
    lng_net_startup();
    return s_started != 0 && s_ops.try_bind(address, static_cast<std::uint16_t>(port));
}

bool valid_port(int port) {
    return port >= 1 && port <= 65535;
}

}  // namespace

void udp_probe_ops_install(const UdpProbeOps* ops) {
    s_ops = ops != nullptr ? *ops : kSystemOps;
    s_started = 0;
}

}  // namespace halvex::launcher

using namespace halvex::launcher;

extern "C" int lng_net_startup(void) {
    if (s_started) return 1;
    const int error = s_ops.start_library();
    if (error != 0) return error;
    s_started = 1;
    return 0;
}

// Every probe binds the wildcard address, as the netplay back end later binds
// its real socket: a port held on any one local address (loopback, a LAN
// address) refuses a wildcard bind, while a probe on loopback alone would
// call a port free that the back end then cannot bind.
extern "C" int launcher_udp_port_available(int port) {
    if (!valid_port(port)) return 0;
    return probe(halvex::platform::kIpv4Any, port) ? 1 : 0;
}

extern "C" int launcher_udp_find_free_port(int start, int span) {
    if (!valid_port(start)) start = kNetplayDefaultPort;
    if (span <= 0) span = kDefaultPortSearchSpan;
    const long last = std::min<long>(65535L, static_cast<long>(start) + span - 1);
    for (long port = start; port <= last; ++port)
        if (probe(halvex::platform::kIpv4Any, static_cast<int>(port))) return static_cast<int>(port);
    return -1;
}

extern "C" int launcher_udp_prepare_guest_bind(char* out, size_t size) {
    for (int i = 0; i < kGuestBindPortCount; ++i) {
        const int port = kGuestBindFirstPort + i;
        if (!probe(halvex::platform::kIpv4Any, port)) continue;
        if (out == nullptr || size < 16) return -1;
        const int n = std::snprintf(out, size, "0.0.0.0:%d", port);
        return n > 0 && static_cast<size_t>(n) < size ? 0 : -1;
    }
    return -1;
}
