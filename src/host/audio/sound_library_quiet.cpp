// The sound library under SDL on Linux (ALSA) prints errors of its own on
// standard error: without a sound card, eight lines about cards and PCMs it
// cannot find, which say nothing a player can act on. The window says in one
// line of its own that it runs silent instead (audio_output.cpp), and the
// library's error handler is replaced by one that drops the text.

#include <mutex>

#include "host/backend.h"
#include "platform/shared_library.h"

namespace halvex::host_detail {

namespace {

// The library's error handler: source file, line, function, error number,
// then a printf-style format and its arguments.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void drop_alsa_error(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quiet_sound_library() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // The library SDL loads for its ALSA driver; nothing to quiet where
        // it is not installed.
        platform::SharedLibrary alsa;
        if (!alsa.open("libasound.so.2", nullptr)) return;
        auto* set = reinterpret_cast<SetAlsaErrorHandler>(alsa.symbol("snd_lib_error_set_handler", nullptr));
        if (set != nullptr) set(drop_alsa_error);
        // The handler stays installed only while the library stays loaded.
        alsa.release();
    });
}

}  // namespace halvex::host_detail
