#include "session/environment_defaults.h"

#include <cstring>

#include "platform/env_catalogue.h"
#include "platform/env_edit.h"

namespace halvex {

namespace {

using platform::Env;

struct EnvDefault {
    Env id;
    const char* value;
};

// "NUL" names the null device (platform/null_device.h): those reports are
// discarded unless the user names real files.
constexpr EnvDefault kDefaults[] = {
    {Env::kSelfhealRecompile, "0"},  {Env::kMissFrag, "NUL"},     {Env::kCoverageJson, "NUL"},
    {Env::kSessionDiagnostics, "0"}, {Env::kPresentInPlace, "0"}, {Env::kHangWatchdog, "0"},
};

constexpr Env kDebugOutputs[] = {
    Env::kInputRecord, Env::kDumpState, Env::kAudioWav,  Env::kFpSave,
    Env::kIrqLog,      Env::kSwiLog,    Env::kIwramDump, Env::kFramePhase,
};

// Only the exact text "1" keeps the gated variables ("1 " and "true" do not).
bool is_exactly_one(Env id) {
    const char* v = platform::env_text(id);
    return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

void apply_environment_defaults() {
    for (const EnvDefault& d : kDefaults) platform::env_set_default(d.id, d.value);
    platform::env_reset();  // the gates below are read as they are now
    if (!is_exactly_one(Env::kEnableTestInput)) platform::env_remove(Env::kInputReplay);
    if (!is_exactly_one(Env::kDebugDumps)) {
        for (const Env id : kDebugOutputs) platform::env_remove(id);
    }
}

}  // namespace halvex
