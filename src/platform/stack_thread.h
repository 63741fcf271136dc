#pragma once
// A thread with a stack of a chosen size. Guest code runs as nested host calls
// (every guest call and many guest branches are host calls), so the thread
// that runs it needs a larger stack than the platform's default.

#include <cstddef>
#include <functional>

namespace halvex::platform {

class StackThread {
public:
    StackThread() = default;
    StackThread(const StackThread&) = delete;
    StackThread& operator=(const StackThread&) = delete;
    ~StackThread();  // joins a thread still running

    // Starts `body` on a new thread with `stack_bytes` of stack. False (with
    // nothing started) when a thread is already running or the platform
    // refuses the thread.
    bool start(std::size_t stack_bytes, std::function<void()> body);
    // Waits for the thread; does nothing when none was started.
    void join();
    bool running() const { return started_; }

private:
    static void* entry(void* self);

    std::function<void()> body_;
    unsigned long handle_ = 0;
    bool started_ = false;
};

// Runs `body` to completion on a thread with `stack_bytes` of stack; false
// when the thread could not be created (body then has not run).
bool run_with_stack(std::size_t stack_bytes, std::function<void()> body);

}  // namespace halvex::platform
