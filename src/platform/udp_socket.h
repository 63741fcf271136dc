#pragma once
// IPv4 datagram sockets over POSIX sockets: just what probing and binding a
// local UDP port needs.

#include <cstdint>

#include "platform/socket_library.h"

namespace halvex::platform {

// IPv4 addresses in host byte order.
inline constexpr std::uint32_t kIpv4Any = 0x00000000u;       // 0.0.0.0, every interface
inline constexpr std::uint32_t kIpv4Loopback = 0x7F000001u;  // 127.0.0.1

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UdpSocket& operator=(UdpSocket&& other) noexcept;

    // Creates an IPv4 UDP socket (closed on exec); false when none can be
    // created. An open socket is closed first.
    bool open();
    bool is_open() const { return fd_ >= 0; }
    // Binds to `address`:`port` (port 0: the system picks one). No address
    // reuse is asked for, so a port another socket holds fails to bind.
    bool bind(std::uint32_t address, std::uint16_t port);
    // The bound local port, 0 when unbound or closed.
    std::uint16_t local_port() const;
    void close();

private:
    int fd_ = -1;
};

}  // namespace halvex::platform
