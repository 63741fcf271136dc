#pragma once
// The debug server on a thread of its own, listening on a port the system
// picks, and a line client for it over real loopback sockets.

#include <chrono>
#include <string>
#include <thread>

#include "debug/server/tcp_debug_server.h"
#include "platform/tcp_socket.h"

namespace halvex::debug::testing {

// Runs TcpDebugServer::run(0, ctx) on a thread; the destructor stops the
// server and joins it. `result` is run's result once `finished()`.
class ServerThread {
public:
    explicit ServerThread(const TcpDebugServer::Context& ctx,
                          std::chrono::milliseconds give_way_after = TcpDebugServer::kGiveWayAfter)
        : ctx_(ctx), server_(give_way_after) {
        thread_ = std::thread([this] {
            result_ = server_.run(0, ctx_);
            finished_.store(true);
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server_.listening_port() == 0 && !finished_.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        port_ = server_.listening_port();
    }
    ~ServerThread() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    std::uint16_t port() const { return port_; }
    TcpDebugServer& server() { return server_; }
    bool finished() const { return finished_.load(); }
    // Waits up to `limit` for run() to return.
    bool wait_finished(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!finished_.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (finished_.load() && thread_.joinable()) thread_.join();
        return finished_.load();
    }
    bool result() const { return result_; }

private:
    TcpDebugServer::Context ctx_;
    TcpDebugServer server_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    bool result_ = false;
    std::uint16_t port_ = 0;
};

class LineClient {
public:
    explicit LineClient(std::uint16_t port) : stream_(platform::TcpStream::connect_loopback(port)) {}

    bool connected() const { return stream_.is_open(); }
    bool send(const std::string& bytes) { return stream_.send_all(bytes.data(), bytes.size()); }

    // The next reply line without its '\n'; false when the server closed
    // the connection before a whole line came.
    bool read_line(std::string& line) {
        for (;;) {
            const std::size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            char chunk[65536];
            // A polling tool's client: the reply usually follows at once.
            const long n = stream_.receive(chunk, sizeof chunk, nullptr, std::chrono::microseconds(200));
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Sends one request line (LF added) and reads its reply.
    std::string request(const std::string& line) {
        std::string reply;
        if (!send(line + "\n") || !read_line(reply)) return "<no reply>";
        return reply;
    }
    // True when the server closed the connection (after any bytes still
    // buffered, which are dropped).
    bool closed_by_server() {
        char chunk[4096];
        for (;;) {
            const long n = stream_.receive(chunk, sizeof chunk);
            if (n <= 0) return true;
        }
    }
    void close() { stream_.close(); }
    // Ends the connection both ways (a send or read on another thread
    // returns), keeping the descriptor until close().
    void shutdown() { stream_.shutdown_both(); }

private:
    platform::TcpStream stream_;
    std::string buffer_;
};

}  // namespace halvex::debug::testing
