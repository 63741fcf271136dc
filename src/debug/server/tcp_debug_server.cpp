#include "debug/server/tcp_debug_server.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string_view>
#include <thread>

#include "debug/server/protocol.h"

namespace halvex::debug {

namespace {

constexpr std::string_view kLineTooLong = "{\"ok\":false,\"error\":\"line too long\"}\n";

// A failing accept that is not a stop (no descriptors left, for instance) is
// tried again, a little later so it does not spin.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(10);

}  // namespace

bool looks_like_http_request(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] >= 'A' && line[i] <= 'Z') ++i;
    if (i == 0 || i > 16 || i >= line.size() || line[i] != ' ') return false;
    return line.find(" HTTP/", i) != std::string_view::npos;
}

bool TcpDebugServer::run(int port, const Context& ctx) {
    if (platform::socket_library_start() != 0) {
        std::fprintf(stderr, "tcp_debug_server: WSAStartup failed\n");
        return false;
    }
    if (!wake_.ok()) {
        std::fprintf(stderr, "tcp_debug_server: socket() failed\n");
        return false;
    }
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "tcp_debug_server: bind 127.0.0.1:%d failed\n", port);
        return false;
    }
    platform::TcpListener listener;
    switch (listener.open_loopback(static_cast<std::uint16_t>(port), kListenBacklog)) {
        case platform::TcpListener::OpenResult::ok:
            break;
        case platform::TcpListener::OpenResult::socket_failed:
            std::fprintf(stderr, "tcp_debug_server: socket() failed\n");
            return false;
        case platform::TcpListener::OpenResult::bind_failed:
            std::fprintf(stderr, "tcp_debug_server: bind 127.0.0.1:%d failed\n", port);
            return false;
        case platform::TcpListener::OpenResult::listen_failed:
            std::fprintf(stderr, "tcp_debug_server: listen failed\n");
            return false;
    }
    const std::uint16_t bound = listener.local_port();
    std::printf("native: tcp_debug_server listening on 127.0.0.1:%d\n", static_cast<int>(bound));
    std::fflush(stdout);
    port_.store(bound, std::memory_order_release);

    while (!stop_.load(std::memory_order_acquire)) {
        bool woken = false;
        platform::TcpStream client = listener.accept(&wake_, &woken);
        if (!client.is_open()) {
            if (woken || stop_.load(std::memory_order_acquire)) break;
            std::this_thread::sleep_for(kAcceptRetryDelay);
            continue;
        }
        const bool quit = serve(client, listener, ctx);
        client.close();
        if (quit) break;
    }
    listener.close();
    port_.store(0, std::memory_order_release);
    return true;
}

bool TcpDebugServer::serve(platform::TcpStream& client, const platform::TcpListener& listener,
                           const Context& ctx) {
    using Clock = std::chrono::steady_clock;
    // Per connection: bytes received and not yet consumed as lines, the
    // reply (reused), and whether a line has been seen yet.
    std::string pending;
    std::string reply;
    bool first_line = true;
    char chunk[kReceiveChunk];
    // The client's patience runs from its accept and from each reply sent.
    platform::GiveWay idle{&listener, give_way_after_, Clock::now()};
    const std::function<bool()> client_gone = [this, &client] {
        return stop_.load(std::memory_order_acquire) || client.peer_closed();
    };
    // Every send gives way to a waiting client when this one takes nothing.
    const auto send = [&](std::string_view bytes) {
        const platform::GiveWay slow_reader{&listener, give_way_after_, Clock::now()};
        return client.send_all(bytes.data(), bytes.size(), &wake_, &slow_reader);
    };

    for (;;) {
        // A client that keeps requests coming never leaves the receive
        // waiting, so a stop() is looked for here as well.
        if (stop_.load(std::memory_order_acquire)) return false;
        const long n = client.receive(chunk, sizeof chunk, &wake_, kReceiveSpin, &idle);
        if (n == platform::TcpStream::kGaveWay) {
            std::fprintf(stderr,
                         "tcp_debug_server: dropped a client that sent no request for %lld ms while another "
                         "waited\n",
                         static_cast<long long>(give_way_after_.count()));
            return false;
        }
        if (n <= 0) return false;  // peer closed, failure or stop: drop what was pending
        pending.append(chunk, static_cast<std::size_t>(n));

        std::size_t start = 0;
        for (;;) {
            const std::size_t nl = pending.find('\n', start);
            if (nl == std::string::npos) break;
            // The limit holds for every line, however its bytes were split
            // into segments.
            if (nl - start > kMaxLineBytes) {
                send(kLineTooLong);
                return false;
            }
            std::string_view line(pending.data() + start, nl - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (first_line && looks_like_http_request(line)) return false;
            first_line = false;

            bool quit = false;
            bool step_failed = false;
            protocol::dispatch(ctx, line, reply, quit, step_failed, client_gone);
            reply += '\n';
            if (!send(reply)) return false;
            idle.since = Clock::now();
            if (quit) return true;
            start = nl + 1;
        }
        pending.erase(0, start);
        if (pending.size() > kMaxLineBytes) {
            send(kLineTooLong);
            return false;
        }
    }
}

void TcpDebugServer::stop() {
    stop_.store(true, std::memory_order_release);
    wake_.raise();
}

}  // namespace halvex::debug
