// The gesture recogniser at 6 px/mm: slop, long press, release velocity and
// swipes, multi-finger taps, cancellation and the pointer table's limit.

#include "host/touch/gesture_recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using halvex::Gesture;
using halvex::GestureKind;
using halvex::GestureRecognizer;
using halvex::TouchEvent;
using halvex::TouchPhase;

// Sends touch events to one recogniser and collects its gestures in out, which keeps growing until
// a test clears it. Clearing out does not reset the recogniser, so fingers still down carry over.
class Recognizer : public ::testing::Test {
protected:
    // Drawable positions; the view is a quarter of the drawable (the default configuration).
    void send(TouchPhase phase, int id, std::uint32_t t, float x, float y) {
        TouchEvent e;
        e.phase = phase;
        e.pointer = id;
        e.t_ms = t;
        e.dx = x;
        e.dy = y;
        // View and drawable positions differ by a factor of 4, so a gesture that reports one in
        // place of the other is noticed.
        e.vx = x / 4;
        e.vy = y / 4;
        e.in_view = true;
        g.on_event(e, out);
    }
    // Reduces the output to its kinds, so that a whole sequence can be compared in order.
    std::vector<GestureKind> kinds() const {
        std::vector<GestureKind> k;
        for (const Gesture& x : out) k.push_back(x.kind);
        return k;
    }

    GestureRecognizer g;
    std::vector<Gesture> out;
};

TEST_F(Recognizer, SlopOfTwoAndAHalfMillimetresSeparatesTapFromDrag) {
    struct Case {
        float distance;
        std::vector<GestureKind> expect;
    };
    // 2.5 mm at 6 px/mm is 15 px, and only a greater distance turns a tap into a drag.
    const Case cases[] = {
        {14.0f, {GestureKind::tap}},
        {15.0f, {GestureKind::tap}},  // the slop itself is not beyond it
        {16.0f, {GestureKind::drag_begin, GestureKind::drag_end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        out.clear();
        send(TouchPhase::down, 1, 1000, 100, 100);
        // No move is sent, so at 16 px the lift itself has to produce both the beginning and the
        // end of the drag.
        send(TouchPhase::up, 1, 1200, 100 + c.distance, 100);
        EXPECT_EQ(kinds(), c.expect);
        ASSERT_FALSE(out.empty());
        const Gesture& last = out.back();
        EXPECT_EQ(last.pointer, 1);
        EXPECT_EQ(last.t_ms, 1200u);
        EXPECT_EQ(last.duration_ms, 200u);
        EXPECT_FLOAT_EQ(last.start_drawable_x, 100.0f);
        EXPECT_FLOAT_EQ(last.drawable_x, 100 + c.distance);
        EXPECT_FLOAT_EQ(last.x, (100 + c.distance) / 4);
        EXPECT_EQ(last.fingers, 1);
        EXPECT_TRUE(last.start_in_view);
        // The lift must free the pointer's entry, since the next row uses id 1 again.
        EXPECT_EQ(g.active_count(), 0u);
    }
}

TEST_F(Recognizer, LongPressFiresOnceAndSilencesTheRest) {
    send(TouchPhase::down, 3, 5000, 50, 50);
    // The finger landed at 5000, so this is 449 ms, one short of the limit; 450 itself counts.
    g.advance(5449, out);
    EXPECT_TRUE(out.empty());
    g.advance(5450, out);
    ASSERT_EQ(kinds(), std::vector<GestureKind>{GestureKind::long_press});
    EXPECT_EQ(out[0].duration_ms, 450u);
    // The finger is still down, but a long press that has been reported is not repeated.
    g.advance(6000, out);
    send(TouchPhase::move, 3, 6100, 90, 50);  // beyond the slop, but long-pressed
    send(TouchPhase::up, 3, 6200, 90, 50);
    EXPECT_EQ(out.size(), 1u);
    // A clock that went backwards is no hold.
    out.clear();
    send(TouchPhase::down, 4, 5000, 50, 50);
    // The time is before the landing, so an unsigned subtraction would wrap to a huge hold and
    // fire at once.
    g.advance(4000, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(Recognizer, DragsReportBeginMovesEndAndSwipesByReleaseSpeed) {
    struct Case {
        const char* what;
        // 3 px per 10 ms is 300 px/s, or 50 mm/s at 6 px/mm; 30 px is ten times that. The slow row
        // needs more steps to get past the 15 px slop. The diagonal is fast enough, but neither
        // axis dominates, so it has no direction.
        float step_x, step_y;  // per 10 ms
        int steps;
        bool swipe;
        std::uint8_t direction;
    };
    const Case cases[] = {
        {"50 mm/s flick to the right", 3, 0, 20, false, halvex::kSwipeNone},
        {"500 mm/s flick to the right", 30, 0, 2, true, halvex::kSwipeRight},
        {"500 mm/s flick to the left", -30, 0, 2, true, halvex::kSwipeLeft},
        {"500 mm/s flick upwards", 0, -30, 2, true, halvex::kSwipeUp},
        {"500 mm/s flick downwards", 0, 30, 2, true, halvex::kSwipeDown},
        {"a fast flick at 45 degrees", 30, 30, 2, false, halvex::kSwipeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out.clear();
        float x = 200, y = 200;
        std::uint32_t t = 0;
        send(TouchPhase::down, 1, t, x, y);
        for (int i = 0; i < c.steps; ++i) {
            x += c.step_x;
            y += c.step_y;
            t += 10;
            send(TouchPhase::move, 1, t, x, y);
        }
        // The lift repeats the time and place of the last move, so the release speed has to come
        // from the earlier samples.
        send(TouchPhase::up, 1, t, x, y);
        const std::vector<GestureKind> k = kinds();
        ASSERT_GE(k.size(), 2u);
        EXPECT_EQ(k.front(), GestureKind::drag_begin);
        const auto end = std::find(k.begin(), k.end(), GestureKind::drag_end) - k.begin();
        // When no drag_end is found the index equals the size, and out[end] below would read past
        // the end.
        ASSERT_LT(end, static_cast<long>(k.size()));
        // Reported in view pixels per second: a quarter of the drawable speed.
        EXPECT_NEAR(out[end].velocity_x, c.step_x * 100 / 4, 0.01f);
        EXPECT_NEAR(out[end].velocity_y, c.step_y * 100 / 4, 0.01f);
        if (c.swipe) {
            // The swipe follows the drag_end directly, is the last gesture and carries the same
            // velocity.
            ASSERT_EQ(static_cast<std::size_t>(end) + 2, k.size());
            EXPECT_EQ(k.back(), GestureKind::swipe);
            EXPECT_EQ(out.back().swipe, c.direction);
            EXPECT_FLOAT_EQ(out.back().velocity_x, out[end].velocity_x);
        } else {
            EXPECT_EQ(static_cast<std::size_t>(end) + 1, k.size());
        }
        // Between the beginning and the end only moves may appear, so a swipe cannot arrive early.
        for (long i = 1; i < end; ++i) EXPECT_EQ(k[i], GestureKind::drag_move);
    }
}

TEST_F(Recognizer, ADragThatRestedBeforeTheLiftHasNoSpeed) {
    send(TouchPhase::down, 1, 0, 0, 0);
    send(TouchPhase::move, 1, 10, 150, 0);
    send(TouchPhase::move, 1, 20, 300, 0);
    // A move that goes nowhere is still reported, which accounts for the second drag_move below.
    send(TouchPhase::move, 1, 150, 300, 0);  // resting since 20 ms
    send(TouchPhase::up, 1, 260, 300, 0);
    ASSERT_EQ(kinds(), (std::vector<GestureKind>{GestureKind::drag_begin, GestureKind::drag_move,
                                                 GestureKind::drag_move, GestureKind::drag_end}));
    EXPECT_EQ(out.back().velocity_x, 0.0f);
    // Rested for more than 100 ms at the very end: the release sample alone, no speed either.
    out.clear();
    send(TouchPhase::down, 2, 0, 0, 0);
    send(TouchPhase::move, 2, 10, 300, 0);
    // The last move is 190 ms old by now, so its jump of 300 px no longer counts towards the
    // release speed.
    send(TouchPhase::up, 2, 200, 300, 0);
    EXPECT_EQ(out.back().kind, GestureKind::drag_end);
    EXPECT_EQ(out.back().velocity_x, 0.0f);
}

TEST_F(Recognizer, MultiFingerTapsNeedQuickLandingsAndAQuickLift) {
    struct Case {
        const char* what;
        int fingers;
        // landing_gap lies between one finger and the next, while last_lift is measured from the
        // first landing.
        std::uint32_t landing_gap, last_lift;
        bool tap;
    };
    // The failing rows each break one limit: 250 ms between landings is too long, and so is a lift
    // at 451 ms. The four-finger row lands its last finger at 120 ms.
    const Case cases[] = {
        {"two fingers 100 ms apart, lifted at 300 ms", 2, 100, 300, true},
        {"two fingers 250 ms apart", 2, 250, 300, false},
        {"two fingers lifted after 450 ms", 2, 100, 451, false},
        {"three fingers", 3, 50, 300, true},
        {"four fingers", 4, 40, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out.clear();
        const std::uint32_t t0 = 10000;
        for (int i = 0; i < c.fingers; ++i)
            send(TouchPhase::down, 10 + i, t0 + c.landing_gap * i, 100 + 40.0f * i, 100);
        g.advance(t0 + c.landing_gap * (c.fingers - 1), out);  // no long presses while several are down
        // All fingers but the last lift at the moment the final one lands, so only the last lift
        // decides how long the tap took.
        for (int i = 0; i < c.fingers; ++i)
            send(TouchPhase::up, 10 + i,
                 i + 1 == c.fingers ? t0 + c.last_lift : t0 + c.landing_gap * (c.fingers - 1),
                 100 + 40.0f * i, 100);
        // A failed multi-finger tap yields nothing at all; it does not fall back to separate
        // single taps.
        if (!c.tap) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        // Three or more fingers share one kind, so the exact number has to be read from fingers.
        EXPECT_EQ(out[0].kind, c.fingers == 2 ? GestureKind::two_finger_tap : GestureKind::three_finger_tap);
        EXPECT_EQ(out[0].fingers, c.fingers);
        EXPECT_EQ(out[0].duration_ms, c.last_lift);
        EXPECT_EQ(out[0].pointer, 10 + c.fingers - 1);  // the one that lifted last
    }
}

TEST_F(Recognizer, ASecondFingerCancelsADragAndSilencesBothUntilAllLift) {
    send(TouchPhase::down, 1, 0, 100, 100);
    send(TouchPhase::move, 1, 50, 200, 100);
    ASSERT_EQ(kinds(), std::vector<GestureKind>{GestureKind::drag_begin});
    // The second landing ends the drag on behalf of pointer 1: the cancel carries that pointer's
    // id and its 60 ms since landing.
    send(TouchPhase::down, 2, 60, 300, 300);
    ASSERT_EQ(kinds(), (std::vector<GestureKind>{GestureKind::drag_begin, GestureKind::cancel}));
    EXPECT_EQ(out[1].pointer, 1);
    EXPECT_EQ(out[1].duration_ms, 60u);
    send(TouchPhase::move, 1, 70, 260, 100);
    send(TouchPhase::move, 2, 70, 400, 300);
    // Both fingers have been down for almost five seconds, yet neither may become a long press.
    g.advance(5000, out);
    send(TouchPhase::up, 1, 5100, 260, 100);
    send(TouchPhase::up, 2, 5200, 400, 300);
    // Lifting one finger of the pair does not wake the other, so the count stays at the first two
    // gestures.
    EXPECT_EQ(out.size(), 2u);
    // The sequence is over: a single finger taps again.
    send(TouchPhase::down, 3, 6000, 10, 10);
    send(TouchPhase::up, 3, 6050, 10, 10);
    EXPECT_EQ(out.back().kind, GestureKind::tap);
}

TEST_F(Recognizer, TheEleventhPointerIsIgnoredEntirely) {
    for (int i = 0; i < 11; ++i) send(TouchPhase::down, i, 100, 20.0f * i, 0);
    EXPECT_EQ(g.active_count(), 10u);
    // Ids start at 0, so id 10 is the eleventh finger and was not stored.
    EXPECT_EQ(g.find(10), nullptr);
    // Starts with three entries to show that snapshot replaces the contents: appending would give
    // 13.
    std::vector<halvex::TouchPointSnapshot> snap(3);
    g.snapshot(snap);
    ASSERT_EQ(snap.size(), 10u);
    EXPECT_EQ(snap[9].pointer, 9);
    send(TouchPhase::up, 10, 150, 200, 0);  // finds no pointer
    EXPECT_EQ(g.active_count(), 10u);
    // Together the ten stored fingers make a quick tap, landing at 100 and lifting at 200. The
    // ignored finger neither spoils it nor adds to the count.
    for (int i = 0; i < 10; ++i) send(TouchPhase::up, i, 200, 20.0f * i, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, GestureKind::three_finger_tap);
    EXPECT_EQ(out[0].fingers, 10);
}

TEST_F(Recognizer, CancelReportsOnlyWhatWasUnderway) {
    send(TouchPhase::down, 1, 0, 0, 0);
    send(TouchPhase::cancel, 1, 10, 0, 0);  // only touched
    // A finger that has only landed has reported nothing yet, so there is nothing to call off.
    EXPECT_TRUE(out.empty());
    send(TouchPhase::down, 2, 0, 0, 0);
    // 50 px is past the slop, so a drag is now underway and its cancellation must be reported.
    send(TouchPhase::move, 2, 10, 50, 0);
    send(TouchPhase::cancel, 2, 20, 50, 0);
    EXPECT_EQ(kinds(), (std::vector<GestureKind>{GestureKind::drag_begin, GestureKind::cancel}));
    EXPECT_EQ(g.active_count(), 0u);
    out.clear();
    send(TouchPhase::down, 3, 0, 0, 0);
    send(TouchPhase::down, 4, 1000, 0, 0);  // a second sequence-joined finger, late
    send(TouchPhase::up, 4, 1010, 0, 0);
    // Pointer 3 has been down for 2000 ms and is alone again, but a second finger has joined since
    // it landed, so no long press follows.
    g.advance(2000, out);
    EXPECT_TRUE(out.empty());  // still in a multi-finger sequence
    g.cancel_all(3000, out);
    EXPECT_TRUE(out.empty());
    // The entries are freed even though no gesture was reported.
    EXPECT_EQ(g.active_count(), 0u);
    send(TouchPhase::down, 5, 4000, 0, 0);
    g.advance(4500, out);
    // A reported long press counts as underway while the finger stays down, so it is followed by a
    // cancel.
    g.cancel_all(4600, out);
    EXPECT_EQ(kinds(), (std::vector<GestureKind>{GestureKind::long_press, GestureKind::cancel}));
}

TEST_F(Recognizer, PhasesBeyondCancelAreIgnoredAndNamesHaveAFallback) {
    // 4 is one past cancel, the last phase. Such an event must not add a pointer, because no lift
    // would be sure to follow.
    send(static_cast<TouchPhase>(4), 1, 0, 0, 0);
    EXPECT_EQ(g.active_count(), 0u);
    EXPECT_STREQ(halvex::touch_phase_name(TouchPhase::cancel), "cancel");
    EXPECT_STREQ(halvex::touch_phase_name(static_cast<TouchPhase>(7)), "unknown");
    EXPECT_STREQ(halvex::gesture_kind_name(GestureKind::three_finger_tap), "three_finger_tap");
    EXPECT_STREQ(halvex::gesture_kind_name(static_cast<GestureKind>(12)), "unknown");
    // Unlike the phase and kind names, an unrecognised swipe value reads as none, the same as
    // having no direction.
    EXPECT_STREQ(halvex::swipe_name(9), "none");
    EXPECT_STREQ(halvex::touch_source_name(2), "tcp");
}

}  // namespace
