#pragma once
// The key trace: the keypad state per frame as text, the form of a session's
// key record and replay and of the key scripts the offline translator runs a
// cartridge with.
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
#include <string>
#include <vector>

namespace halvex::common {

struct KeyEvent {
    std::uint64_t frame = 0;
    std::uint16_t keys = 0x03FF;
};

// Parses a whole trace. False with the offending line (without its line end)
// in *bad_line when a line does not read as "frame,0xkeys", its keys exceed
// 0x3FF or its frame lies before the previous event's; *events is then empty.
bool parse_key_trace(const std::string& text, std::vector<KeyEvent>* events, std::string* bad_line);

// Walks a trace forward: the keys in force at a frame are those of the last
// event at or below it.
class KeyTraceCursor {
public:
    explicit KeyTraceCursor(std::vector<KeyEvent> events) : events_(std::move(events)) {}

    // The keys in force at `frame` into *keys; false before the first
    // event's frame (nothing is in force yet). Frames must not go backwards
    // between calls.
    bool keys_at(std::uint64_t frame, std::uint16_t* keys);
    std::size_t size() const { return events_.size(); }

private:
    std::vector<KeyEvent> events_;
    std::size_t cursor_ = 0;
};

}  // namespace halvex::common
