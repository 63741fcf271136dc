#pragma once
// The files a session keeps for itself, which the debug server's file
// commands must never read or replace: the save file with its temporary and
// lock, the ROM and BIOS dumps, the rom.cfg and bios.cfg sidecars, the
// configuration file, and the launcher's config.ini and keybinds.ini beside
// the executable. A state written under one of these names would take the
// file's place (the next start then refuses a "save file too large", or a
// sidecar naming no dump).

#include <string>
#include <vector>

#include "debug/server/state_paths.h"

namespace halvex {

struct Args;

// The session's own files, as absolute paths; `save_path` is empty for a
// cartridge without save memory.
std::vector<debug::OwnedFile> session_owned_files(const Args& args, const std::string& program_path,
                                                  const std::string& save_path);

}  // namespace halvex
