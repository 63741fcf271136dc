#pragma once
// The TCP debug server: an outside tool drives and inspects the running game
// over a loopback connection, one request line in, one JSON reply line out.
//
// run() listens on 127.0.0.1 only and serves one client at a time; further
// clients wait in the backlog (16). A served client that sends no complete
// request, or takes none of its reply, for the give-way time (5 seconds)
// while another client waits is dropped, so an idle or stuck client cannot
// lock the others out; alone it may stay idle as long as it likes. A long
// run ("run_frames") stops at the next frame when its client closes the
// connection. Request lines end with LF or CR LF and may arrive in any
// segmentation; every complete line is answered, in order, before the next
// receive. A line longer than 262,144 bytes gets
// {"ok":false,"error":"line too long"} and the connection is closed. A first
// line that is an HTTP request line (a browser page aiming at the port)
// closes the connection unanswered. "quit" ends run(), and so does stop()
// from another thread, wherever run() waits.
//
// The server reaches the game only through the Context: pointers into the
// machine and callbacks for everything that must be synchronised with the
// guest. The request language is in protocol.h.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debug/server/state_paths.h"
#include "platform/tcp_socket.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/trace.h"

namespace armv4t {
struct CPUState;
}  // namespace armv4t

namespace gba {
class GbaBus;
class GbaPpu;
}  // namespace gba

namespace halvex::debug {

class GuestGate;

class TcpDebugServer {
public:
    // Longest request line held without its line end.
    static constexpr std::size_t kMaxLineBytes = 262'144;
    // Bytes taken from the socket per receive.
    static constexpr std::size_t kReceiveChunk = 4'096;
    // After each reply the next request is polled for this long before the
    // server sleeps: a tool that polls in a loop gets its replies without an
    // idle processor's wake-up latency in every round trip.
    static constexpr std::chrono::microseconds kReceiveSpin{200};
    // Connections that may wait while one is served.
    static constexpr int kListenBacklog = 16;
    // How long a served client may keep another waiting without sending a
    // request or taking its reply.
    static constexpr std::chrono::milliseconds kGiveWayAfter{5000};

    // What the server may touch. Read, never written, by the request
    // handlers; it and everything it points to must outlive run().
    struct Context {
        // An interpreter register file; registers and pc come from it only
        // when `cpu` is null.
        armv4t::CPUState* interp_cpu = nullptr;
        // The runtime's register file (g_cpu), preferred for registers and pc.
        ArmCpuState* cpu = nullptr;
        gba::GbaBus* bus = nullptr;
        gba::GbaPpu* ppu = nullptr;
        // Runs the guest until one frame has completed; false when none did.
        std::function<bool()> step;
        // One guest step on the server's thread; false on failure.
        std::function<bool()> step_inst;
        // The file commands' callbacks get the resolved path inside
        // `state_folder`, never the name the request gave.
        std::function<bool(const std::string& path, std::string& error)> savestate_save;
        std::function<bool(const std::string& path, std::string& error)> savestate_load;
        // Writes the instruction footprint ring; true with the entries
        // written in `count`, false with the reason in `error`.
        std::function<bool(const std::string& path, std::uint32_t& count, std::string& error)> fp_save;
        // The folder the file commands' names are resolved in and may not
        // leave (state_paths.h). Empty: those commands are refused.
        std::string state_folder;
        // The session's own files, which no file command may read or write
        // (state_paths.h).
        std::vector<OwnedFile> owned_files;
        // Copies up to max of the newest runtime trace events, oldest first.
        std::function<std::uint32_t(RuntimeTraceEntry* dst, std::uint32_t max)> runtime_trace;
        // Counters shown by "counters"; each may be null (reads as 0).
        std::uint64_t* irq_entries = nullptr;
        std::uint64_t* swi_entries = nullptr;
        std::uint64_t* halt_steps = nullptr;
        std::uint64_t* vblank_irqs_raised = nullptr;
        std::uint64_t* steps = nullptr;
        std::uint64_t* cycles_elapsed = nullptr;
        std::uint32_t* last_step_cycles = nullptr;
        // The frame number the session keeps in step with the picture
        // processor: the "frame" of the run-control replies.
        std::uint64_t* sync_frames = nullptr;
        // A complete JSON reply describing dispatch misses.
        std::function<std::string()> misses_query;
        // Let the guest run freely / stop the free run and wait for it to park.
        std::function<void()> on_continue;
        std::function<void()> on_pause;
        // A complete JSON reply describing the run state.
        std::function<std::string()> run_status;
        // Tried before every built-in command; true means it wrote the reply.
        std::function<bool(const std::string& line, std::string& reply)> command_hook;
        // Asked before "step_inst" runs guest code on the server's thread:
        // false, with the reason in `why`, refuses the step (the guest is
        // running on its own thread). Empty: every step is allowed.
        std::function<bool(std::string& why)> step_inst_allowed;
        // When set, every request that reads or writes the machine runs
        // through it, between two guest steps of a guest that is running.
        // Null: such requests touch the machine at once.
        GuestGate* gate = nullptr;
    };

    explicit TcpDebugServer(std::chrono::milliseconds give_way_after = kGiveWayAfter)
        : give_way_after_(give_way_after) {}
    ~TcpDebugServer() = default;
    TcpDebugServer(const TcpDebugServer&) = delete;
    TcpDebugServer& operator=(const TcpDebugServer&) = delete;

    // Blocks: listens on 127.0.0.1:port and serves clients until "quit" or
    // stop(). False (with a "tcp_debug_server: " line on standard error) when
    // the listener cannot be set up; true otherwise.
    bool run(int port, const Context& ctx);

    // From any other thread, or from a signal handler (it only stores a flag
    // and writes a byte to a pipe): makes run() return true, whether it waits
    // for a client, for a request or for a reply to go out; before run() it
    // makes the coming run() return as soon as its listener is up.
    void stop();

    // The port run() listens on once it listens (useful with port 0 in
    // tests); 0 before.
    std::uint16_t listening_port() const { return port_.load(std::memory_order_acquire); }

private:
    // Serves one accepted client until it goes away, is dropped, or asks to
    // quit (true).
    bool serve(platform::TcpStream& client, const platform::TcpListener& listener, const Context& ctx);

    const std::chrono::milliseconds give_way_after_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint16_t> port_{0};
    platform::WakeSignal wake_;
};

// A request line that opens an HTTP request ("GET / HTTP/1.1"): a method
// token of capital letters, a space, a target and " HTTP/".
bool looks_like_http_request(std::string_view line);

}  // namespace halvex::debug
