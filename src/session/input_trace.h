#pragma once
// Key record and replay: a text file of the keypad state per frame (the key
// trace of common/key_trace.h), written while a window session is played and
// read back to drive a later session (headless or windowed) through the same
// keys at the same frames.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/key_trace.h"

namespace gba {
class GbaIo;
}  // namespace gba

namespace halvex {

using ReplayEvent = common::KeyEvent;

// Parses a whole record (common::parse_key_trace).
inline bool parse_input_trace(const std::string& text, std::vector<ReplayEvent>* events,
                              std::string* bad_line) {
    return common::parse_key_trace(text, events, bad_line);
}

class InputReplay {
public:
    explicit InputReplay(std::vector<ReplayEvent> events) : cursor_(std::move(events)) {}

    // The keys in force at `frame`: the last event at or below it. Writes
    // them (with the keypad interrupt rule) and returns true; before the
    // first event's frame nothing is written.
    bool apply(std::uint64_t frame, gba::GbaIo& io);
    std::size_t size() const { return cursor_.size(); }

private:
    common::KeyTraceCursor cursor_;
};

class InputRecorder {
public:
    InputRecorder() = default;
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Creates the file (truncating) and writes the two header lines.
    bool open(const std::string& path);
    bool is_open() const { return file_ != nullptr; }
    // One line when the keys differ from the last recorded ones (or nothing
    // was recorded yet), flushed at once so a killed session keeps it.
    void record(std::uint64_t frame, std::uint16_t keys);

private:
    std::FILE* file_ = nullptr;
    bool recorded_ = false;
    std::uint16_t last_ = 0x03FF;
};

}  // namespace halvex
