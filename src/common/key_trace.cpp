/*
 * Turns key trace text into a list of events and answers which keys hold at a given frame. The
 * parser takes the text line by line and accepts it whole or not at all, keeping frames in
 * non-decreasing order. The cursor depends on that order: it only steps forward, so a full walk
 * passes over each event once.
 */
#include "common/key_trace.h"

namespace halvex::common {

namespace {

// "%llu,0x%x" exactly: decimal digits, a comma, "0x" and hex digits, nothing
// else (a blank anywhere refuses the line).
bool parse_line(const std::string& line, KeyEvent* out) {
    std::size_t i = 0;
    std::uint64_t frame = 0;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(line[i] - '0');
        // Refuses a frame beyond 64 bits before it can wrap: 18446744073709551615 passes, and one
        // more fails.
        if (frame > (UINT64_MAX - digit) / 10) return false;
        frame = frame * 10 + digit;
    }
    // i is at most the line's length here, so compare() cannot throw; a tail that is too short
    // simply compares unequal.
    if (line.compare(i, 3, ",0x") != 0 && line.compare(i, 3, ",0X") != 0) return false;
    i += 3;
    if (i >= line.size()) return false;
    std::uint32_t keys = 0;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        std::uint32_t v;
        if (c >= '0' && c <= '9') {
            v = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return false;
        }
        keys = keys * 16 + v;
        // Checked after each digit, so keys * 16 + v cannot overflow however long the line is.
        // Leading zeros do no harm: 03FE runs through 0, 0x3, 0x3F and 0x3FE.
        if (keys > 0x03FF) return false;
    }
    out->frame = frame;
    out->keys = static_cast<std::uint16_t>(keys);
    return true;
}

}  // namespace

bool parse_key_trace(const std::string& text, std::vector<KeyEvent>* events, std::string* bad_line) {
    events->clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // For a last line without a newline this lands past the size, which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        KeyEvent e;
        // Equal frames are allowed, and the cursor then settles on the later event.
        if (!parse_line(line, &e) || (!events->empty() && e.frame < events->back().frame)) {
            *bad_line = line;
            events->clear();
            return false;
        }
        events->push_back(e);
    }
    return true;
}

bool KeyTraceCursor::keys_at(std::uint64_t frame, std::uint16_t* keys) {
    while (cursor_ + 1 < events_.size() && events_[cursor_ + 1].frame <= frame) ++cursor_;
    // Covers an empty trace and a frame before the first event; *keys is left untouched. With
    // events at 10 and 20, frame 5 gives false, 15 the keys of 10, and 20 its own.
    if (cursor_ >= events_.size() || events_[cursor_].frame > frame) return false;
    *keys = events_[cursor_].keys;
    return true;
}

}  // namespace halvex::common
