/*
 * Hands the live machine and the session's counters to the snapshot service, and realigns the
 * session after a load. The slot methods turn a number into a path, go through save_file or
 * load_file and print the outcome; direct callers of those two get the error text instead.
 */
#include "session/state_slots.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "debug/state/save_state.h"
#include "machine/system/gba_machine.h"
#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "session/save_file.h"
#include "session/session_loop.h"

namespace halvex {

std::string state_slot_path(const std::string& rom_path, int slot) {
    return replace_extension(rom_path, ".state" + std::to_string(slot));
}

StateSlots::StateSlots(gba::GbaMachine& machine, std::string rom_path, std::string rom_sha1,
                       SessionCounters& counters)
    : machine_(machine),
      rom_path_(std::move(rom_path)),
      rom_sha1_(std::move(rom_sha1)),
      counters_(counters) {}

std::string StateSlots::state_folder() const {
    // Slot 0 stands for every slot, since the number changes only the file name.
    const std::string folder = std::filesystem::path(state_slot_path(rom_path_, 0)).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

debug::SnapshotContext StateSlots::context() {
    debug::SnapshotContext ctx;
    ctx.bus = &machine_.bus();
    ctx.ppu = &machine_.ppu();
    ctx.rom_sha1 = rom_sha1_.c_str();
    // These pointers reach the session's own counters, so a context is usable only while they
    // live.
    ctx.steps = &counters_.steps;
    ctx.cycles = &counters_.idle_cycles;
    ctx.sync_frames = &counters_.frame_snapshot;
    return ctx;
}

bool StateSlots::save_file(const std::string& path, std::string* error) {
    return debug::save_state(path.c_str(), context(), error);
}

bool StateSlots::load_file(const std::string& path, std::string* error) {
    if (!debug::load_state(path.c_str(), context(), error)) return false;
    // A failed load has already returned, leaving clocks, footprints and epoch alone. The frame
    // count comes from the loaded machine, so the session does not compare against the frame it
    // left.
    counters_.frame_snapshot = machine_.ppu().frame_count;
    g_runtime_cycles = 0;
    runtime_fp_reset();
    ++g_runtime_state_epoch;
    return true;
}

bool StateSlots::save_slot(int slot) {
    const std::string path = state_slot_path(rom_path_, slot);
    std::string error;
    if (!save_file(path, &error)) {
        std::fprintf(stderr, "[halvex:runtime] savestate save (slot %d) failed: %s\n", slot, error.c_str());
        return false;
    }
    std::printf("savestate_saved slot=%d path=\"%s\"\n", slot, path.c_str());
    // A piped stdout is block-buffered; without the flush its reader could wait long for this
    // line.
    std::fflush(stdout);
    return true;
}

bool StateSlots::load_slot(int slot) {
    const std::string path = state_slot_path(rom_path_, slot);
    std::string error;
    if (!load_file(path, &error)) {
        std::fprintf(stderr, "[halvex:runtime] savestate load (slot %d) failed: %s\n", slot, error.c_str());
        return false;
    }
    // Printed after the load, so pc and frame describe the loaded machine.
    std::printf("savestate_loaded slot=%d path=\"%s\" pc=0x%08x frame=%" PRIu64 "\n", slot, path.c_str(),
                g_cpu.R[15], machine_.ppu().frame_count);
    std::fflush(stdout);
    return true;
}

}  // namespace halvex
