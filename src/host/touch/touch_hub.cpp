/*
 * Numbers pointer events and gestures, keeps each in a ring slot worked out from its number, and
 * hands over what has gathered when drain is called. An event goes through submit_locked into the
 * ring, the pending list and the recogniser, and the gestures that come out go on to
 * push_gestures_locked. Scripted steps enter by the same path from inside drain, timed by a clock
 * derived from the frame count. The mutex is not recursive, so code that holds it calls the
 * _locked helpers and not the locking methods. The JSON reports find entries through the same
 * number-to-slot rule.
 */
#include "host/touch/touch_hub.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/json_writer.h"

namespace halvex {

namespace {

using common::JsonWriter;

// A number with a fixed count of decimals; a value that is not finite has no JSON spelling
// and is written as null, so every report parses.
void fixed(JsonWriter& w, std::string_view name, double v, int decimals) {
    w.key(name);
    if (!std::isfinite(v)) {
        w.null();
        return;
    }
    // The largest double has 309 digits before the point; with a sign, the point, three decimals
    // and the terminator that makes 315 bytes.
    char buf[352];  // the widest double printed with three decimals fits
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    w.raw(buf);
}

// Trims a list to its newest `limit` entries.
template <typename List>
void keep_newest(List& list, std::size_t limit) {
    while (list.size() > limit) list.erase(list.begin());
}

// The first sequence number still held by a ring of `size` entries when `newest` is the last.
std::uint64_t first_held(std::uint64_t newest, std::size_t size) {
    // With 10000 entries numbered and a ring of 8192, the oldest one left is 10000 - 8191 = 1809.
    // Until the ring has wrapped it is 1, even when nothing was recorded, so callers treat newest
    // == 0 separately.
    return newest >= size ? newest - (size - 1) : 1;
}

// Milliseconds for `elapsed` emulated frames, rounded half away from zero, modulo 2^32 (a
// frame count far in the future or the past wraps like the clock it feeds).
std::uint32_t script_offset_ms(std::uint64_t elapsed) {
    // Rounds the whole span each time instead of adding a rounded step per frame, so the error
    // never builds up: 60 frames give 1005 ms, where 60 steps of 17 would give 1020. The fmod
    // comes before the casts because converting a double that the integer type cannot hold is
    // undefined.
    const double ms = std::round(static_cast<double>(elapsed) * TouchHub::kMsPerFrame);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::fmod(ms, 4294967296.0)));
}

}  // namespace

// A function-local static is built on the first call, and the language makes that first
// construction thread-safe.
TouchHub& TouchHub::instance() {
    static TouchHub hub;
    return hub;
}

// The mutex is not taken here, although the helper's name asks for it: no other thread can reach
// the hub before construction ends.
TouchHub::TouchHub()
    : event_ring_(new TouchEvent[kEventRing]),
      gesture_ring_(new Gesture[kGestureRing]),
      synth_ring_(new KeySynthSample[kSynthRing]) {
    update_config_locked();
}

// Derives the recogniser's two scale settings from the presentation. The tap and long-press times
// are not touched, so values from set_timing survive a change of presentation.
void TouchHub::update_config_locked() {
    GestureConfig& c = recognizer_.config;
    const float ppm = presentation_.px_per_mm;
    c.px_per_mm = ppm > 0.5f ? ppm : 0.5f;  // NaN lands here too
    // View pixels per drawable pixel: the default 240 over 960 gives 0.25, which is also the
    // fallback when layout_w is not positive and cannot be divided by.
    c.view_per_drawable = presentation_.layout_w > 0 ? static_cast<float>(presentation_.view_w) /
                                                           static_cast<float>(presentation_.layout_w)
                                                     : 0.25f;
}

// Applies to conversions from now on. Events already in the ring keep the coordinates they were
// stored with.
void TouchHub::set_presentation(const TouchPresentation& p) {
    std::lock_guard lock(mutex_);
    presentation_ = p;
    update_config_locked();
}

TouchPresentation TouchHub::presentation() const {
    std::lock_guard lock(mutex_);
    return presentation_;
}

// The mask is read at the moment a gesture is recorded, so a change does not add or withdraw host
// actions that are already queued.
void TouchHub::set_claims(std::uint32_t mask) {
    std::lock_guard lock(mutex_);
    claims_ = mask;
}

std::uint32_t TouchHub::claims() const {
    std::lock_guard lock(mutex_);
    return claims_;
}

void TouchHub::set_timing(std::uint32_t tap_ms, std::uint32_t long_press_ms) {
    std::lock_guard lock(mutex_);
    recognizer_.config.tap_ms = tap_ms;
    recognizer_.config.long_press_ms = long_press_ms;
    update_config_locked();
}

GestureConfig TouchHub::gesture_config() const {
    std::lock_guard lock(mutex_);
    return recognizer_.config;
}

std::vector<TouchPointSnapshot> TouchHub::points() const {
    std::lock_guard lock(mutex_);
    std::vector<TouchPointSnapshot> out;
    recognizer_.snapshot(out);
    return out;
}

namespace {

// Takes off the layout offset, then scales. With the default presentation (480, 320) becomes (120,
// 80). The far edges are exclusive: dx = 960 maps to 240 and returns false. Outside the view the
// mapped position is still written, so a finger beside the picture keeps meaningful coordinates.
bool to_view(const TouchPresentation& p, float dx, float dy, float& vx, float& vy) {
    if (!p.valid()) {
        vx = vy = 0;
        return false;
    }
    vx =
        (dx - static_cast<float>(p.layout_x)) * static_cast<float>(p.view_w) / static_cast<float>(p.layout_w);
    vy =
        (dy - static_cast<float>(p.layout_y)) * static_cast<float>(p.view_h) / static_cast<float>(p.layout_h);
    return vx >= 0 && vx < static_cast<float>(p.view_w) && vy >= 0 && vy < static_cast<float>(p.view_h);
}

// The inverse of to_view: scale first, then add the offset. Nothing is clamped, and an invalid
// presentation gives zeros because its sizes cannot be divided by.
void to_drawable(const TouchPresentation& p, float vx, float vy, float& dx, float& dy) {
    if (!p.valid()) {
        dx = dy = 0;
        return;
    }
    dx = static_cast<float>(p.layout_w) * vx / static_cast<float>(p.view_w) + static_cast<float>(p.layout_x);
    dy = static_cast<float>(p.layout_h) * vy / static_cast<float>(p.view_h) + static_cast<float>(p.layout_y);
}

bool inside_view(const TouchPresentation& p, float vx, float vy) {
    return vx >= 0 && vx < static_cast<float>(p.view_w) && vy >= 0 && vy < static_cast<float>(p.view_h);
}

}  // namespace

// Converts into locals first, so the caller may pass null for a coordinate it does not need.
bool TouchHub::drawable_to_view(float dx, float dy, float* vx, float* vy) const {
    std::lock_guard lock(mutex_);
    float x = 0, y = 0;
    const bool in = to_view(presentation_, dx, dy, x, y);
    if (vx) *vx = x;
    if (vy) *vy = y;
    return in;
}

void TouchHub::view_to_drawable(float vx, float vy, float* dx, float* dy) const {
    std::lock_guard lock(mutex_);
    float x = 0, y = 0;
    to_drawable(presentation_, vx, vy, x, y);
    if (dx) *dx = x;
    if (dy) *dy = y;
}

void TouchHub::submit(TouchEvent event) {
    std::lock_guard lock(mutex_);
    submit_locked(event);
}

// Gives the event its number, replacing whatever seq the caller set. Numbers start at 1, so seq 1
// goes to slot 0 and seq 8193 overwrites it. The event is stored before the recogniser sees it.
void TouchHub::submit_locked(TouchEvent event) {
    const std::uint64_t seq = next_event_seq_++;
    event.seq = seq;
    event_ring_[(seq - 1) % kEventRing] = event;
    events_total_ += 1;
    pending_events_.push_back(event);
    // Without a drain the list would grow without end. The oldest events are dropped from it,
    // though events_total_ still counts them.
    keep_newest(pending_events_, kEventRing);
    std::vector<Gesture> list;
    recognizer_.on_event(event, list);
    push_gestures_locked(list);
}

// Common path for gestures from the recogniser and from submit_gesture; seq is written into the
// caller's list as well. A host action is an extra copy, so the gesture also reaches the next
// drain.
void TouchHub::push_gestures_locked(std::vector<Gesture>& list) {
    for (Gesture& g : list) {
        const std::uint64_t seq = next_gesture_seq_++;
        g.seq = seq;
        gesture_ring_[(seq - 1) % kGestureRing] = g;
        gestures_total_ += 1;
        pending_gestures_.push_back(g);
        // A three-finger tap goes to the host whatever the claims say. Long press and back go
        // there only while unclaimed: with claims_ = 0x02 a long press is left to the game, while
        // back still becomes a host action.
        const bool host_action = g.kind == GestureKind::three_finger_tap ||
                                 (g.kind == GestureKind::long_press && (claims_ & kClaimLongPress) == 0) ||
                                 (g.kind == GestureKind::back && (claims_ & kClaimBack) == 0);
        if (host_action) host_actions_.push_back(g);
    }
    keep_newest(pending_gestures_, kGestureRing);
    keep_newest(host_actions_, kHostActionLimit);
}

// Bypasses the recogniser, so the gesture is numbered and recorded exactly as given, with no touch
// events behind it.
void TouchHub::submit_gesture(Gesture gesture) {
    std::lock_guard lock(mutex_);
    std::vector<Gesture> list{gesture};
    push_gestures_locked(list);
}

// Moves the recogniser's time on without an event. Script times are computed from frames, so a
// time from another clock is ignored while a script runs; mixing them could make time jump
// backwards.
void TouchHub::advance(std::uint32_t t_ms) {
    std::lock_guard lock(mutex_);
    if (script_clock_active_) return;  // the script clock drives the recogniser meanwhile
    std::vector<Gesture> list;
    recognizer_.advance(t_ms, list);
    push_gestures_locked(list);
}

// Gestures that result from the cancelling are recorded like others. A queued script stays in
// place and its remaining steps still play.
void TouchHub::cancel_all(std::uint32_t t_ms) {
    std::lock_guard lock(mutex_);
    std::vector<Gesture> list;
    recognizer_.cancel_all(t_ms, list);
    push_gestures_locked(list);
}

// Swapping with an empty list hands out each action once.
std::vector<Gesture> TouchHub::take_host_actions() {
    std::lock_guard lock(mutex_);
    std::vector<Gesture> out;
    out.swap(host_actions_);
    return out;
}

// Stays true after the last step has played, until a drain finds no active pointer and releases
// the script clock.
bool TouchHub::script_active() const {
    std::lock_guard lock(mutex_);
    return !script_.empty() || script_clock_active_;
}

// synth_total_ is both the count and the next index, so samples are numbered from 0, unlike events
// and gestures.
void TouchHub::record_key_synth(const KeySynthSample& sample) {
    std::lock_guard lock(mutex_);
    synth_ring_[synth_total_ % kSynthRing] = sample;
    synth_total_ += 1;
}

// The sort runs before the lock is taken, so other callers do not wait for it. Stability matters
// when a down and an up share a frame: they play in the order given. An empty list drops whatever
// was left of the previous script.
void TouchHub::queue_script(std::vector<TouchScriptStep> steps) {
    std::stable_sort(steps.begin(), steps.end(),
                     [](const TouchScriptStep& a, const TouchScriptStep& b) { return a.frame < b.frame; });
    std::lock_guard lock(mutex_);
    script_.assign(steps.begin(), steps.end());
    script_started_ = false;
}

// Fills both coordinate pairs from the one the step gives. The presentation used is the one in
// force when the step plays, not when it was queued.
TouchEvent TouchHub::script_event_locked(const TouchScriptStep& step, std::uint32_t t_ms) const {
    TouchEvent e;
    e.t_ms = t_ms;
    e.pointer = step.pointer;
    e.phase = step.phase;
    e.source = kTouchSourceTcp;
    if (step.drawable) {
        e.dx = step.x;
        e.dy = step.y;
        e.in_view = to_view(presentation_, step.x, step.y, e.vx, e.vy);
    } else {
        e.vx = step.x;
        e.vy = step.y;
        to_drawable(presentation_, step.x, step.y, e.dx, e.dy);
        e.in_view = inside_view(presentation_, step.x, step.y);
    }
    return e;
}

// Plays the script steps that are due, advances the recogniser, stamps the frame, then hands over
// and empties the pending lists. The order matters: gestures caused by this frame's steps must be
// pending before the lists are copied.
TouchDrain TouchHub::drain(std::uint64_t frame, std::uint32_t t_ms) {
    std::lock_guard lock(mutex_);
    std::uint32_t time = t_ms;
    if (!script_.empty()) {
        std::uint64_t elapsed = 0;
        if (!script_started_) {
            script_started_ = true;
            script_start_frame_ = frame;
            // Time starts from t_ms, or from the earlier script's clock if that is still running,
            // so the recogniser does not see a step back between scripts.
            script_base_ms_ = script_clock_active_ ? script_clock_ms_ : t_ms;
            script_clock_active_ = true;
        } else {
            elapsed = frame - script_start_frame_;
        }
        const std::uint32_t clock = script_base_ms_ + script_offset_ms(elapsed);
        script_clock_ms_ = clock;
        // Steps from skipped frames are caught up here and get this frame's time, not their own.
        // With a step at frame 4 and drains at elapsed 0 and 6, it is stamped 100 ms after the
        // base rather than 67.
        while (!script_.empty() && script_.front().frame <= elapsed) {
            const TouchScriptStep step = script_.front();
            script_.pop_front();
            submit_locked(script_event_locked(step, clock));
        }
        time = clock;
    } else if (script_clock_active_) {
        // The steps are used up, but a pointer may still be down. The clock runs on by 17 ms a
        // drain, close to one frame, so time-based gestures can still complete; with no pointer
        // left, this is the last drain on script time.
        script_clock_ms_ += kScriptTailMs;
        time = script_clock_ms_;
        if (recognizer_.active_count() == 0) script_clock_active_ = false;
    }
    std::vector<Gesture> list;
    recognizer_.advance(time, list);
    push_gestures_locked(list);

    // The frame is known only now, so it is written into the pending copy and the ring entry.
    // Comparing seq keeps the stamp off a slot that holds another event.
    for (TouchEvent& e : pending_events_) {
        e.frame = frame;
        TouchEvent& slot = event_ring_[(e.seq - 1) % kEventRing];
        if (slot.seq == e.seq) slot.frame = frame;
    }
    for (Gesture& g : pending_gestures_) {
        g.frame = frame;
        Gesture& slot = gesture_ring_[(g.seq - 1) % kGestureRing];
        if (slot.seq == g.seq) slot.frame = frame;
    }
    TouchDrain out;
    out.events.assign(pending_events_.begin(), pending_events_.end());
    out.gestures.assign(pending_gestures_.begin(), pending_gestures_.end());
    pending_events_.clear();
    pending_gestures_.clear();
    recognizer_.snapshot(out.points);
    out.t_ms = time;
    return out;
}

namespace {

// The sequence numbers a report lists: from max(since + 1, first) to newest, at most `limit`.
struct Walk {
    std::uint64_t from = 1, to = 0;  // empty when from > to
};

// Lists oldest first, so a reader can page on by passing the last number it received as since.
// With since 0, limit 512, newest 10000 and first 1809 the span is 1809 to 2320.
Walk walk(std::uint64_t since, std::uint64_t limit, std::uint64_t newest, std::uint64_t first) {
    Walk w;
    // A since at or past the newest lists nothing (also when since + 1 would wrap).
    if (newest == 0 || since >= newest) return w;
    w.from = std::max(since + 1, first);
    w.to = newest;
    // Compares the difference because from + limit could wrap for a huge limit.
    if (w.to - w.from >= limit) w.to = w.from + limit - 1;
    return w;
}

// Leaves the object and the array open; the caller must close both. An oldest above since + 1
// tells a reader that entries were lost in between.
void header(JsonWriter& w, std::uint64_t total, std::uint64_t oldest, std::uint64_t newest,
            const char* list) {
    w.begin_object().field("ok", true).field("total", total).field("oldest", oldest).field("newest", newest);
    w.key(list).begin_array();
}

void write_event(JsonWriter& w, const TouchEvent& e) {
    w.begin_object()
        .field("seq", e.seq)
        .field("t_ms", e.t_ms)
        .field("frame", e.frame)
        .field("pointer", e.pointer)
        .field("phase", touch_phase_name(e.phase))
        .field("source", touch_source_name(e.source));
    fixed(w, "dx", e.dx, 1);
    fixed(w, "dy", e.dy, 1);
    fixed(w, "vx", e.vx, 2);
    fixed(w, "vy", e.vy, 2);
    w.field("in_view", e.in_view).end_object();
}

void write_gesture(JsonWriter& w, const Gesture& g) {
    w.begin_object()
        .field("seq", g.seq)
        .field("kind", gesture_kind_name(g.kind))
        .field("t_ms", g.t_ms)
        .field("frame", g.frame)
        .field("pointer", g.pointer);
    fixed(w, "x", g.x, 2);
    fixed(w, "y", g.y, 2);
    fixed(w, "start_x", g.start_x, 2);
    fixed(w, "start_y", g.start_y, 2);
    fixed(w, "velocity_x", g.velocity_x, 1);
    fixed(w, "velocity_y", g.velocity_y, 1);
    w.field("duration_ms", g.duration_ms)
        .field("swipe", swipe_name(g.swipe))
        .field("fingers", static_cast<unsigned>(g.fingers))
        .field("start_in_view", g.start_in_view)
        .field("source", touch_source_name(g.source))
        .end_object();
}

}  // namespace

// A limit of 0 means 512. An empty history reports oldest as 0, since first_held would name entry
// 1, which does not exist yet.
std::string TouchHub::events_json(std::uint64_t since, std::uint64_t limit) const {
    std::lock_guard lock(mutex_);
    const std::uint64_t newest = next_event_seq_ - 1;
    const std::uint64_t first = first_held(newest, kEventRing);
    std::string out;
    JsonWriter w(out);
    header(w, events_total_, newest == 0 ? 0 : first, newest, "events");
    const Walk span = walk(since, limit == 0 ? 512 : limit, newest, first);
    for (std::uint64_t seq = span.from; seq <= span.to; ++seq)
        write_event(w, event_ring_[(seq - 1) % kEventRing]);
    w.end_array().end_object();
    return out;
}

std::string TouchHub::gestures_json(std::uint64_t since, std::uint64_t limit) const {
    std::lock_guard lock(mutex_);
    const std::uint64_t newest = next_gesture_seq_ - 1;
    const std::uint64_t first = first_held(newest, kGestureRing);
    std::string out;
    JsonWriter w(out);
    header(w, gestures_total_, newest == 0 ? 0 : first, newest, "gestures");
    const Walk span = walk(since, limit == 0 ? 512 : limit, newest, first);
    for (std::uint64_t seq = span.from; seq <= span.to; ++seq)
        write_gesture(w, gesture_ring_[(seq - 1) % kGestureRing]);
    w.end_array().end_object();
    return out;
}

// Selects by frame, not by sequence number, testing the held samples from the oldest on. Samples
// before since_frame do not count towards the limit, and a limit of 0 means 1024.
std::string TouchHub::key_synth_json(std::uint64_t since_frame, std::uint64_t limit) const {
    std::lock_guard lock(mutex_);
    if (limit == 0) limit = 1024;
    std::string out;
    JsonWriter w(out);
    w.begin_object().field("ok", true).field("total", synth_total_).key("samples").begin_array();
    std::uint64_t written = 0;
    const std::uint64_t held = std::min<std::uint64_t>(synth_total_, kSynthRing);
    // After 20000 samples the ring holds 16384, so n runs from 3616 to 19999.
    for (std::uint64_t n = synth_total_ - held; n < synth_total_ && written < limit; ++n) {
        const KeySynthSample& s = synth_ring_[n % kSynthRing];
        if (s.frame < since_frame) continue;
        w.begin_object()
            .field("frame", s.frame)
            .field("host", static_cast<unsigned>(s.host))
            .field("synth", static_cast<unsigned>(s.synth))
            .field("composed", static_cast<unsigned>(s.composed))
            .end_object();
        ++written;
    }
    w.end_array().end_object();
    return out;
}

std::string TouchHub::status_json() const {
    std::lock_guard lock(mutex_);
    const TouchPresentation& p = presentation_;
    std::string out;
    JsonWriter w(out);
    w.begin_object()
        .field("ok", true)
        .field("claims", claims_)
        .field("active_pointers", static_cast<std::uint64_t>(recognizer_.active_count()))
        .field("script_pending", static_cast<std::uint64_t>(script_.size()))
        .field("script_clock", script_clock_active_)
        .field("events", events_total_)
        .field("gestures", gestures_total_)
        .field("synth_frames", synth_total_);
    w.key("drawable").begin_array().value(p.drawable_w).value(p.drawable_h).end_array();
    w.key("layout").begin_array().value(p.layout_x).value(p.layout_y).value(p.layout_w).value(p.layout_h);
    w.end_array();
    w.key("view").begin_array().value(p.view_w).value(p.view_h).end_array();
    w.key("margins").begin_array();
    for (const std::uint32_t m : p.margins) w.value(m);
    w.end_array();
    // This is the presentation's own value; the recogniser works with one raised to at least 0.5.
    fixed(w, "px_per_mm", p.px_per_mm, 3);
    w.key("insets").begin_array();
    for (const std::int32_t i : p.insets) w.value(i);
    w.end_array().end_object();
    return out;
}

// Joins complete JSON objects into one. The mutex must not be held here, because each part locks
// it again. Passing the ring sizes as limits includes everything held, beyond the usual 512 or
// 1024.
std::string TouchHub::diagnostics_json() const {
    // Each part is taken under its own lock, so the parts may describe slightly different moments.
    std::string out = "{\"status\":";
    out += status_json();
    out += ",\"events\":";
    out += events_json(0, kEventRing);
    out += ",\"gestures\":";
    out += gestures_json(0, kGestureRing);
    out += ",\"key_synth\":";
    out += key_synth_json(0, kSynthRing);
    out += '}';
    return out;
}

// Gestures from the cancelling are thrown away, not recorded. The presentation and the gesture
// timing are kept.
void TouchHub::reset_for_tests() {
    std::lock_guard lock(mutex_);
    std::vector<Gesture> dropped;
    recognizer_.cancel_all(0, dropped);
    synth_total_ = 0;
    next_event_seq_ = next_gesture_seq_ = 1;
    events_total_ = gestures_total_ = 0;
    // Numbering restarts at 1, so old entries are wiped; otherwise a slot could still carry a
    // number that is about to be used again.
    std::fill_n(event_ring_.get(), kEventRing, TouchEvent{});
    std::fill_n(gesture_ring_.get(), kGestureRing, Gesture{});
    std::fill_n(synth_ring_.get(), kSynthRing, KeySynthSample{});
    pending_events_.clear();
    pending_gestures_.clear();
    host_actions_.clear();
    script_.clear();
    script_started_ = false;
    script_clock_active_ = false;
    claims_ = 0;
}

// The steady clock is not affected by changes to the system time. The 32-bit value starts again
// from 0 after about 49.7 days.
std::uint32_t touch_clock_ms() {
    static const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    return static_cast<std::uint32_t>(ms.count());
}

}  // namespace halvex
