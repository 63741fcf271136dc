#pragma once
// The requests to end the process that a terminal or a service manager sends
// (SIGINT, SIGTERM, SIGHUP), turned into a flag the session reads, so the
// session ends the normal way: final save flush, summary, exit status.
// Without this the default action ends the process at once and the last
// second of play never reaches the save file.
//
// And the two signals a failed write raises (SIGPIPE for output into a pipe
// whose reader has gone, as with `| head`; SIGXFSZ for a write past the
// file-size limit of `ulimit -f`), whose default action also ends the process
// at once: with them caught, the write fails instead (EPIPE, EFBIG) and the
// writer takes its ordinary failure path.

namespace halvex::platform {

// While an object lives, the three signals only set the flag (and interrupt
// nothing else: system calls restart) and call `on_request` with `context`,
// when given, from the signal handler: it must be async-signal-safe (an
// atomic store, a write() to a pipe), and it is how a thread that waits in a
// poll learns of the request. The previous dispositions come back when the
// object is destroyed; the flag is cleared at construction.
class TerminationSignals {
public:
    using Notify = void (*)(void* context);

    explicit TerminationSignals(Notify on_request = nullptr, void* context = nullptr);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
};

// The number of the first signal that asked the session to end since the
// last TerminationSignals was made, or 0.
int termination_requested();

// Gives SIGPIPE and SIGXFSZ a handler that does nothing, for the rest of the
// process: a write into a closed pipe then fails with EPIPE and one past the
// file-size limit with EFBIG. A handler rather than SIG_IGN, so the programs
// the game starts (the overlay compilers) begin with the default actions, as
// exec resets caught signals but keeps ignored ones.
void survive_failed_writes();

}  // namespace halvex::platform
