/*
 * Answers JSON touch requests by driving the touch hub. touch_tcp_command screens and parses a
 * text line, touch_command checks the command's name, and run picks the handler. Single events are
 * submitted at once with the current clock, while taps, drags and scripts become frame-numbered
 * steps that queue hands to the hub together. Their reply therefore gives the number of steps
 * queued, not the gestures that result. A false result means the request was not taken as a touch
 * command and the reply is unchanged; a touch command with bad arguments returns true with an
 * error reply.
 */
#include "host/touch/touch_commands.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "common/json_writer.h"
#include "host/touch/touch_hub.h"

namespace halvex {

namespace {

using json::Value;

constexpr long long kDefaultReportLimit = 512;
constexpr long long kDefaultSynthLimit = 1024;
// Holds are counted in frames. At 60 frames per second 4 frames last about 67 ms and 40 about 667
// ms, on either side of the recogniser's default long press of 450 ms.
constexpr long long kTapHoldFrames = 4;
constexpr long long kLongPressHoldFrames = 40;
constexpr std::uint32_t kMultiTapUpFrame = 4;
// Pointers are matched by id, so starting at 100 keeps these fingers apart from pointer 0, the
// default of the other commands.
constexpr std::int32_t kMultiTapFirstPointer = 100;
constexpr float kMultiTapSpacing = 12.0f;
constexpr long long kDragFramesPerPoint = 2;
constexpr long long kDragHoldEndFrames = 1;

// Request numbers become single-precision; a value beyond float's range becomes an infinity
// of its sign rather than an out-of-range conversion.
float to_float(double v) {
    if (v > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// The request's members, each with its default when missing or of another kind.
struct Request {
    // A reference, not a copy: the parsed value must outlive the Request.
    const Value& v;
    bool drawable = false;
    std::int32_t pointer = 0;
    float x = 0, y = 0;

    explicit Request(const Value& value) : v(value) {
        drawable = v.str("space", "view") == "drawable";
        pointer = static_cast<std::int32_t>(v.integer("pointer", 0));
        x = to_float(v.num("x", 0));
        y = to_float(v.num("y", 0));
    }
    // Coordinates and pointer come from the caller, but the coordinate space is the request's, so
    // one "space" member governs all steps of a drag or script.
    TouchScriptStep step(std::uint32_t frame, TouchPhase phase, std::int32_t id, float sx, float sy) const {
        TouchScriptStep s;
        s.frame = frame;
        s.phase = phase;
        s.pointer = id;
        s.x = sx;
        s.y = sy;
        s.drawable = drawable;
        return s;
    }
};

// A frame count read as 32 bits where 0 means 1.
std::uint32_t at_least_one(long long v) {
    // Only the low 32 bits count, so 4294967296 becomes 0 and then 1. With a hold of 0 the up
    // would share the frame of the down.
    const auto n = static_cast<std::uint32_t>(v);
    return n == 0 ? 1 : n;
}

std::string ok_reply() {
    return "{\"ok\":true}";
}

std::string queued_reply(std::size_t steps) {
    std::string out;
    common::JsonWriter(out)
        .begin_object()
        .field("ok", true)
        .field("queued_steps", std::uint64_t{steps})
        .end_object();
    return out;
}

std::string queue(std::vector<TouchScriptStep> steps) {
    // The count is taken before the move, after which the vector's size can no longer be relied
    // on.
    const std::size_t n = steps.size();
    TouchHub::instance().queue_script(std::move(steps));
    return queued_reply(n);
}

// Fills both coordinate pairs whichever one was given, because the recogniser judges distance in
// drawable pixels and reports positions in view pixels as well. The hub numbers the event and
// stamps its frame.
void submit_event(const Request& r, TouchPhase phase) {
    TouchHub& hub = TouchHub::instance();
    TouchEvent e;
    e.t_ms = touch_clock_ms();
    e.source = kTouchSourceTcp;
    e.pointer = r.pointer;
    e.phase = phase;
    if (r.drawable) {
        e.dx = r.x;
        e.dy = r.y;
        e.in_view = hub.drawable_to_view(r.x, r.y, &e.vx, &e.vy);
    } else {
        e.vx = r.x;
        e.vy = r.y;
        hub.view_to_drawable(r.x, r.y, &e.dx, &e.dy);
        const TouchPresentation p = hub.presentation();
        // The far edges are outside: in a view 320 wide, x = 319.5 is in view and x = 320 is not.
        e.in_view =
            r.x >= 0 && r.x < static_cast<float>(p.view_w) && r.y >= 0 && r.y < static_cast<float>(p.view_h);
    }
    hub.submit(e);
}

// Bypasses the recogniser, which has no pointer motion that means back. The position fields stay
// 0.
std::string submit_back() {
    Gesture g;
    g.kind = GestureKind::back;
    g.fingers = 1;
    g.source = kTouchSourceTcp;
    g.t_ms = touch_clock_ms();
    TouchHub::instance().submit_gesture(g);
    return ok_reply();
}

// Serves the long press too, which differs only in its default hold. Both steps use the same
// point, so the finger never leaves the slop.
std::string tap(const Request& r, long long default_hold) {
    const std::uint32_t hold = at_least_one(r.v.integer("hold_frames", default_hold));
    return queue({r.step(0, TouchPhase::down, r.pointer, r.x, r.y),
                  r.step(hold, TouchPhase::up, r.pointer, r.x, r.y)});
}

// Fingers share the down frame and the up frame, and none of them moves, as the recogniser demands
// of a multi-finger tap. With x = 50, three fingers land at 50, 62 and 74 as pointers 100, 101 and
// 102, in the units of the request's space.
std::string multi_tap(const Request& r, int fingers) {
    std::vector<TouchScriptStep> steps;
    for (int i = 0; i < fingers; ++i)
        steps.push_back(
            r.step(0, TouchPhase::down, kMultiTapFirstPointer + i, r.x + kMultiTapSpacing * i, r.y));
    for (int i = 0; i < fingers; ++i)
        steps.push_back(r.step(kMultiTapUpFrame, TouchPhase::up, kMultiTapFirstPointer + i,
                               r.x + kMultiTapSpacing * i, r.y));
    return queue(std::move(steps));
}

// The first point is the down and the others are moves, spaced by frames_per_point. Three points
// with the defaults fall on frames 0, 2 and 4, and the up follows on frame 5. A bad point returns
// an error before anything is queued.
std::string drag(const Request& r) {
    const Value* points = r.v.get("points");
    if (!points || points->kind != Value::Kind::array || points->array.size() < 2)
        return json::error_reply("touch_drag needs points:[[x,y],...] (>=2)");
    const std::uint32_t fpp = at_least_one(r.v.integer("frames_per_point", kDragFramesPerPoint));
    const std::uint32_t hold_end = at_least_one(r.v.integer("hold_end_frames", kDragHoldEndFrames));
    std::vector<TouchScriptStep> steps;
    std::uint32_t frame = 0;
    for (std::size_t i = 0; i < points->array.size(); ++i) {
        const Value& pt = points->array[i];
        // The kinds are checked because a missing or non-numeric coordinate has no default here;
        // elements after the second are ignored.
        if (pt.kind != Value::Kind::array || pt.array.size() < 2 || pt.array[0].kind != Value::Kind::number ||
            pt.array[1].kind != Value::Kind::number)
            return json::error_reply("touch_drag point must be [x,y]");
        frame = static_cast<std::uint32_t>(i) * fpp;
        steps.push_back(r.step(frame, i == 0 ? TouchPhase::down : TouchPhase::move, r.pointer,
                               to_float(pt.array[0].number), to_float(pt.array[1].number)));
    }
    const TouchScriptStep last = steps.back();
    // The up repeats the last point and adds no travel. hold_end_frames also shapes the release:
    // the recogniser measures speed over 100 ms, so a longer rest before the up gives velocity 0
    // and no swipe.
    steps.push_back(r.step(frame + hold_end, TouchPhase::up, r.pointer, last.x, last.y));
    return queue(std::move(steps));
}

// Names must match exactly, in lower case; on failure phase keeps the value it had.
bool phase_from_name(const std::string& name, TouchPhase& phase) {
    static constexpr struct {
        std::string_view name;
        TouchPhase phase;
    } kPhases[] = {{"down", TouchPhase::down},
                   {"move", TouchPhase::move},
                   {"up", TouchPhase::up},
                   {"cancel", TouchPhase::cancel}};
    for (const auto& p : kPhases) {
        if (p.name == name) {
            phase = p.phase;
            return true;
        }
    }
    return false;
}

// One invalid step rejects the whole script, so nothing is queued in part. Missing f, pointer, x
// and y count as 0, and the pointer is taken from the step, not from the request. Steps keep the
// order of the list.
std::string script(const Request& r) {
    const Value* list = r.v.get("steps");
    if (!list || list->kind != Value::Kind::array)
        return json::error_reply("touch_script needs steps:[{f,phase,pointer,x,y}]");
    std::vector<TouchScriptStep> steps;
    for (const Value& s : list->array) {
        TouchPhase phase = TouchPhase::down;
        if (s.kind != Value::Kind::object || !phase_from_name(s.str("phase", ""), phase))
            return json::error_reply("touch_script step needs phase down|move|up|cancel");
        steps.push_back(r.step(static_cast<std::uint32_t>(s.integer("f", 0)), phase,
                               static_cast<std::int32_t>(s.integer("pointer", 0)), to_float(s.num("x", 0)),
                               to_float(s.num("y", 0))));
    }
    return queue(std::move(steps));
}

// The four plain events are looked up in a table and the rest are compared by name. A name that
// starts with touch_ but matches nothing ends in the error reply at the bottom.
std::string run(const std::string& cmd, const Request& r) {
    TouchHub& hub = TouchHub::instance();
    const Value& v = r.v;
    if (cmd == "touch_status") return hub.status_json();
    if (cmd == "touch_events")
        return hub.events_json(static_cast<std::uint64_t>(v.integer("since", 0)),
                               static_cast<std::uint64_t>(v.integer("limit", kDefaultReportLimit)));
    if (cmd == "touch_gestures")
        return hub.gestures_json(static_cast<std::uint64_t>(v.integer("since", 0)),
                                 static_cast<std::uint64_t>(v.integer("limit", kDefaultReportLimit)));
    if (cmd == "key_synth")
        return hub.key_synth_json(static_cast<std::uint64_t>(v.integer("since_frame", 0)),
                                  static_cast<std::uint64_t>(v.integer("limit", kDefaultSynthLimit)));
    if (cmd == "touch_back") return submit_back();
    static constexpr struct {
        std::string_view name;
        TouchPhase phase;
    } kEvents[] = {{"touch_down", TouchPhase::down},
                   {"touch_move", TouchPhase::move},
                   {"touch_up", TouchPhase::up},
                   {"touch_cancel", TouchPhase::cancel}};
    for (const auto& e : kEvents) {
        if (cmd == e.name) {
            submit_event(r, e.phase);
            return ok_reply();
        }
    }
    if (cmd == "touch_tap") return tap(r, kTapHoldFrames);
    if (cmd == "touch_long_press") return tap(r, kLongPressHoldFrames);
    if (cmd == "touch_two_finger_tap") return multi_tap(r, 2);
    if (cmd == "touch_three_finger_tap") return multi_tap(r, 3);
    if (cmd == "touch_drag") return drag(r);
    if (cmd == "touch_script") return script(r);
    return json::error_reply("unknown touch command");
}

}  // namespace

bool touch_command(const json::Value& request, std::string& reply) {
    if (request.kind != Value::Kind::object) return false;
    const std::string cmd = request.str("cmd", "");
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (cmd.rfind("touch_", 0) != 0 && cmd != "key_synth") return false;
    reply = run(cmd, Request(request));
    return true;
}

bool touch_tcp_command(const std::string& line, std::string& reply) {
    // Cheap rejection before parsing: a touch command names a quoted word starting with touch_,
    // or the quoted word key_synth.
    if (line.size() < 7) return false;
    const bool touch_word = line.find("\"touch_") != std::string::npos;
    // The quoted word is 11 characters long, as the 7 above is the length of the quote plus
    // touch_. Either word may sit in another member's value, so touch_command still checks cmd
    // after parsing.
    const bool synth_word = line.size() >= 11 && line.find("\"key_synth\"") != std::string::npos;
    if (!touch_word && !synth_word) return false;
    Value request;
    std::string error;
    // A key named twice is declined, as the debug server's own commands
    // refuse it: which of the two values counts is nobody's guess.
    if (!json::parse(line, request, error, true)) return false;
    return touch_command(request, reply);
}

}  // namespace halvex
