/*
 * Drives the guest step by step and does the host's work between steps. After each step, run
 * compares the machine's frame count with the last frame each duty handled, so a duty acts once
 * per new frame however many steps that frame took. Input comes first, then the sidecar's cache,
 * the picture, tracing, touch and the save. A frame can also be presented from inside a step
 * through present_frame_in_place; both ways share frame_work and last_presented_, so the same
 * frame is not shown twice. Window input, limits and signals end the session by setting quit_.
 */
#include "session/session_loop.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/frame_pacer.h"
#include "host/host_window.h"
#include "host/touch/touch_hub.h"
#include "machine/system/gba_machine.h"
#include "platform/termination_signals.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bridge.h"
#include "runtime/abi/timing.h"
#include "runtime/lifecycle/attach.h"
#include "session/frame_dumps.h"
#include "session/frame_phase.h"
#include "session/input_trace.h"
#include "session/keypad.h"
#include "session/save_file.h"
#include "session/widescreen/sidecar.h"
#include "session/wram_trace.h"
#include "translator/overlay/overlay_loader.h"

namespace halvex {

namespace {

// Backup memory written within these frames of the last attempt waits for
// the next one: about one small file write a second while the game saves.
constexpr std::uint64_t kFlushSpacingFrames = 60;
// Input is read at least this often while no frame completes, so the window
// stays responsive when the guest produces none.
constexpr std::int32_t kPumpEverySteps = 512;
constexpr std::size_t kDrainChunk = 2048;
// Caps redrawing at about 100 times a second while paused, so the loop does not spin.
constexpr auto kPausedPresentInterval = std::chrono::milliseconds(10);

// Uses the steady clock, so differences between two readings are not upset by changes to the
// system time.
std::uint64_t now_ns() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

SessionLoop::SessionLoop(gba::GbaMachine& machine, SessionCounters& counters)
    : machine_(machine), counters_(counters), forced_batch_(runtime::kForcedInterpretationBatch) {
    // Starting from the current count keeps these duties idle until the machine completes a new
    // frame.
    last_presented_ = machine.ppu().frame_count;
    last_traced_ = machine.ppu().frame_count;
    last_touch_frame_ = machine.ppu().frame_count;
    last_flush_frame_ = machine.ppu().frame_count;
}

SessionLoop::~SessionLoop() = default;

void SessionLoop::set_window(WindowParts parts) {
    window_ = std::move(parts);
    // Both the window and the frame buffer are needed; with either one absent the loop runs
    // headless.
    window_mode_ = window_.window != nullptr && window_.frame != nullptr;
    last_presented_ = machine_.ppu().frame_count;
}

void SessionLoop::set_demo(DemoMode mode, BossStrategy strategy) {
    demo_on_ = true;
    demo_mode_ = mode;
    boss_strategy_ = strategy;
}

void SessionLoop::set_phase_ring(FramePhaseRing* ring, std::uint64_t (*compile_ns)()) {
    phase_ring_ = ring;
    compile_ns_ = compile_ns;
}

bool SessionLoop::step_guest() {
    return step_guest(forced_batch_);
}

bool SessionLoop::step_guest(std::uint32_t forced_batch) {
    // Stays 0 unless the step below halts, in which case it takes the idle cycles of that step.
    counters_.step_cycles = 0;
    // Overlays the compile worker finished since the last step (none while
    // overlays are off).
    overlay_drain_ready();
    const runtime::GuestStep step = runtime::guest_step(forced_batch);
    last_interpreted_ = step.interpreted;
    if (step.halted) {
        ++counters_.halted_steps;
        counters_.idle_cycles += step.idle_cycles;
        counters_.step_cycles = step.idle_cycles;
    }
    ++counters_.steps;
    counters_.frame_snapshot = machine_.ppu().frame_count;
    return step.halted;
}

bool SessionLoop::step_instruction() {
    const bool halted = step_guest(1);
    // With forced interpretation on, a step that neither halted nor interpreted anything is
    // followed by one more. There is no third try, and the step counter may rise by two.
    if (halted || g_force_interp == 0 || last_interpreted_ != 0) return halted;
    return step_guest(1);
}

void SessionLoop::apply_keypad_state(std::uint16_t keys) {
    // The qualifier selects the free function; the bare name would find this member instead.
    halvex::apply_keypad_state(machine_.bus().io, keys);
}

void SessionLoop::apply_replay_input() {
    if (replay_ != nullptr) replay_->apply(machine_.ppu().frame_count, machine_.bus().io);
}

void SessionLoop::after_state_load() {
    // One less than the current count marks that frame as not yet presented; at 0 the subtraction
    // wraps to the largest value, which also differs.
    last_presented_ = machine_.ppu().frame_count - 1;
    if (window_.pacer != nullptr) window_.pacer->reset();
}

void SessionLoop::pump_host_input() {
    if (!window_mode_) return;
    HostWindow& w = *window_.window;
    const PumpResult r = w.pump();
    // A replay owns the keypad, so the host's keys are then not applied, though a recorder still
    // receives them.
    if (replay_ == nullptr) apply_keypad_state(r.keyinput);
    if (recorder_ != nullptr) recorder_->record(machine_.ppu().frame_count, r.keyinput);
    if (r.quit) quit_ = true;
    if (window_.pacer != nullptr) window_.pacer->set_turbo(r.turbo != 0);

    if (r.toggle_fullscreen) w.set_fullscreen(w.fullscreen() == 0 ? 1 : 0);
    if (r.window_bigger) w.adjust_scale(1);
    if (r.window_smaller) w.adjust_scale(-1);
    if (r.volume_up) w.set_volume(w.volume() + 10);
    if (r.volume_down) w.set_volume(w.volume() - 10);
    if (r.toggle_perf) w.set_fps_readout(!w.fps_readout());
    if (r.toggle_pause) {
        paused_ = !paused_;
        // Leaving pause: pacing starts afresh instead of catching up.
        if (!paused_ && window_.pacer != nullptr) window_.pacer->reset();
    }

    if (r.save_slot != 0 && window_.save_slot) window_.save_slot(r.save_slot);
    // The follow-up runs only when the load reports success; slot 0 means no request.
    if (r.load_slot != 0 && window_.load_slot && window_.load_slot(r.load_slot)) after_state_load();
}

void SessionLoop::frame_work(bool from_hook) {
    gba::GbaPpu& ppu = machine_.ppu();
    gba::GbaBus& bus = machine_.bus();
    std::vector<std::uint8_t>& frame = *window_.frame;
    HostWindow& w = *window_.window;

    // The six clock readings bound five phases: picture, presenting with dumps, sound, input, and
    // bookkeeping with the pacing wait.
    const std::uint64_t t0 = now_ns();
    const bool resized = window_.update_resize_view && window_.update_resize_view();
    // After a resize, or when the sizes differ, the latched picture does not fit the view and a
    // fresh one is rendered.
    if (ppu.latched && !resized && ppu.latched_frame.size() == frame.size()) {
        frame = ppu.latched_frame;
    } else {
        if (frame.size() != ppu.frame_bytes()) frame.assign(ppu.frame_bytes(), 0);
        ppu.render(frame.data(), bus.io.read16(0), bus.io.regs, bus.vram, bus.oam, bus.pal);
    }

    const std::uint64_t t1 = now_ns();
    w.present(frame.data());
    if (!from_hook && dumps_ != nullptr &&
        dumps_->on_presented_frame(ppu.frame_count, frame.data(), ppu.frame_width(), ppu.frame_height()))
        quit_ = true;

    // Every sample the sound unit made since the last frame, at its current
    // rate: the bridge follows a change of the sound resolution.
    const std::uint64_t t2 = now_ns();
    gba::GbaAudio& audio = bus.audio;
    w.set_audio_input_rate(sound_unit_rate_hz(audio.cycles_per_sample));
    for (;;) {
        const std::size_t n = audio.drain_samples(samples_, kDrainChunk);
        if (n > 0) w.push_audio_samples(samples_, n);
        // A short chunk means the unit is empty: 5000 samples drain as 2048, 2048 and 904.
        if (n < kDrainChunk) break;
    }

    const std::uint64_t t3 = now_ns();
    pump_host_input();

    const std::uint64_t t4 = now_ns();
    last_presented_ = ppu.frame_count;
    ++counters_.frames_presented;
    if (limits_.frames >= 0 && counters_.frames_presented >= limits_.frames) quit_ = true;
    if (window_.pacer != nullptr) window_.pacer->wait_for_next_frame();

    const std::uint64_t t5 = now_ns();
    if (phase_ring_ != nullptr)
        phase_ring_->record(ppu.frame_count, t0, t1, t2, t3, t4, t5,
                            compile_ns_ != nullptr ? compile_ns_() : 0);
    // Frames presented from inside a step leave this count running, so run still reads input after
    // 512 steps.
    if (!from_hook) steps_since_frame_ = 0;
}

bool SessionLoop::present_frame_in_place() {
    if (window_mode_ && machine_.ppu().frame_count != last_presented_) frame_work(true);
    note_termination_request();
    return quit_;
}

void SessionLoop::touch_frame_duty(std::uint64_t frame) {
    if (frame == last_touch_frame_) return;
    last_touch_frame_ = frame;
    TouchHub& hub = TouchHub::instance();
    // Without a window nothing but a script feeds the hub.
    if (window_mode_ || hub.script_active()) hub.drain(frame, touch_clock_ms());
}

bool SessionLoop::termination_noticed() {
    const int signal_number = platform::termination_requested();
    if (signal_number == 0) return false;
    std::fprintf(stderr, "[halvex:runtime] signal %d (%s): ending the session\n", signal_number,
                 strsignal(signal_number));
    return true;
}

void SessionLoop::note_termination_request() {
    // Testing quit_ first keeps the message from being repeated once the session is ending.
    if (!quit_ && termination_noticed()) quit_ = true;
}

void SessionLoop::save_duty(std::uint64_t frame) {
    // With the last attempt at frame 100, a dirty save waits until frame 160. The subtraction is
    // unsigned, so a count that falls below the last attempt, as after loading an older state,
    // wraps to a huge distance and flushes at once.
    if (flusher_ == nullptr || !machine_.bus().save.dirty || frame - last_flush_frame_ < kFlushSpacingFrames)
        return;
    flusher_->flush();  // a failure is reported there and retried at the next spacing
    last_flush_frame_ = frame;
}

void SessionLoop::present_paused() {
    while (paused_ && !quit_) {
        // Signals and input must be polled here, because run does not get past this loop until the
        // pause or the session ends.
        note_termination_request();
        pump_host_input();
        window_.window->present(window_.frame->data());
        std::this_thread::sleep_for(kPausedPresentInterval);
    }
}

void SessionLoop::run() {
    const gba::GbaPpu& ppu = machine_.ppu();
    start_frame_ = ppu.frame_count;
    last_flush_frame_ = start_frame_;
    // Input is in place before the first guest step, so the guest does not start on stale keys.
    if (replay_ != nullptr) apply_replay_input();
    if (window_mode_) pump_host_input();
    // A limit of 0 or less runs no guest step at all.
    if (limits_.steps <= 0) return;

    std::int64_t iterations = 0;
    for (;;) {
        note_termination_request();
        if (quit_) break;
        if (paused_ && window_mode_) {
            present_paused();
            if (quit_) break;
        }

        // Program counter, status and cycles are taken before the step, halted after it, so the
        // probe sees where the step began and how it ended.
        LoopStep step{g_cpu.R[15], g_cpu.cpsr, g_runtime_cycles, false};
        step.halted = step_guest();
        const std::uint64_t frame = ppu.frame_count;

        if (replay_ != nullptr) {
            apply_replay_input();
        } else if (demo_on_ && !window_mode_ && frame != last_demo_frame_) {
            // The exclusive-or turns a mask of pressed keys into the register's form, where a 0
            // bit means held.
            apply_keypad_state(static_cast<std::uint16_t>(
                demo_pressed_keys(demo_mode_, boss_strategy_, frame) ^ kKeysReleased));
            last_demo_frame_ = frame;
        }

        // The sidecar's cache is filled for the new frame before the frame
        // is rendered and presented: the margins are drawn from it.
        if (ws_sidecar_ && frame != last_ws_frame_) {
            ws_sidecar_frame_duty(ppu.frame_width() > 240);
            last_ws_frame_ = frame;
        }

        if (window_mode_) {
            if (++steps_since_frame_ >= kPumpEverySteps) {
                pump_host_input();
                steps_since_frame_ = 0;
            }
            if (frame != last_presented_) frame_work(false);
        }

        if (trace_ != nullptr && trace_->active() && frame != last_traced_) {
            trace_->pass();
            last_traced_ = frame;
        }

        touch_frame_duty(frame);

        save_duty(frame);

        // Runs after the frame's other duties, so stopping here does not skip them.
        if (probe_ != nullptr && probe_(probe_context_, step)) break;
        // Counted from the starting frame: a start at 100 with a limit of 1 ends at 101. Window
        // sessions count presented frames in frame_work instead.
        if (!window_mode_ && limits_.frames >= 0 &&
            frame - start_frame_ >= static_cast<std::uint64_t>(limits_.frames))
            break;
        // The limit is above 0 here, so counting up by one meets it exactly; a limit of 1 gives
        // one pass.
        if (++iterations == limits_.steps) break;
    }
}

}  // namespace halvex
