#pragma once
// Whole-machine states of a session: the numbered slots of the window's
// hotkeys (Shift+F1..F9 save, F1..F9 load), "--load-state" and the state
// dump at the end of a session. States are "GBAS" snapshots tied to the
// running ROM's digest, so another ROM's state is refused and leaves the
// machine as it was. A slot is written through "<slot>.tmp" and renamed, so
// a failed save keeps the old slot.

#include <string>

#include "debug/state/snapshot_context.h"

namespace gba {
class GbaMachine;
}  // namespace gba

namespace halvex {

struct SessionCounters;

// The ROM path with its extension replaced by ".state" and the slot number
// (roms/x.gba, slot 3: roms/x.state3), or with that appended when the file
// name has no extension.
std::string state_slot_path(const std::string& rom_path, int slot);

class StateSlots {
public:
    // Everything is borrowed for the session; `rom_sha1` is 40 lower-case
    // hexadecimal digits.
    StateSlots(gba::GbaMachine& machine, std::string rom_path, std::string rom_sha1,
               SessionCounters& counters);

    debug::SnapshotContext context();

    // The folder the slot files go to (the ROM's folder; "." for a ROM path
    // without one): the debug server's file commands stay inside it.
    std::string state_folder() const;

    // One state file; false with the snapshot service's message.
    bool save_file(const std::string& path, std::string* error);
    // Loads and, on success, brings the session's clocks in step with the
    // loaded machine: the frame snapshot from the picture processor, the
    // guest clock at 0, the instruction footprints cleared and the runtime's
    // count of state loads advanced.
    bool load_file(const std::string& path, std::string* error);

    // The hotkeys' slots, reported on stdout ("savestate_saved",
    // "savestate_loaded") or stderr; true on success.
    bool save_slot(int slot);
    bool load_slot(int slot);

private:
    gba::GbaMachine& machine_;
    std::string rom_path_;
    std::string rom_sha1_;
    SessionCounters& counters_;
};

}  // namespace halvex
