#pragma once
// The hand-over between the thread that runs guest code and a thread that
// reads or writes the machine while the guest runs (the debug server). The
// guest side takes the gate around every guest step; the other side takes it
// for one request and is served between two steps: once it asks, the guest
// side finishes at most the step it is in and then waits until the request
// is done, so the requests are not starved by a guest that steps back to
// back. Neither side ever sees the machine half-way through a step of the
// other.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace halvex::debug {

class GuestGate {
public:
    // Guest side: runs `step` with the gate held, after any request waiting
    // for the machine has been served.
    template <class F>
    void guest(F&& step) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (waiting_.load(std::memory_order_acquire) != 0)
            served_.wait(lock, [this] { return waiting_.load(std::memory_order_acquire) == 0; });
        step();
    }

    // Request side: runs `work` while no guest code runs.
    template <class F>
    void access(F&& work) {
        waiting_.fetch_add(1, std::memory_order_acq_rel);
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_.fetch_sub(1, std::memory_order_acq_rel);
        work();
        lock.unlock();
        served_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable served_;
    std::atomic<int> waiting_{0};
};

}  // namespace halvex::debug
