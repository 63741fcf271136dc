#pragma once
// Key record and replay: a text file of the keypad state per frame, written
// while a window session is played and read back to drive a later session
// (headless or windowed) through the same keys at the same frames.
//
//   # halvex-keyinput-v1
//   # frame,keyinput_active_low
//   120,0x03FE
//
// Lines that are empty or start with '#' are comments. Each other line is
// the picture processor's frame number, a comma, "0x" and the active-low
// KEYINPUT in hexadecimal (written with four upper-case digits; any width is
// read).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gba {
class GbaIo;
}  // namespace gba

namespace halvex {

struct ReplayEvent {
    std::uint64_t frame = 0;
    std::uint16_t keys = 0x03FF;
};

// Parses a whole record. False with the offending line (without its line
// end) in *bad_line when a line does not read as "frame,0xkeys", its keys
// exceed 0x3FF or its frame lies before the previous event's.
bool parse_input_trace(const std::string& text, std::vector<ReplayEvent>* events, std::string* bad_line);

class InputReplay {
public:
    explicit InputReplay(std::vector<ReplayEvent> events) : events_(std::move(events)) {}

    // The keys in force at `frame`: the last event at or below it. Writes
    // them (with the keypad interrupt rule) and returns true; before the
    // first event's frame nothing is written.
    bool apply(std::uint64_t frame, gba::GbaIo& io);
    std::size_t size() const { return events_.size(); }

private:
    std::vector<ReplayEvent> events_;
    std::size_t cursor_ = 0;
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
