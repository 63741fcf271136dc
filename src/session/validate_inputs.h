#pragma once
// The check before the session starts: the BIOS dump and the title's ROM dump
// must be present and be the right ones. Never shows a dialog: a failure is one
// "[tdw]" line on standard error and a non-zero result. On success the
// argument list is completed with the verified paths, the expected ROM digest
// and a BIOS-mode option, so the session opens exactly the dumps that passed.

#include <string>
#include <vector>

#include "session/run_options.h"

// What the validation reads from the arguments (from element 1): "--help" or
// "-h" ends the scan; "--bios" and "--rom" take the next argument (a later one
// replaces an earlier one; as the last argument they are ignored);
// "--no-bios-hle" and "--experimental-lle" request the low-level BIOS.
namespace halvex {

struct ValidationScan {
    bool help = false;
    std::string bios_path;
    std::string rom_path;
    bool low_level_bios = false;
};
ValidationScan scan_validation_arguments(const std::vector<std::string>& args);

}  // namespace halvex

// `args` (element 0 the program path) is read and appended to, never
// shortened. Returns 0 when the run may go on (also after "--help" or "-h",
// which skip every check and append nothing), 1 when a dump is missing or
// wrong: then its one "[tdw]" line is on standard error, and its text
// (without the tag) in `*failure` when given. Reads "bios.cfg", "rom.cfg",
// "gba_bios.bin" and "config.ini" from the program's folder as written in
// element 0 (a relative path a sidecar holds is taken beside it); writes
// nothing.
int game_validate_inputs(std::vector<std::string>& args, const halvex::RunOptions& options,
                         std::string* failure = nullptr);
