#pragma once
// The one session loop of the program: guest steps on the attached machine
// until the quit flag, a step or frame limit or a stop probe ends the run,
// with every per-step and per-frame duty of a session. Key input comes from
// one source: a replay when one runs, else the window (window mode) or the
// demo script (headless). In window mode each new frame is presented, its
// sound queued, input pumped (at least every 512 steps) and the loop paced
// to the handheld's refresh; the memory trace and the periodic save flush
// run in both modes.
//
// run_game drives it with every duty it sets up; the tools and test
// harnesses drive the same loop on a machine they attached, with the duties
// they need and a stop probe of their own.

#include <cstdint>
#include <functional>
#include <vector>

#include "session/demo_input.h"

namespace gba {
class GbaMachine;
}  // namespace gba

namespace halvex {

class FrameDumps;
class FramePacer;
class FramePhaseRing;
class HostWindow;
class InputRecorder;
class InputReplay;
class SaveFlusher;
class WramTrace;

// The counters a session keeps. The first three travel in save states.
struct SessionCounters {
    std::uint64_t steps = 0;           // guest steps taken
    std::uint64_t idle_cycles = 0;     // cycles advanced while the CPU was halted
    std::uint64_t frame_snapshot = 0;  // the picture processor's frame count after the last step
    std::uint64_t halted_steps = 0;    // steps that found the CPU halted
    std::uint32_t step_cycles = 0;     // cycles the current step advanced while halted
    std::int32_t frames_presented = 0;
};

// What a stop probe sees of the step just taken.
struct LoopStep {
    std::uint32_t pc_before = 0;     // R[15] before the step
    std::uint32_t cpsr_before = 0;   // CPSR before the step (its T bit: Thumb)
    std::uint64_t clock_before = 0;  // the guest clock before the step
    bool halted = false;             // the step found the CPU halted
};
// Asked after every step; true ends the loop.
using StopProbe = bool (*)(void* context, const LoopStep& step);

// No step limit.
inline constexpr std::int64_t kNoStepLimit = INT64_MAX;

struct LoopLimits {
    // Iterations (one guest step each); kNoStepLimit for none; 0 or less runs none.
    std::int64_t steps = 16;
    // Headless: frames completed since the loop started; window mode: frames
    // presented. Negative: none.
    std::int64_t frames = -1;
};

// The window-mode parts, owned by the caller.
struct WindowParts {
    HostWindow* window = nullptr;
    FramePacer* pacer = nullptr;
    std::vector<std::uint8_t>* frame = nullptr;  // the RGB888 picture presented
    // Resizes the view to the window's shape (true when the view changed;
    // `frame` is then resized, all zero); empty when the view is fixed.
    std::function<bool()> update_resize_view;
    // The state slots: each true on success (reports are theirs).
    std::function<bool(int slot)> save_slot;
    std::function<bool(int slot)> load_slot;
};

class SessionLoop {
public:
    // The counters outlive the loop; the machine must be attached.
    SessionLoop(gba::GbaMachine& machine, SessionCounters& counters);
    ~SessionLoop();
    SessionLoop(const SessionLoop&) = delete;
    SessionLoop& operator=(const SessionLoop&) = delete;

    // Duties; each is off unless set. Pointers are borrowed for the run.
    void set_limits(const LoopLimits& limits) { limits_ = limits; }
    void set_window(WindowParts parts);
    void set_replay(InputReplay* replay) { replay_ = replay; }
    void set_recorder(InputRecorder* recorder) { recorder_ = recorder; }
    void set_demo(DemoMode mode, BossStrategy strategy);
    void set_trace(WramTrace* trace) { trace_ = trace; }
    // Once per new frame: plays the touch commands' queued script against
    // the emulated frame count and stamps the touch input recorded since the
    // last frame with its frame (the touch hub's drain). Window and headless
    // runs call it from the loop, the debug-mode session at its frame
    // boundaries.
    void touch_frame_duty(std::uint64_t frame);
    // Once per new frame, before the frame is rendered and presented: the
    // widescreen sidecar's cache filling.
    void set_widescreen_sidecar(bool on) { ws_sidecar_ = on; }
    // The periodic save flush: after every step of run(), and at each frame
    // boundary of the debug-mode session's worker (save_duty).
    void set_save_flusher(SaveFlusher* flusher) { flusher_ = flusher; }
    void set_frame_dumps(FrameDumps* dumps) { dumps_ = dumps; }
    void set_phase_ring(FramePhaseRing* ring, std::uint64_t (*compile_ns)());
    // Instructions a step interprets at most under forced interpretation
    // (runtime::kForcedInterpretationBatch unless set).
    void set_forced_batch(std::uint32_t instructions) { forced_batch_ = instructions; }
    void set_stop_probe(StopProbe probe, void* context) {
        probe_ = probe;
        probe_context_ = context;
    }

    // The loop: runs until the quit flag, a limit or the stop probe.
    void run();

    // One guest step: finished overlays installed, then the devices advanced
    // by device events while the CPU is halted, else guest code dispatched
    // from R[15] (under forced interpretation, up to `forced_batch`
    // instructions; the loop's own batch without it); the counters updated.
    // True when the step found the CPU halted.
    bool step_guest();
    bool step_guest(std::uint32_t forced_batch);
    // A debugger's single step: under forced interpretation one instruction
    // (a step that the yield test held before its first instruction, as the
    // vertical-blank rule does once a frame, is taken again, once), else one
    // guest step. True when a step found the CPU halted.
    bool step_instruction();

    // The save flush rule of every session: when the backup memory is dirty
    // and `frame` is at least 60 frames past the last attempt (about once a
    // second while the game writes its save), one flush; the attempt's frame
    // is kept whether or not it succeeded (a failure is reported and retried
    // 60 frames later). The count starts at the frame the loop was made at,
    // and again at the start of run().
    void save_duty(std::uint64_t frame);

    // A termination signal (platform/termination_signals.h) asked the
    // session to end: one line on stderr, and true; false without one.
    static bool termination_noticed();

    // KEYINPUT and the keypad interrupt rule.
    void apply_keypad_state(std::uint16_t keys);
    // One pass of window input: keys (unless a replay drives them), the key
    // record, quit, turbo, the hotkeys and the state slots. Nothing headless.
    void pump_host_input();
    // The frame-present hook of present-in-place mode: presents a new frame
    // from inside the guest's call; returns the quit flag.
    bool present_frame_in_place();
    // The keys of the replay's event in force, when a replay runs.
    void apply_replay_input();

    void request_quit() { quit_ = true; }
    bool quit_requested() const { return quit_; }
    bool paused() const { return paused_; }
    // After a state load: the loaded picture is presented at the next frame
    // test, and pacing starts afresh.
    void after_state_load();

private:
    void frame_work(bool from_hook);
    void present_paused();

    gba::GbaMachine& machine_;
    SessionCounters& counters_;
    LoopLimits limits_;
    WindowParts window_;
    bool window_mode_ = false;
    InputReplay* replay_ = nullptr;
    InputRecorder* recorder_ = nullptr;
    bool demo_on_ = false;
    DemoMode demo_mode_ = DemoMode::kMenu;
    BossStrategy boss_strategy_ = BossStrategy::kScripted;
    WramTrace* trace_ = nullptr;
    SaveFlusher* flusher_ = nullptr;
    FrameDumps* dumps_ = nullptr;
    FramePhaseRing* phase_ring_ = nullptr;
    std::uint64_t (*compile_ns_)() = nullptr;
    StopProbe probe_ = nullptr;
    void* probe_context_ = nullptr;
    std::uint32_t forced_batch_;
    std::uint64_t last_interpreted_ = 0;  // instructions the last step interpreted

    bool quit_ = false;

    // A SIGINT, SIGTERM or SIGHUP (platform/termination_signals.h) sets the
    // quit flag (termination_noticed()).
    void note_termination_request();
    bool paused_ = false;
    std::int32_t steps_since_frame_ = 0;
    std::uint64_t start_frame_ = 0;
    std::uint64_t last_presented_ = 0;
    std::uint64_t last_demo_frame_ = ~std::uint64_t{0};
    std::uint64_t last_traced_ = 0;
    bool ws_sidecar_ = false;
    std::uint64_t last_ws_frame_ = ~std::uint64_t{0};  // the first step counts as a new frame
    std::uint64_t last_touch_frame_ = 0;
    std::uint64_t last_flush_frame_ = 0;
    std::int16_t samples_[2048] = {};
};

}  // namespace halvex
