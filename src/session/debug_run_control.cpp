/*
 * Runs the guest in bursts on a worker thread and lets another thread steer it through one shared
 * run state. Callers change that state under run_mutex_ and notify run_cv_; the worker reads it
 * between bursts, so a request takes effect at the next burst end. The worker answers through
 * parked_, step_done_ and step_ok_ on the same condition variable. Guest code runs with run_mutex_
 * released and passes through the gate instead.
 */
#include "session/debug_run_control.h"

#include <chrono>
#include <utility>

namespace halvex {

namespace {

// A paused worker wakes this often to confirm that it is parked.
constexpr auto kParkRecheck = std::chrono::milliseconds(4);
// How long a pause waits for the worker to park.
constexpr auto kParkWait = std::chrono::seconds(2);

}  // namespace

DebugRunControl::DebugRunControl(Guest guest, debug::GuestGate& gate, std::uint64_t step_allowance)
    : guest_(std::move(guest)), gate_(gate), step_allowance_(step_allowance) {}

DebugRunControl::~DebugRunControl() {
    quit();
}

bool DebugRunControl::start(std::size_t stack_bytes) {
    if (worker_.running()) return false;
    return worker_.start(stack_bytes, [this] { worker_loop(); });
}

// The state must change before the join, since the worker leaves its loop only on seeing kQuit.
void DebugRunControl::quit() {
    {
        std::lock_guard<std::mutex> lock(run_mutex_);
        run_state_ = kQuit;
    }
    run_cv_.notify_all();
    worker_.join();
}

void DebugRunControl::worker_loop() {
    for (;;) {
        std::unique_lock<std::mutex> lock(run_mutex_);
        parked_ = run_state_ == kPaused;
        if (parked_) run_cv_.notify_all();
        // The deadline is fixed before the wait, so notifications that leave the state paused
        // cannot prolong it.
        const auto until = std::chrono::steady_clock::now() + kParkRecheck;
        while (run_state_ == kPaused) {
            if (run_cv_.wait_until(lock, until) == std::cv_status::timeout) break;
        }
        const RunState mode = run_state_;
        // Cleared under the lock before any guest step, so a waiter cannot take a worker entering
        // a burst for a parked one.
        if (mode != kPaused) parked_ = false;
        lock.unlock();
        if (mode == kQuit) return;
        if (mode == kPaused) continue;

        const std::uint64_t start = guest_.vblank_starts();
        bool frame_done = false;
        for (std::uint64_t n = 0; n < step_allowance_; ++n) {
            gate_.guest(guest_.step);
            if (guest_.vblank_starts() != start) {
                frame_done = true;
                break;
            }
        }
        // Runs before end_burst(), so the boundary work is finished when step_frame() returns.
        if (frame_done && guest_.frame_boundary) gate_.guest(guest_.frame_boundary);
        end_burst(mode, frame_done);
    }
}

// mode is the state the burst began with; run_state_ may have changed since. If a step is
// requested during a free run and the frame completes, nothing changes here and the next loop pass
// takes the stepping burst.
void DebugRunControl::end_burst(RunState mode, bool frame_done) {
    {
        std::lock_guard<std::mutex> lock(run_mutex_);
        if (mode == kStepping) {
            step_ok_ = frame_done;
            step_done_ = true;
            if (run_state_ != kQuit) run_state_ = kPaused;
        } else if (!frame_done) {
            // A free run that gave up pauses itself; a step queued behind it
            // is answered now instead of never.
            if (run_state_ == kStepping) {
                step_ok_ = false;
                step_done_ = true;
            }
            if (run_state_ != kQuit) run_state_ = kPaused;
        }
    }
    run_cv_.notify_all();
}

bool DebugRunControl::step_frame() {
    std::unique_lock<std::mutex> lock(run_mutex_);
    if (run_state_ == kQuit) return false;
    // Cleared in the same locked section that requests the step, so the wait cannot be satisfied
    // by an earlier step's result.
    step_done_ = false;
    run_state_ = kStepping;
    run_cv_.notify_all();
    run_cv_.wait(lock, [this] { return step_done_; });
    return step_ok_;
}

// Does not look at the run state itself; step_inst_allowed() has to be asked first.
bool DebugRunControl::step_inst() {
    gate_.access(guest_.single_step ? guest_.single_step : guest_.step);
    return true;
}

bool DebugRunControl::step_inst_allowed(std::string& why) {
    std::unique_lock<std::mutex> lock(run_mutex_);
    if (run_state_ == kRunning || run_state_ == kStepping) {
        why = "step_inst refused: guest is running on its own thread \u2014 pause first";
        return false;
    }
    // The wait also ends when the state leaves paused, so the state is tested again before the
    // step is allowed.
    if (!run_cv_.wait_for(lock, kParkWait, [this] { return parked_ || run_state_ != kPaused; }) ||
        run_state_ != kPaused) {
        why = "step_inst refused: core not parked (running/wedged) \u2014 pause first";
        return false;
    }
    return true;
}

void DebugRunControl::run() {
    {
        std::lock_guard<std::mutex> lock(run_mutex_);
        if (run_state_ != kQuit) run_state_ = kRunning;
    }
    run_cv_.notify_all();
}

bool DebugRunControl::pause_and_wait() {
    std::unique_lock<std::mutex> lock(run_mutex_);
    if (run_state_ == kRunning) run_state_ = kPaused;
    run_cv_.notify_all();
    // A pause during a burst is seen only after that burst ends, hence the wait for parked_.
    return run_cv_.wait_for(lock, kParkWait, [this] { return parked_; });
}

DebugRunControl::Status DebugRunControl::status() const {
    std::lock_guard<std::mutex> lock(run_mutex_);
    return {run_state_, parked_};
}

const char* DebugRunControl::state_name(RunState state) {
    switch (state) {
        case kPaused:
            return "paused";
        case kRunning:
            return "running";
        case kStepping:
            return "stepping";
        case kQuit:
            return "quit";
    }
    return "paused";
}

}  // namespace halvex
