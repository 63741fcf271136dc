#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halvex::platform {

namespace {

sockaddr_in loopback_address(std::uint16_t port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    return sa;
}

// Request and reply lines are small and strictly alternate; without this the
// peer's delayed acknowledgement can hold a short reply back for tens of
// milliseconds.
void set_no_delay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Waits for `events` on fd or for the wake signal, retrying interrupted
// waits; with `give_way`, also for a connection waiting on its listener once
// the patience has run out.
SocketWait wait_for(int fd, short events, const WakeSignal* wake, const GiveWay* give_way = nullptr) {
    const int listener_fd = give_way && give_way->listener ? give_way->listener->wait_fd() : -1;
    for (;;) {
        pollfd fds[3];
        fds[0] = {fd, events, 0};
        nfds_t count = 1;
        nfds_t wake_at = 0, listener_at = 0;
        if (wake && wake->ok()) {
            wake_at = count;
            fds[count++] = {wake->wait_fd(), POLLIN, 0};
        }
        int timeout_ms = -1;
        if (listener_fd >= 0) {
            const auto left = give_way->since + give_way->patience - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                listener_at = count;
                fds[count++] = {listener_fd, POLLIN, 0};
            } else {
                // Rounded up, so the wait does not wake just short of the end.
                timeout_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
        }
        const int n = ::poll(fds, count, timeout_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return SocketWait::failed;
        }
        if (wake_at && (fds[wake_at].revents & POLLIN)) return SocketWait::woken;
        if (fds[0].revents & (events | POLLHUP | POLLERR)) return SocketWait::ready;
        if (fds[0].revents & POLLNVAL) return SocketWait::failed;
        if (listener_at && (fds[listener_at].revents & POLLIN)) return SocketWait::gave_way;
    }
}

}  // namespace

WakeSignal::WakeSignal() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        read_fd_ = fds[0];
        write_fd_ = fds[1];
    }
}

WakeSignal::~WakeSignal() {
    if (read_fd_ >= 0) ::close(read_fd_);
    if (write_fd_ >= 0) ::close(write_fd_);
}

void WakeSignal::raise() {
    // Raised once: the pipe then stays readable for every later wait.
    if (raised_.exchange(true, std::memory_order_acq_rel) || write_fd_ < 0) return;
    const char byte = 1;
    // A full pipe is already raised; nothing else can go wrong that matters.
    [[maybe_unused]] const ssize_t n = ::write(write_fd_, &byte, 1);
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

TcpStream TcpStream::connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return TcpStream();
    const sockaddr_in sa = loopback_address(port);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return TcpStream();
    }
    set_no_delay(fd);
    return TcpStream(fd);
}

SocketWait TcpStream::wait(short events, const WakeSignal* wake, const GiveWay* give_way) const {
    return wait_for(fd_, events, wake, give_way);
}

long TcpStream::receive(void* data, std::size_t size, const WakeSignal* wake, std::chrono::microseconds spin,
                        const GiveWay* give_way) {
    if (fd_ < 0) return -1;
    if (spin.count() > 0) {
        const auto until = std::chrono::steady_clock::now() + spin;
        do {
            const ssize_t n = ::recv(fd_, data, size, MSG_DONTWAIT);
            if (n >= 0) return static_cast<long>(n);
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
            if (wake && wake->raised()) return -1;
        } while (std::chrono::steady_clock::now() < until);
    }
    for (;;) {
        const SocketWait w = wait(POLLIN, wake, give_way);
        if (w == SocketWait::gave_way) return kGaveWay;
        if (w != SocketWait::ready) return -1;
        const ssize_t n = ::recv(fd_, data, size, MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    }
}

bool TcpStream::send_all(const void* data, std::size_t size, const WakeSignal* wake,
                         const GiveWay* give_way) {
    if (fd_ < 0) return false;
    const auto* p = static_cast<const char*>(data);
    // Never blocks: a send the socket buffer cannot take whole goes out in
    // parts, each after a wait for room. A short reply usually fits at once,
    // so the wait comes only when the buffer is full.
    if (wake && wake->raised()) return false;
    GiveWay patience;
    if (give_way) patience = *give_way;
    bool room = true;
    while (size > 0) {
        if (!room && wait(POLLOUT, wake, give_way ? &patience : nullptr) != SocketWait::ready) return false;
        const ssize_t n = ::send(fd_, p, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                room = false;
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        room = size == 0;
        patience.since = std::chrono::steady_clock::now();
    }
    return true;
}

bool TcpStream::peer_closed() const {
    if (fd_ < 0) return true;
    // POLLRDHUP: the peer's FIN, seen even while its earlier bytes are still
    // unread.
    pollfd p{fd_, POLLRDHUP, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TcpStream::shutdown_both() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpStream::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

TcpListener::OpenResult TcpListener::open_loopback(std::uint16_t port, int backlog) {
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0) return OpenResult::socket_failed;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in sa = loopback_address(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return OpenResult::bind_failed;
    }
    if (::listen(fd, backlog) != 0) {
        ::close(fd);
        return OpenResult::listen_failed;
    }
    fd_ = fd;
    return OpenResult::ok;
}

std::uint16_t TcpListener::local_port() const {
    if (fd_ < 0) return 0;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    socklen_t len = sizeof sa;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return 0;
    return ntohs(sa.sin_port);
}

TcpStream TcpListener::accept(const WakeSignal* wake, bool* woken) {
    if (woken) *woken = false;
    if (fd_ < 0) return TcpStream();
    for (;;) {
        const SocketWait w = wait_for(fd_, POLLIN, wake);
        if (w == SocketWait::woken && woken) *woken = true;
        if (w != SocketWait::ready) return TcpStream();
        // The listener does not block, so a connection that went away between
        // the wait and here cannot hang the accept; the accepted stream does
        // block (every wait on it goes through poll first).
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            set_no_delay(fd);
            return TcpStream(fd);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED ||
            errno == EPROTO)
            continue;
        return TcpStream();
    }
}

void TcpListener::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace halvex::platform
