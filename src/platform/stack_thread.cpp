/*
 * Runs a callable on a pthread whose stack size the caller picks: start() keeps the callable in
 * the object and passes the object's address to the thread, so the object must stay in place until
 * join() returns.
 */
#include "platform/stack_thread.h"

#include <pthread.h>

#include <cstdio>

namespace halvex::platform {

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t is kept in an unsigned long");

StackThread::~StackThread() {
    join();
}

void* StackThread::entry(void* self) {
    static_cast<StackThread*>(self)->body_();
    return nullptr;
}

bool StackThread::start(std::size_t stack_bytes, std::function<void()> body) {
    if (started_) return false;
    body_ = std::move(body);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    // rc holds the first error, so a refused stack size skips the creation; body_ is already set
    // because the thread may run at once.
    if (rc == 0) rc = pthread_create(&thread, &attr, &StackThread::entry, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "[platform] cannot start a thread with a %zu-byte stack (error %d)\n",
                     stack_bytes, rc);
        body_ = nullptr;
        return false;
    }
    handle_ = static_cast<unsigned long>(thread);
    started_ = true;
    return true;
}

void StackThread::join() {
    // started_ stays true after the body ends, until someone joins.
    if (!started_) return;
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
    started_ = false;
    body_ = nullptr;
}

bool run_with_stack(std::size_t stack_bytes, std::function<void()> body) {
    StackThread t;
    if (!t.start(stack_bytes, std::move(body))) return false;
    t.join();
    return true;
}

}  // namespace halvex::platform
