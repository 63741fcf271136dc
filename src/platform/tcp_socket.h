#pragma once
// IPv4 stream sockets over POSIX sockets: a listener on the loopback
// interface, the connected streams it accepts (and that a client opens), and
// a wake signal through which another thread interrupts a thread waiting in
// any of them. Every wait watches the wake signal too, so a server can be
// stopped from outside without closing a descriptor under a thread that is
// still using it. Writes never raise SIGPIPE.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/socket_library.h"

namespace halvex::platform {

// A one-way latch another thread raises to wake every wait that watches it.
// Once raised it stays raised.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // False when the system gave no descriptors for it (nothing can wait on it).
    bool ok() const { return read_fd_ >= 0; }
    // Safe from any thread, any number of times.
    void raise();
    // A memory read, no system call: cheap enough for a polling loop.
    bool raised() const { return raised_.load(std::memory_order_acquire); }
    int wait_fd() const { return read_fd_; }

private:
    int read_fd_ = -1;
    int write_fd_ = -1;
    std::atomic<bool> raised_{false};
};

// Outcome of a wait for a socket.
enum class SocketWait { ready, woken, failed, gave_way };

class TcpListener;

// A wait on a served connection that gives way to the next client: once
// `patience` has passed since `since` and `listener` has a connection
// waiting, the wait gives up. Until then, and for as long as nobody else
// waits, it goes on waiting.
struct GiveWay {
    const TcpListener* listener = nullptr;
    std::chrono::steady_clock::duration patience{};
    std::chrono::steady_clock::time_point since{};
};

class TcpStream {
public:
    // receive()'s result when it gave way to the next client.
    static constexpr long kGaveWay = -2;

    TcpStream() = default;
    explicit TcpStream(int fd) : fd_(fd) {}
    ~TcpStream() { close(); }
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;
    TcpStream(TcpStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TcpStream& operator=(TcpStream&& other) noexcept;

    // A client connection to 127.0.0.1:port; an unopened stream on failure.
    static TcpStream connect_loopback(std::uint16_t port);

    bool is_open() const { return fd_ >= 0; }

    // Waits until bytes (or the peer's close) can be read, then reads up to
    // `size` of them. Returns the count; 0 when the peer closed; -1 on an
    // error or when `wake` (may be null) was raised; kGaveWay when
    // `give_way` (may be null) gave up the wait.
    //
    // With `spin`, the socket is first polled without sleeping for up to that
    // long: a peer that answers at once is then served without the wake-up
    // latency of an idle processor (tens to hundreds of microseconds per
    // sleep), at the price of that much of one core when it does not.
    long receive(void* data, std::size_t size, const WakeSignal* wake = nullptr,
                 std::chrono::microseconds spin = std::chrono::microseconds(0),
                 const GiveWay* give_way = nullptr);

    // Sends all `size` bytes, however many calls the system needs for them.
    // False when the connection failed, `wake` was raised first (before the
    // call or while it waited for room in the socket's buffer), or, with
    // `give_way`, the peer took nothing for its patience while another client
    // waited (each part the peer takes starts the patience again).
    bool send_all(const void* data, std::size_t size, const WakeSignal* wake = nullptr,
                  const GiveWay* give_way = nullptr);

    // Whether the peer has closed its end (or the connection failed): no more
    // requests can come. Does not wait and reads nothing.
    bool peer_closed() const;

    // Ends both directions; a receive of the peer then sees the close.
    void shutdown_both();
    void close();

private:
    SocketWait wait(short events, const WakeSignal* wake, const GiveWay* give_way = nullptr) const;

    int fd_ = -1;
};

class TcpListener {
public:
    enum class OpenResult { ok, socket_failed, bind_failed, listen_failed };

    TcpListener() = default;
    ~TcpListener() { close(); }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Listens on 127.0.0.1:port (0: the system picks a free port) with
    // SO_REUSEADDR and the given backlog. Only the loopback interface is ever
    // bound, so no other machine can connect.
    OpenResult open_loopback(std::uint16_t port, int backlog);
    bool is_open() const { return fd_ >= 0; }
    std::uint16_t local_port() const;

    // Waits for the next connection. The stream is unopened when `wake` was
    // raised (`woken` then true) or the listener failed.
    TcpStream accept(const WakeSignal* wake, bool* woken);

    void close();
    // What a wait on waiting connections watches; -1 when not open.
    int wait_fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace halvex::platform
