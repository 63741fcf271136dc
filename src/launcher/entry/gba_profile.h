#pragma once
// The Game Boy Advance title's side of the launcher: its console identity in
// the descriptor, and paths read from its sidecar files made absolute.

#include "launcher/model/descriptor.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the Game Boy Advance identity into a zero-filled descriptor: media
// noun "ROM", platform id "gba", console "GAME BOY ADVANCE", one player, the
// screen-kind choice and a required BIOS. Null: nothing.
void launcher_profile_apply(LauncherDescriptor* desc);

#ifdef __cplusplus
}  // extern "C"

#include <string>

// A path read from the sidecar file `sidecar`: an absolute path as it is, a
// relative one joined to the sidecar's folder; "" for an empty path or one
// that names nothing on disk, else its weakly canonical form (lexically
// normal when that fails).
std::string resolve_sidecar_path(const std::string& path, const std::string& sidecar);
#endif
