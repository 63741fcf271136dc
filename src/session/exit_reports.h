#pragma once
// The exit reports of a session, for developing the translation: the
// dispatch-miss proposal fragment and the coverage summary, the instruction
// footprints, the interrupt and software-interrupt logs and a raw copy of
// internal work RAM. Written once at the end of a session that ran, and only
// with HALVEX_DEBUG_DUMPS exactly "1".

#include <string>

namespace gba {
class GbaBus;
}  // namespace gba

namespace halvex {

// The header's game code with only its ASCII letters and digits kept;
// "unknown" when none is left.
std::string report_game_code(const char* game_code);

// Writes every report the environment asks for and prints a line per file
// written. Nothing changes the session's result.
void write_exit_reports(const char* game_code, const gba::GbaBus& bus);

}  // namespace halvex
