// The debug server over real loopback sockets with a stand-in context:
// framing (CR LF and LF, lines split over segments and several in one
// segment, the line limit), one client after another, idle and stuck clients
// that give way to a waiting one, a long run that ends with its client,
// quit, stop() wherever run() waits, HTTP request lines, bulk replies that
// need many sends (the largest screenshot among them), and a port that
// cannot be bound.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "debug/server/protocol.h"
#include "debug/server/tcp_debug_server.h"
#include "platform/tcp_socket.h"
#include "support/debug_client.h"
#include "support/test_machine.h"

namespace {

using halvex::debug::TcpDebugServer;
using halvex::debug::testing::LineClient;
using halvex::debug::testing::ServerThread;

constexpr char kPing[] = "{\"ok\":true,\"who\":\"halvex_native\"}";
constexpr char kUnknown[] = "{\"ok\":false,\"error\":\"unknown command\"}";
constexpr char kTooLong[] = "{\"ok\":false,\"error\":\"line too long\"}";
constexpr char kMalformed[] = "{\"ok\":false,\"error\":\"malformed request: ";

// Stops the server after `limit` unless the test ended first, so a client
// that is never served fails the test instead of hanging it.
class Watchdog {
public:
    Watchdog(ServerThread& server, std::chrono::seconds limit)
        : thread_([this, &server, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                  fired_ = true;
                  server.server().stop();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool fired() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

TEST(TcpDebugServer, LineEndsAndSegmentsGiveOneReplyPerLineInOrder) {
    ServerThread server(TcpDebugServer::Context{});
    ASSERT_NE(server.port(), 0);
    LineClient c(server.port());
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.request("{\"cmd\":\"ping\"}\r"), kPing);  // CR LF
    EXPECT_EQ(c.request("ping"), kPing);                  // LF alone, the bare word
    EXPECT_EQ(c.request(""), kUnknown);
    EXPECT_EQ(c.request("\r"), kUnknown);  // only one CR is taken off

    // One line in many segments.
    const std::string split = "{\"cmd\":\"ping\"}\r\n";
    for (char ch : split) {
        ASSERT_TRUE(c.send(std::string(1, ch)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::string line;
    ASSERT_TRUE(c.read_line(line));
    EXPECT_EQ(line, kPing);

    // Two lines in one segment: two replies, in order.
    ASSERT_TRUE(c.send("{\"cmd\":\"ping\"}\n{\"cmd\":\"frame\"}\n"));
    ASSERT_TRUE(c.read_line(line));
    EXPECT_EQ(line, kPing);
    ASSERT_TRUE(c.read_line(line));
    EXPECT_EQ(line, "{\"ok\":true,\"frame\":0}");
}

TEST(TcpDebugServer, HoldsExactlyTheLineLimitAndDropsALongerLine) {
    ServerThread server(TcpDebugServer::Context{});
    {
        LineClient c(server.port());
        ASSERT_TRUE(c.send(std::string(TcpDebugServer::kMaxLineBytes, 'a')));
        EXPECT_EQ(c.request("").rfind(kMalformed, 0), 0u);  // the held line ends and is answered
        EXPECT_EQ(c.request("ping"), kPing);
    }
    {
        LineClient c(server.port());
        ASSERT_TRUE(c.send(std::string(TcpDebugServer::kMaxLineBytes + 1, 'a')));
        std::string line;
        ASSERT_TRUE(c.read_line(line));
        EXPECT_EQ(line, kTooLong);
        EXPECT_TRUE(c.closed_by_server());
    }
    {
        // The limit does not depend on where the line end arrives: a longer
        // line whose end comes in the same segment as its last bytes is
        // refused too.
        LineClient c(server.port());
        ASSERT_TRUE(c.send(std::string(TcpDebugServer::kMaxLineBytes - 10, 'a')));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(c.send(std::string(100, 'a') + "\n"));
        std::string line;
        ASSERT_TRUE(c.read_line(line));
        EXPECT_EQ(line, kTooLong);
        EXPECT_TRUE(c.closed_by_server());
    }
    LineClient next(server.port());
    EXPECT_EQ(next.request("ping"), kPing);  // the server goes on accepting
}

TEST(TcpDebugServer, AClientThatLeavesMidLineLeavesNothingForTheNext) {
    ServerThread server(TcpDebugServer::Context{});
    {
        LineClient first(server.port());
        ASSERT_TRUE(first.send("{\"cmd\":\"qu"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    LineClient second(server.port());
    // Were the first client's bytes kept, this would read "quit".
    EXPECT_EQ(second.request("it\"}").rfind(kMalformed, 0), 0u);
    EXPECT_EQ(second.request("ping"), kPing);
    EXPECT_FALSE(server.finished());
}

TEST(TcpDebugServer, AnIdleOrStuckClientGivesWayToAWaitingOne) {
    using namespace std::chrono_literals;
    TcpDebugServer::Context ctx;
    const std::string big(12 << 20, 'x');  // more than the socket buffers hold
    ctx.command_hook = [&](const std::string& line, std::string& reply) {
        if (line != "big") return false;
        reply = big;
        return true;
    };
    ServerThread server(ctx, 200ms);
    Watchdog watchdog(server, 20s);

    // Alone, a client may stay idle past the give-way time.
    LineClient idle(server.port());
    EXPECT_EQ(idle.request("ping"), kPing);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(idle.request("ping"), kPing);

    // With another waiting, it is dropped once the time has run out.
    const auto asked = std::chrono::steady_clock::now();
    LineClient waiting(server.port());
    EXPECT_EQ(waiting.request("ping"), kPing);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    EXPECT_TRUE(idle.closed_by_server());

    // A client that asks and never reads its reply gives way as well.
    LineClient stuck(server.port());
    ASSERT_TRUE(stuck.send("big\n"));
    std::this_thread::sleep_for(100ms);
    waiting.close();  // the server now sends to the client that does not read
    LineClient next(server.port());
    EXPECT_EQ(next.request("ping"), kPing);
    EXPECT_TRUE(stuck.closed_by_server());
    EXPECT_FALSE(watchdog.fired());
}

TEST(TcpDebugServer, ALongRunEndsWhenItsClientLeavesOrTheServerStops) {
    using namespace std::chrono_literals;
    std::atomic<int> frames{0};
    TcpDebugServer::Context ctx;
    ctx.step = [&] {
        frames.fetch_add(1);
        std::this_thread::sleep_for(1ms);
        return true;
    };
    {
        ServerThread server(ctx);
        Watchdog watchdog(server, 20s);
        {
            LineClient leaving(server.port());
            ASSERT_TRUE(leaving.send("{\"cmd\":\"run_frames\",\"n\":1000000}\n"));
            while (frames.load() < 5) std::this_thread::sleep_for(1ms);
        }
        LineClient next(server.port());
        EXPECT_EQ(next.request("ping"), kPing);
        const int stopped_at = frames.load();
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(frames.load(), stopped_at) << "the run went on after its client left";
        EXPECT_LT(stopped_at, 10000);
        EXPECT_FALSE(watchdog.fired());
    }
    {
        ServerThread server(ctx);
        LineClient c(server.port());
        frames.store(0);
        ASSERT_TRUE(c.send("{\"cmd\":\"run_frames\",\"n\":1000000}\n"));
        while (frames.load() < 5) std::this_thread::sleep_for(1ms);
        server.server().stop();
        EXPECT_TRUE(server.wait_finished());
        EXPECT_TRUE(server.result());
    }
}

TEST(TcpDebugServer, QuitRepliesThenEndsRun) {
    ServerThread server(TcpDebugServer::Context{});
    LineClient c(server.port());
    EXPECT_EQ(c.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    EXPECT_TRUE(c.closed_by_server());
    ASSERT_TRUE(server.wait_finished());
    EXPECT_TRUE(server.result());
    // Nothing listens any more.
    EXPECT_FALSE(halvex::platform::TcpStream::connect_loopback(server.port()).is_open());
}

TEST(TcpDebugServer, StopEndsRunWhileItWaitsForAClientOrForARequest) {
    {
        ServerThread server(TcpDebugServer::Context{});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server.server().stop();
        ASSERT_TRUE(server.wait_finished());
        EXPECT_TRUE(server.result());
    }
    {
        ServerThread server(TcpDebugServer::Context{});
        LineClient c(server.port());
        EXPECT_EQ(c.request("ping"), kPing);
        ASSERT_TRUE(c.send("\"pi"));  // the server now waits in a receive
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server.server().stop();
        ASSERT_TRUE(server.wait_finished());
        EXPECT_TRUE(server.result());
        EXPECT_TRUE(c.closed_by_server());
    }
    {
        // A client that never lets the server wait: one thread keeps
        // requests queued, another reads the replies, until the server is
        // gone.
        ServerThread server(TcpDebugServer::Context{});
        LineClient c(server.port());
        std::atomic<bool> flooding{true};
        std::thread writer([&] {
            std::string batch;
            for (int i = 0; i < 256; ++i) batch += "ping\n";
            while (flooding.load() && c.send(batch)) {
            }
        });
        std::thread reader([&] {
            std::string reply;
            while (flooding.load() && c.read_line(reply)) {
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.server().stop();
        EXPECT_TRUE(server.wait_finished());
        EXPECT_TRUE(server.result());
        flooding.store(false);
        c.shutdown();
        writer.join();
        reader.join();
    }
    {
        // A stop before run: run sets up, sees it and returns at once.
        TcpDebugServer server;
        server.stop();
        EXPECT_TRUE(server.run(0, TcpDebugServer::Context{}));
    }
}

TEST(TcpDebugServer, AnHttpRequestLineFirstClosesTheConnectionUnanswered) {
    ServerThread server(TcpDebugServer::Context{});
    {
        LineClient browser(server.port());
        ASSERT_TRUE(browser.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n\"quit\"\n"));
        EXPECT_TRUE(browser.closed_by_server());
    }
    LineClient c(server.port());
    // Only a first line counts.
    EXPECT_EQ(c.request("ping"), kPing);
    EXPECT_EQ(c.request("GET / HTTP/1.1").rfind(kMalformed, 0), 0u);
    EXPECT_FALSE(server.finished());
    EXPECT_TRUE(halvex::debug::looks_like_http_request("OPTIONS * HTTP/1.0"));
    EXPECT_FALSE(halvex::debug::looks_like_http_request("\"ping\" HTTP/1.1"));
    EXPECT_FALSE(halvex::debug::looks_like_http_request("GET /"));
}

TEST(TcpDebugServer, ABulkReplyArrivesWholeToASlowReader) {
    TcpDebugServer::Context ctx;
    std::string big(12 << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
    ctx.command_hook = [&](const std::string& line, std::string& reply) {
        if (line != "big") return false;
        reply = big;
        return true;
    };
    ServerThread server(ctx);
    LineClient c(server.port());
    ASSERT_TRUE(c.send("big\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the socket buffers fill
    std::string line;
    ASSERT_TRUE(c.read_line(line));
    EXPECT_EQ(line.size(), big.size());
    EXPECT_TRUE(line == big);
    EXPECT_EQ(c.request("ping"), kPing);  // the hook declines everything else
}

// The largest picture the protocol sends (the widest and tallest view) is
// about 3 MiB of hex in one line: it arrives whole, byte for byte.
TEST(TcpDebugServer, TheLargestScreenshotArrivesWhole) {
    halvex::debug::testing::TestMachine tm;
    gba::GbaPpu& ppu = *tm.ppu;
    ppu.set_view_margins(168, 168, 352, 352);
    ASSERT_EQ(ppu.frame_width(), 576u);
    ASSERT_EQ(ppu.frame_height(), 864u);
    ppu.latched_frame.assign(576 * 864 * 3, 0);
    for (std::size_t i = 0; i < ppu.latched_frame.size(); ++i)
        ppu.latched_frame[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
    ppu.latched = true;
    std::string expected = "{\"ok\":true,\"w\":576,\"h\":864,\"data\":";
    halvex::debug::protocol::json_emit_hex(expected, ppu.latched_frame.data(), ppu.latched_frame.size());
    expected += '}';

    TcpDebugServer::Context ctx;
    ctx.bus = tm.bus;
    ctx.ppu = tm.ppu;
    ServerThread server(ctx);
    LineClient c(server.port());
    std::string line = c.request("{\"cmd\":\"screenshot\"}");
    EXPECT_GT(line.size(), std::size_t{2} << 20);
    EXPECT_EQ(line.size(), expected.size());
    EXPECT_TRUE(line == expected);
    EXPECT_EQ(c.request("ping"), kPing);  // the connection goes on
}

TEST(TcpDebugServer, APortInUseFailsTheSetUp) {
    halvex::platform::TcpListener holder;
    ASSERT_EQ(holder.open_loopback(0, 1), halvex::platform::TcpListener::OpenResult::ok);
    TcpDebugServer server;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(server.run(holder.local_port(), TcpDebugServer::Context{}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tcp_debug_server: bind 127.0.0.1:" + std::to_string(holder.local_port()) + " failed\n");
}

}  // namespace
