#pragma once
// The one way the runtime ends the process on a fatal condition (call-return
// stack overflow, an instruction the interpreter cannot run, a strict-static
// dispatch miss, a runaway bridge, a code-generator gap, the interrupt
// nesting limit). Before it aborts, the one hook the session registers runs
// on the thread that hit the condition, outside any signal handler, so work
// that must not be lost (the game's dirty save memory) reaches the disk.

namespace halvex::runtime {

using FatalStopHook = void (*)(void* context);

// Registers the hook (null removes it). The last registration wins.
void set_fatal_stop_hook(FatalStopHook hook, void* context);

// Runs the hook once (a fatal condition inside the hook does not run it
// again), flushes the standard streams and aborts the process.
[[noreturn]] void fatal_stop();

}  // namespace halvex::runtime
