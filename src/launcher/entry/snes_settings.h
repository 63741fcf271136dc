#pragma once
// The SNES titles' keys of "config.ini" ([Graphics], [Sound], [General],
// [Rewind], [Controller], [GamepadMap]), read into and written from the
// launcher settings. Only the "SUPER NINTENDO" console has them: for every
// other console (the Game Boy Advance one included) these do nothing.

#include <stdbool.h>

#include "launcher/model/descriptor.h"
#include "launcher/model/settings.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 when `desc` and its console name are given and the name is "SUPER
// NINTENDO" in any case.
bool launcher_settings_supported(const LauncherDescriptor* desc);

// Reads the keys from the descriptor's config_path ("config.ini" when null or
// empty). Sections and keys compare without regard to case; a row gated by a
// descriptor flag is read only when the flag is set; values that do not parse
// or fall outside the row's range are skipped line by line. A missing file
// changes nothing.
void launcher_settings_load(LauncherSettings* settings, const LauncherDescriptor* desc);

// Writes the keys whose live value differs from `snapshot` (numbers only
// within their range, texts only without line breaks), each through
// launcher_ini_kv_write; then "EnableGamepad1"/"EnableGamepad2" under
// [GamepadMap] for a player whose input source changed.
void launcher_settings_save(const LauncherSettings* live, const LauncherSettings* snapshot,
                            const LauncherDescriptor* desc);

#ifdef __cplusplus
}  // extern "C"

namespace halvex::launcher {

// 1 when the two texts are equal without regard to ASCII case (null equals
// only null).
int equal(const char* a, const char* b);

}  // namespace halvex::launcher
#endif
