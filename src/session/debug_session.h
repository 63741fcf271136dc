#pragma once
// The debug-mode session ("--tcp PORT"): the machine the set-up built, no
// window, no sound output and no pacing. The guest runs on a worker thread
// that an outside tool starts, stops and single-steps over the debug
// server's protocol, which this thread serves on 127.0.0.1:PORT until the
// tool's "quit". The worker's guest step is the session loop's own.

#include <cstddef>
#include <string>
#include <vector>

#include "debug/server/state_paths.h"

namespace gba {
class GbaMachine;
}  // namespace gba

namespace halvex::debug {
class TcpDebugServer;
}  // namespace halvex::debug

namespace halvex {

class SessionLoop;
class StateSlots;
class WramTrace;
struct SessionCounters;

struct DebugSessionParts {
    gba::GbaMachine* machine = nullptr;
    SessionLoop* loop = nullptr;          // its guest step drives the worker
    SessionCounters* counters = nullptr;  // the server's counters and frame number
    StateSlots* slots = nullptr;          // save and load, as the state slots do them
    WramTrace* trace = nullptr;           // one pass per frame boundary; may be null
    // The server this thread runs; its stop() ends the session as "quit"
    // does (a termination signal calls it).
    debug::TcpDebugServer* server = nullptr;
    // The files no file command may touch (owned_files.h).
    std::vector<debug::OwnedFile> owned_files;
    std::size_t worker_stack_bytes = std::size_t{8} << 20;
};

// Serves the protocol on this thread until "quit", a stop() of the server
// (or a server failure), then stops and joins the worker. At every frame
// boundary the worker crosses, the session loop's frame duties run, the
// periodic save flush among them. The server's result: false when the
// listener could not be set up.
bool run_debug_session(int port, const DebugSessionParts& parts);

}  // namespace halvex
