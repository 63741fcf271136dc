/*
 * Splits host:port texts at their last colon, either to read the port, with the default port for
 * unusable text, or to replace it in the caller's own buffer.
 */
#include "launcher/net/endpoint_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/net/udp_ports.h"

namespace {

constexpr std::size_t kMaxHostBytes = 63;

}  // namespace

extern "C" int launcher_endpoint_port(const char* text) {
    using halvex::launcher::kNetplayDefaultPort;
    if (text == nullptr || text[0] == '\0') return kNetplayDefaultPort;
    const char* colon = std::strrchr(text, ':');
    if (colon == nullptr || colon[1] == '\0') return kNetplayDefaultPort;
    // strtol reads what atoi reads, but saturates instead of overflowing.
    const long port = std::strtol(colon + 1, nullptr, 10);
    // The range test runs on the long, before the narrowing cast: "host:70000" and "host:abc"
    // (read as 0) both give 7777.
    return port >= 1 && port <= 65535 ? static_cast<int>(port) : kNetplayDefaultPort;
}

extern "C" int launcher_endpoint_set_port(char* text, size_t size, int port) {
    if (text == nullptr || size < 4 || port < 1 || port > 65535) return -1;
    // The text lies within its `size`-byte buffer, terminated or not.
    const std::size_t length = strnlen(text, size);
    std::size_t host_length = length;
    // Counting i down to 1 keeps the unsigned index from wrapping.
    for (std::size_t i = length; i > 0; --i) {
        if (text[i - 1] == ':') {
            host_length = i - 1;
            break;
        }
    }
    if (host_length > kMaxHostBytes) host_length = kMaxHostBytes;
    // The host is copied out first because snprintf must not read from the buffer it writes.
    char host[kMaxHostBytes + 1];
    std::memcpy(host, text, host_length);
    host[host_length] = '\0';
    const int n = std::snprintf(text, size, "%s:%d", host_length != 0 ? host : "0.0.0.0", port);
    return n > 0 && static_cast<std::size_t>(n) < size ? 0 : -1;
}
