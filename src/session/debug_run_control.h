#pragma once
// Run control of the debug-mode session: the guest runs on one worker
// thread in the run states paused, running, stepping and quit, while the
// debug server on the main thread starts, stops and single-steps it.
//
// The worker parks while paused (re-checking every 4 ms), and otherwise runs
// bursts of guest steps: a burst ends at the next vertical-blank start (one
// frame) or after 2,000,000 steps without one (a wedged guest pauses
// itself). A stepping burst then parks again and reports whether the frame
// completed. Every guest step runs through the guest gate, so the server's
// reads and writes of the machine fall between two steps.
//
// All callbacks run on the server's thread, one at a time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "debug/server/guest_gate.h"
#include "platform/stack_thread.h"

namespace halvex {

class DebugRunControl {
public:
    enum RunState : std::int32_t { kPaused = 0, kRunning = 1, kStepping = 2, kQuit = 3 };

    // Steps a burst may take without a vertical-blank start.
    static constexpr std::uint64_t kStepAllowance = 2'000'000;

    // What the worker runs.
    struct Guest {
        // One guest step, the same step the window loop takes.
        std::function<void()> step;
        // Vertical-blank starts so far (changes once per frame).
        std::function<std::uint64_t()> vblank_starts;
        // At each frame boundary a burst crosses (the memory trace's pass);
        // may be empty.
        std::function<void()> frame_boundary;
        // The step of step_inst: under forced interpretation a single
        // instruction (where the window loop's step runs a batch); `step`
        // when empty.
        std::function<void()> single_step;
    };

    struct Status {
        RunState state = kPaused;
        bool parked = true;
    };

    DebugRunControl(Guest guest, debug::GuestGate& gate, std::uint64_t step_allowance = kStepAllowance);
    // Quits and joins the worker when it still runs.
    ~DebugRunControl();
    DebugRunControl(const DebugRunControl&) = delete;
    DebugRunControl& operator=(const DebugRunControl&) = delete;

    // Starts the worker on a thread with `stack_bytes` of stack (guest code
    // runs as nested host calls); the guest starts paused (and parked).
    // False when the thread could not be started.
    bool start(std::size_t stack_bytes = std::size_t{8} << 20);
    // Sets the quit state, wakes the worker and joins it. A running worker
    // leaves at the end of its burst.
    void quit();

    // One frame: asks for a stepping burst and waits for it. False when the
    // burst gave up without a frame boundary (also when a free run that a
    // step was waiting behind ends by the step allowance).
    bool step_frame();
    // One guest step on the calling thread, through the gate: a single
    // instruction under forced interpretation.
    bool step_inst();
    // Whether step_inst may run guest code on the server's thread now: only
    // while the worker is paused and parked (a paused worker that has not
    // parked yet is waited for, up to 2 seconds). False with the reason.
    bool step_inst_allowed(std::string& why);
    // Lets the guest run freely; returns at once.
    void run();
    // Stops a free run and waits up to 2 seconds for the worker to park;
    // true when it parked. A stepping or paused state is left as it is.
    bool pause_and_wait();

    Status status() const;
    static const char* state_name(RunState state);

private:
    void worker_loop();
    // A burst ended: stepping parks with `frame_done` as the result; a
    // running worker whose run a step was queued behind releases the step
    // when the burst gave up. A quit is never overwritten.
    void end_burst(RunState mode, bool frame_done);

    Guest guest_;
    debug::GuestGate& gate_;
    const std::uint64_t step_allowance_;

    mutable std::mutex run_mutex_;
    std::condition_variable run_cv_;
    RunState run_state_ = kPaused;
    bool parked_ = true;
    bool step_done_ = false;
    bool step_ok_ = true;
    platform::StackThread worker_;
};

}  // namespace halvex
