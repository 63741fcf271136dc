// Request round trips of the debug server over loopback: one "ping" line out,
// its reply back, on one connection, as a polling tool drives the server.
// The figure to watch is items_per_second (round trips per second).

#include <benchmark/benchmark.h>

#include <string>

#include "debug/server/tcp_debug_server.h"
#include "debug/support/debug_client.h"

namespace {

using halvex::debug::TcpDebugServer;
using halvex::debug::testing::LineClient;
using halvex::debug::testing::ServerThread;

void BM_PingRoundTrip(benchmark::State& state) {
    ServerThread server(TcpDebugServer::Context{});
    LineClient client(server.port());
    if (!client.connected()) {
        state.SkipWithError("no connection to the server");
        return;
    }
    const std::string request = "{\"cmd\":\"ping\"}\n";
    std::string reply;
    for (auto _ : state) {
        if (!client.send(request) || !client.read_line(reply)) {
            state.SkipWithError("the connection failed");
            return;
        }
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PingRoundTrip)->UseRealTime();

// The same with a reply the size of a whole internal work RAM read (32 KiB
// as 64 KiB of hex).
void BM_BulkReplyRoundTrip(benchmark::State& state) {
    TcpDebugServer::Context ctx;
    std::string big(65536, 'a');
    ctx.command_hook = [&](const std::string&, std::string& reply) {
        reply = "{\"ok\":true,\"data\":\"" + big + "\"}";
        return true;
    };
    ServerThread server(ctx);
    LineClient client(server.port());
    std::string reply;
    for (auto _ : state) {
        if (!client.send("x\n") || !client.read_line(reply)) {
            state.SkipWithError("the connection failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_BulkReplyRoundTrip)->UseRealTime();

}  // namespace
