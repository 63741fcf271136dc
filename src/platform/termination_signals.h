#pragma once
// The requests to end the process that a terminal or a service manager sends
// (SIGINT, SIGTERM, SIGHUP), turned into a flag the session loop reads, so
// the session ends the normal way: final save flush, summary, exit status.
// Without this the default action ends the process at once and the last
// second of play never reaches the save file.

namespace halvex::platform {

// While an object lives, the three signals only set the flag (and interrupt
// nothing else: system calls restart). The previous dispositions come back
// when it is destroyed; the flag is cleared at construction.
class TerminationSignals {
public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
};

// The number of the first signal that asked the session to end since the
// last TerminationSignals was made, or 0.
int termination_requested();

}  // namespace halvex::platform
