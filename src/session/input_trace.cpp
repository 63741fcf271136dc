#include "session/input_trace.h"

#include <cinttypes>
#include <cstdlib>

#include "platform/replacing_file.h"
#include "session/keypad.h"

namespace halvex {

namespace {

// "%llu,0x%x" exactly: decimal digits, a comma, "0x" and hex digits, nothing
// else (a blank anywhere refuses the line).
bool parse_line(const std::string& line, ReplayEvent* out) {
    std::size_t i = 0;
    std::uint64_t frame = 0;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(line[i] - '0');
        if (frame > (UINT64_MAX - digit) / 10) return false;
        frame = frame * 10 + digit;
    }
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
        if (keys > 0x03FF) return false;
    }
    out->frame = frame;
    out->keys = static_cast<std::uint16_t>(keys);
    return true;
}

}  // namespace

bool parse_input_trace(const std::string& text, std::vector<ReplayEvent>* events, std::string* bad_line) {
    events->clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        ReplayEvent e;
        if (!parse_line(line, &e) || (!events->empty() && e.frame < events->back().frame)) {
            *bad_line = line;
            events->clear();
            return false;
        }
        events->push_back(e);
    }
    return true;
}

bool InputReplay::apply(std::uint64_t frame, gba::GbaIo& io) {
    while (cursor_ + 1 < events_.size() && events_[cursor_ + 1].frame <= frame) ++cursor_;
    if (cursor_ >= events_.size() || events_[cursor_].frame > frame) return false;
    apply_keypad_state(io, events_[cursor_].keys);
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
    recorded_ = false;
    last_ = kKeysReleased;
    return true;
}

void InputRecorder::record(std::uint64_t frame, std::uint16_t keys) {
    if (file_ == nullptr || (recorded_ && keys == last_)) return;
    std::fprintf(file_, "%" PRIu64 ",0x%04X\n", frame, static_cast<unsigned>(keys));
    std::fflush(file_);
    recorded_ = true;
    last_ = keys;
}

}  // namespace halvex
