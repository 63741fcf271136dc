#include "session/environment_defaults.h"

#include <cstring>

#include "platform/env.h"
#include "platform/env_edit.h"

namespace halvex {

namespace {

struct EnvDefault {
    const char* name;
    const char* value;
};

// "NUL" names the null device (platform/null_device.h): those reports are
// discarded unless the user names real files.
constexpr EnvDefault kDefaults[] = {
    {"HALVEX_SELFHEAL_RECOMPILE", "0"},  {"HALVEX_MISS_FRAG", "NUL"},      {"HALVEX_COVERAGE_JSON", "NUL"},
    {"HALVEX_SESSION_DIAGNOSTICS", "0"}, {"HALVEX_PRESENT_IN_PLACE", "0"}, {"HALVEX_HANG_WATCHDOG", "0"},
};

constexpr const char* kDebugOutputs[] = {
    "HALVEX_INPUT_RECORD", "HALVEX_DUMP_STATE", "HALVEX_AUDIO_WAV",  "HALVEX_FP_SAVE",
    "HALVEX_IRQ_LOG",      "HALVEX_SWI_LOG",    "HALVEX_IWRAM_DUMP", "HALVEX_FRAME_PHASE",
};

bool is_exactly_one(const char* name) {
    const char* v = platform::env_get(name);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

void apply_environment_defaults() {
    for (const EnvDefault& d : kDefaults) platform::env_set_default(d.name, d.value);
    if (!is_exactly_one("HALVEX_ENABLE_TEST_INPUT")) platform::env_remove("HALVEX_INPUT_REPLAY");
    if (!is_exactly_one("HALVEX_DEBUG_DUMPS")) {
        for (const char* name : kDebugOutputs) platform::env_remove(name);
    }
}

}  // namespace halvex
