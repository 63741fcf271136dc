/*
 * Applies key states from a replay cursor to the keypad, and separately logs key states to a text
 * file as they change. The recorder must be opened before record has an effect, and each line is
 * flushed as it is written.
 */
#include "session/input_trace.h"

#include <cinttypes>

#include "platform/replacing_file.h"
#include "session/keypad.h"

namespace halvex {

bool InputReplay::apply(std::uint64_t frame, gba::GbaIo& io) {
    std::uint16_t keys = kKeysReleased;
    if (!cursor_.keys_at(frame, &keys)) return false;
    apply_keypad_state(io, keys);
    return true;
}

InputRecorder::~InputRecorder() {
    if (file_ != nullptr) std::fclose(file_);
}

bool InputRecorder::open(const std::string& path) {
    if (file_ != nullptr) std::fclose(file_);
    // Never waits on a named pipe that no one reads (the caller reports a
    // failure).
    file_ = platform::open_output_stream(path, true, nullptr);
    if (file_ == nullptr) return false;
    std::fputs("# halvex-keyinput-v1\n# frame,keyinput_active_low\n", file_);
    std::fflush(file_);
    // Makes the first record after opening write a line even when its keys equal last_.
    recorded_ = false;
    last_ = kKeysReleased;
    return true;
}

void InputRecorder::record(std::uint64_t frame, std::uint16_t keys) {
    // Repeats are skipped: the same keys at frames 5, 6 and 7 give one line, for frame 5.
    if (file_ == nullptr || (recorded_ && keys == last_)) return;
    std::fprintf(file_, "%" PRIu64 ",0x%04X\n", frame, static_cast<unsigned>(keys));
    std::fflush(file_);
    recorded_ = true;
    last_ = keys;
}

}  // namespace halvex
