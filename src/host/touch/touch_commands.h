#pragma once
// The touch commands a remote tool sends as one-line JSON requests: inject
// touch events and gestures into the touch hub, queue scripted sequences the
// hub plays against the emulated frame count, and read the hub's status and
// histories. Lines that are not touch commands are declined, untouched, for
// the caller to answer itself.
//
// Commands ("cmd"): touch_status, touch_events {since, limit}, touch_gestures
// {since, limit}, key_synth {since_frame, limit}, touch_back, touch_down /
// touch_move / touch_up / touch_cancel {pointer, x, y}, touch_tap {pointer, x,
// y, hold_frames}, touch_long_press {same}, touch_two_finger_tap /
// touch_three_finger_tap {x, y}, touch_drag {pointer, points: [[x, y], ...],
// frames_per_point, hold_end_frames}, touch_script {steps: [{f, phase,
// pointer, x, y}, ...]}; every one takes "space": "drawable" for drawable
// pixels, view pixels otherwise.

#include <string>

#include "common/json_reader.h"

namespace halvex {

// True when `line` is a touch command: `reply` then holds exactly one JSON text (no line end).
// False otherwise (also for malformed JSON, a key named twice or a value that is not an object):
// `reply` is left as it was.
bool touch_tcp_command(const std::string& line, std::string& reply);

// The same for a request that is already parsed: true when `request` is an object whose "cmd"
// begins with "touch_" or is "key_synth".
bool touch_command(const json::Value& request, std::string& reply);

}  // namespace halvex
