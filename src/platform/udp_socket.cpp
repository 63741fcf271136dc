/*
 * Wraps one IPv4 datagram descriptor, with -1 meaning closed. A socket is opened, then bound, and
 * the port the system chose can then be read back; moving hands the descriptor over.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace halvex::platform {

int socket_library_start() {
    return 0;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        // Releases the descriptor held so far, which would otherwise leak when overwritten.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool UdpSocket::open() {
    close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd_ >= 0;
}

bool UdpSocket::bind(std::uint32_t address, std::uint16_t port) {
    if (fd_ < 0) return false;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    // Callers pass host order: 0x7F000001 becomes the bytes 7F 00 00 01.
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

std::uint16_t UdpSocket::local_port() const {
    if (fd_ < 0) return 0;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    socklen_t len = sizeof sa;
    // An open but unbound socket reports port 0 here, matching the closed case.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return 0;
    return ntohs(sa.sin_port);
}

void UdpSocket::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace halvex::platform
