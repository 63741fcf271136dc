#include "session/debug_session.h"

#include <cstdio>
#include <string>

#include "debug/server/guest_gate.h"
#include "debug/server/tcp_debug_server.h"
#include "host/touch/touch_commands.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/exceptions.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "runtime/diag/self_heal.h"
#include "session/debug_run_control.h"
#include "session/session_loop.h"
#include "session/state_slots.h"
#include "session/wram_trace.h"

namespace halvex {

namespace {

constexpr char kNotParked[] = "core not parked (running/wedged) \u2014 pause first";

}  // namespace

bool run_debug_session(int port, const DebugSessionParts& parts) {
    gba::GbaMachine& machine = *parts.machine;
    SessionLoop& loop = *parts.loop;
    SessionCounters& counters = *parts.counters;
    StateSlots& slots = *parts.slots;
    WramTrace* trace = parts.trace;

    debug::GuestGate gate;
    DebugRunControl::Guest guest;
    guest.step = [&loop] { loop.step_guest(); };
    // A debugger single-steps: under forced interpretation one instruction
    // (translated code runs a whole dispatch).
    guest.single_step = [&loop] { loop.step_instruction(); };
    guest.vblank_starts = [] { return g_runtime_vblank_starts; };
    guest.frame_boundary = [trace, &loop, &machine] {
        if (trace != nullptr && trace->active()) trace->pass();
        const std::uint64_t frame = machine.ppu().frame_count;
        loop.touch_frame_duty(frame);
        // The save reaches the disk about once a second of game time while
        // the game writes it, as in the window and headless loops.
        loop.save_duty(frame);
    };
    DebugRunControl control(std::move(guest), gate);

    // Counters the server shows that nothing in this session advances.
    std::uint64_t swi_entries = 0;
    std::uint64_t vblank_irqs_raised = 0;

    debug::TcpDebugServer::Context ctx;
    ctx.cpu = &g_cpu;
    ctx.bus = &machine.bus();
    ctx.ppu = &machine.ppu();
    ctx.step = [&control] { return control.step_frame(); };
    ctx.step_inst = [&control] { return control.step_inst(); };
    ctx.step_inst_allowed = [&control](std::string& why) { return control.step_inst_allowed(why); };
    ctx.savestate_save = [&](const std::string& path, std::string& error) {
        if (!control.pause_and_wait()) {
            error = kNotParked;
            return false;
        }
        bool ok = false;
        gate.access([&] { ok = slots.save_file(path, &error); });
        return ok;
    };
    ctx.savestate_load = [&](const std::string& path, std::string& error) {
        if (!control.pause_and_wait()) {
            error = kNotParked;
            return false;
        }
        bool ok = false;
        gate.access([&] { ok = slots.load_file(path, &error); });
        return ok;
    };
    ctx.fp_save = [&gate](const std::string& path, std::uint32_t& count, std::string& error) {
        std::uint32_t held = 0;
        gate.access([&] {
            held = runtime_fp_count();
            count = runtime_fp_save_file(path.c_str());
        });
        // Nothing recorded writes nothing and is no failure; records that did
        // not reach the file are.
        if (held != 0 && count == 0) {
            error = "fp_save: could not write " + path;
            return false;
        }
        return true;
    };
    ctx.state_folder = slots.state_folder();
    ctx.owned_files = parts.owned_files;
    ctx.runtime_trace = runtime_trace_copy_recent;
    ctx.irq_entries = &g_runtime_irq_entries;
    ctx.swi_entries = &swi_entries;
    ctx.halt_steps = &counters.halted_steps;
    ctx.vblank_irqs_raised = &vblank_irqs_raised;
    ctx.steps = &counters.steps;
    ctx.cycles_elapsed = &g_runtime_cycles;
    ctx.last_step_cycles = &counters.step_cycles;
    ctx.sync_frames = &counters.frame_snapshot;
    ctx.misses_query = [&gate] {
        std::string reply;
        gate.access([&] { reply = self_heal_misses_json(); });
        return reply;
    };
    ctx.on_continue = [&control] { control.run(); };
    ctx.on_pause = [&control] { control.pause_and_wait(); };
    ctx.run_status = [&] {
        const DebugRunControl::Status s = control.status();
        char buf[192];
        gate.access([&] {
            std::snprintf(buf, sizeof buf,
                          "{\"ok\":true,\"run\":\"%s\",\"parked\":%s,\"pc\":\"0x%08X\",\"cpsr\":\"0x%08X\","
                          "\"frame\":%llu,\"vblank_starts\":%llu}",
                          DebugRunControl::state_name(s.state), s.parked ? "true" : "false", g_cpu.R[15],
                          g_cpu.cpsr, static_cast<unsigned long long>(machine.ppu().frame_count),
                          static_cast<unsigned long long>(g_runtime_vblank_starts));
        });
        return std::string(buf);
    };
    // The touch commands of the touch stack travel on the same connection.
    ctx.command_hook = [](const std::string& line, std::string& reply) {
        return touch_tcp_command(line, reply);
    };
    ctx.gate = &gate;

    if (!control.start(parts.worker_stack_bytes)) {
        std::fprintf(stderr, "[halvex:runtime] debug mode: the guest worker could not be started\n");
        return false;
    }
    const bool served = parts.server->run(port, ctx);
    // A termination signal stopped the server: said once, then the end a
    // "quit" takes (the caller's final save flush follows).
    SessionLoop::termination_noticed();
    control.quit();
    return served;
}

}  // namespace halvex
