// The touch hub: rings and reports, host actions, coordinate mapping, the
// recogniser's configuration, the script player's clock, and reports that
// stay valid JSON whatever numbers reach them.

#include "host/touch/touch_hub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "runtime/support/json_value.h"

namespace {

using halvex::Gesture;
using halvex::GestureKind;
using halvex::TouchEvent;
using halvex::TouchHub;
using halvex::TouchPhase;
using halvex::TouchPresentation;
using halvex::TouchScriptStep;
using halvex::runtime::testing::JsonReader;
using halvex::runtime::testing::JsonValue;

class Hub : public ::testing::Test {
protected:
    // Besides the reset and the default presentation, the timing is set back to a 350 ms tap and a
    // 450 ms long press, because a test below changes both and the hub is shared.
    void SetUp() override {
        hub.reset_for_tests();
        hub.set_presentation(TouchPresentation{});
        hub.set_timing(350, 450);
    }
    void TearDown() override { SetUp(); }

    // Builds an event for submit, which takes the fields as given. The view position is the
    // drawable one divided by four, to agree with the default presentation. The source and in_view
    // keep their defaults, so in_view stays false even for a point inside the view.
    static TouchEvent event(TouchPhase phase, int pointer, std::uint32_t t, float x = 10, float y = 10) {
        TouchEvent e;
        e.phase = phase;
        e.pointer = pointer;
        e.t_ms = t;
        e.dx = x;
        e.dy = y;
        e.vx = x / 4;
        e.vy = y / 4;
        return e;
    }
    // A report that doesn't parse fails the test but yields an empty value, so the caller can go
    // on. The printed text is cut at 400 characters because a report can list thousands of events.
    static JsonValue parsed(const std::string& text) {
        const auto v = JsonReader::parse(text);
        EXPECT_TRUE(v.has_value()) << text.substr(0, 400);
        return v.value_or(JsonValue{});
    }
    // Collects the sequence numbers of one list in report order; a report without that list gives
    // an empty vector.
    static std::vector<double> seqs(const JsonValue& report, const char* list) {
        std::vector<double> out;
        if (const JsonValue* items = report.find(list))
            for (const JsonValue& i : items->items) out.push_back(i.find("seq")->number);
        return out;
    }

    TouchHub& hub = TouchHub::instance();
};

TEST_F(Hub, AFreshHubReportsEmptyHistories) {
    // Sequence numbers start at 1, so 0 for oldest and newest means that nothing is held.
    EXPECT_EQ(hub.events_json(0, 0), "{\"ok\":true,\"total\":0,\"oldest\":0,\"newest\":0,\"events\":[]}");
    EXPECT_EQ(hub.gestures_json(0, 0), "{\"ok\":true,\"total\":0,\"oldest\":0,\"newest\":0,\"gestures\":[]}");
    EXPECT_EQ(hub.key_synth_json(0, 0), "{\"ok\":true,\"total\":0,\"samples\":[]}");
    EXPECT_EQ(
        hub.status_json(),
        "{\"ok\":true,\"claims\":0,\"active_pointers\":0,\"script_pending\":0,\"script_clock\":false,"
        "\"events\":0,\"gestures\":0,\"synth_frames\":0,\"drawable\":[960,640],\"layout\":[0,0,960,640],"
        "\"view\":[240,160],\"margins\":[0,0,0,0],\"px_per_mm\":6.000,\"insets\":[0,0,0,0]}");
}

TEST_F(Hub, TenThousandEventsKeepTheNewest8192) {
    // Each down and the up that follows it are 1 ms apart, so every pair is a tap.
    for (int i = 0; i < 10000; ++i) hub.submit(event(i % 2 == 0 ? TouchPhase::down : TouchPhase::up, 1, i));
    const JsonValue all = parsed(hub.events_json(0, 0));
    EXPECT_EQ(all.find("total")->number, 10000);
    // The ring holds 8192 events, so the oldest left is 10000 - 8192 + 1 = 1809.
    EXPECT_EQ(all.find("oldest")->number, 1809);
    EXPECT_EQ(all.find("newest")->number, 10000);
    const std::vector<double> listed = seqs(all, "events");
    // A limit of 0 means 512. The list starts at the oldest match, not the newest, and so ends at
    // 1809 + 511 = 2320; a reader moves forward by passing the last number it saw as since.
    ASSERT_EQ(listed.size(), 512u);
    EXPECT_EQ(listed.front(), 1809);
    EXPECT_EQ(listed.back(), 2320);
    const std::vector<double> tail = seqs(parsed(hub.events_json(9990, 0)), "events");
    ASSERT_EQ(tail.size(), 10u);
    EXPECT_EQ(tail.front(), 9991);
    EXPECT_EQ(tail.back(), 10000);
    EXPECT_TRUE(seqs(parsed(hub.events_json(10000, 0)), "events").empty());
    EXPECT_TRUE(seqs(parsed(hub.events_json(~0ull, 0)), "events").empty());  // since + 1 would wrap
    EXPECT_EQ(seqs(parsed(hub.events_json(0, 8192)), "events").size(), 8192u);
    // The recogniser saw them all: 5,000 taps, and the gesture ring holds the newest 4,096.
    const JsonValue g = parsed(hub.gestures_json(0, 1));
    EXPECT_EQ(g.find("total")->number, 5000);
    // 5000 - 4096 + 1 = 905. The limit of 1 then lists just that gesture.
    EXPECT_EQ(g.find("oldest")->number, 905);
    EXPECT_EQ(seqs(g, "gestures"), std::vector<double>{905});
    // The first drain would owe all 10000 events but can hand out only those the ring still holds;
    // the gestures are cut to their ring in the same way.
    const halvex::TouchDrain d = hub.drain(7, 0);
    EXPECT_EQ(d.events.size(), 8192u);
    EXPECT_EQ(d.events.front().seq, 1809u);
    EXPECT_EQ(d.gestures.size(), 4096u);
}

TEST_F(Hub, EventsAndGesturesAreWrittenAsListed) {
    // Both events belong to one tap 100 ms long. The strings below fix the field order and the
    // number of decimals: one for drawable positions, two for view positions. The frame stays 0
    // because no drain has stamped anything yet.
    hub.submit(event(TouchPhase::down, 7, 1000, 480, 320));
    hub.submit(event(TouchPhase::up, 7, 1100, 480, 320));
    EXPECT_EQ(
        hub.events_json(1, 0),
        "{\"ok\":true,\"total\":2,\"oldest\":1,\"newest\":2,\"events\":[{\"seq\":2,\"t_ms\":1100,\"frame\":0,"
        "\"pointer\":7,\"phase\":\"up\",\"source\":\"finger\",\"dx\":480.0,\"dy\":320.0,\"vx\":120.00,"
        "\"vy\":80.00,\"in_view\":false}]}");
    // Positions are in view units. start_in_view is false because the helper left in_view false on
    // the down event.
    EXPECT_EQ(
        hub.gestures_json(0, 0),
        "{\"ok\":true,\"total\":1,\"oldest\":1,\"newest\":1,\"gestures\":[{\"seq\":1,\"kind\":\"tap\","
        "\"t_ms\":1100,\"frame\":0,\"pointer\":7,\"x\":120.00,\"y\":80.00,\"start_x\":120.00,"
        "\"start_y\":80.00,\"velocity_x\":0.0,\"velocity_y\":0.0,\"duration_ms\":100,\"swipe\":\"none\","
        "\"fingers\":1,\"start_in_view\":false,\"source\":\"finger\"}]}");
}

TEST_F(Hub, HostActionsFollowTheClaimsAndKeepTheNewest64) {
    struct Case {
        GestureKind kind;
        std::uint32_t claims;
        bool host_action;
    };
    // A claim withholds a gesture from the host through its own bit: 0x02 for a long press, 0x20
    // for back. A three finger tap reaches the host even with all bits set, while a tap and a two
    // finger tap don't reach it even when unclaimed.
    const Case cases[] = {
        {GestureKind::three_finger_tap, 0xFFFFFFFF, true},
        {GestureKind::long_press, 0, true},
        {GestureKind::long_press, 0x02, false},
        {GestureKind::back, 0x02, true},
        {GestureKind::back, 0x20, false},
        {GestureKind::tap, 0, false},
        {GestureKind::two_finger_tap, 0, false},
    };
    for (const Case& c : cases) {
        hub.set_claims(c.claims);
        Gesture g;
        g.kind = c.kind;
        hub.submit_gesture(g);
        EXPECT_EQ(hub.take_host_actions().size(), c.host_action ? 1u : 0u)
            << halvex::gesture_kind_name(c.kind);
    }
    hub.set_claims(0);
    // One more than the list holds. Each gesture carries its index as its time, so a front of 1
    // shows that the oldest was dropped.
    for (int i = 0; i < 65; ++i) {
        Gesture g;
        g.kind = GestureKind::back;
        g.t_ms = i;
        hub.submit_gesture(g);
    }
    const std::vector<Gesture> actions = hub.take_host_actions();
    ASSERT_EQ(actions.size(), 64u);
    EXPECT_EQ(actions.front().t_ms, 1u);
    EXPECT_TRUE(hub.take_host_actions().empty());
}

TEST_F(Hub, MapsBetweenDrawableAndViewAndConfiguresTheRecogniser) {
    float vx = -1, vy = -1;
    // 480 of 960 pixels across is half of the 240 unit view, hence 120.
    EXPECT_TRUE(hub.drawable_to_view(480, 320, &vx, &vy));
    EXPECT_EQ(vx, 120.0f);
    EXPECT_EQ(vy, 80.0f);
    // A point outside the layout returns false but is still mapped and written, and either output
    // pointer may be null.
    EXPECT_FALSE(hub.drawable_to_view(960, 640, &vx, nullptr));  // the upper bound is exclusive
    EXPECT_EQ(vx, 240.0f);
    EXPECT_FALSE(hub.drawable_to_view(-1, 0, nullptr, nullptr));
    float dx = 0, dy = 0;
    hub.view_to_drawable(60, 40, &dx, &dy);
    EXPECT_EQ(dx, 240.0f);
    EXPECT_EQ(dy, 160.0f);

    TouchPresentation p;
    // A layout without width can't be mapped. The outputs start at 5 below, so the zeros prove
    // that they are written even though the call returns false.
    p.layout_w = 0;
    p.px_per_mm = 0.2f;
    hub.set_presentation(p);
    vx = vy = 5;
    EXPECT_FALSE(hub.drawable_to_view(10, 10, &vx, &vy));
    EXPECT_EQ(vx, 0.0f);
    EXPECT_EQ(vy, 0.0f);
    hub.view_to_drawable(10, 10, &dx, &dy);
    EXPECT_EQ(dx, 0.0f);
    // The recogniser gets at least 0.5 pixels per millimetre: 0.2 is raised to it, and so is NaN
    // further down.
    EXPECT_EQ(hub.gesture_config().px_per_mm, 0.5f);
    EXPECT_EQ(hub.gesture_config().view_per_drawable, 0.25f);
    p = TouchPresentation{};
    p.layout_w = 480;
    p.px_per_mm = std::numeric_limits<float>::quiet_NaN();
    hub.set_presentation(p);
    EXPECT_EQ(hub.gesture_config().px_per_mm, 0.5f);
    // 240 view units over a layout 480 wide give 0.5; the height would still give 160 / 640 =
    // 0.25.
    EXPECT_EQ(hub.gesture_config().view_per_drawable, 0.5f);
    hub.set_timing(300, 650);
    EXPECT_EQ(hub.gesture_config().tap_ms, 300u);
    EXPECT_EQ(hub.gesture_config().long_press_ms, 650u);
    EXPECT_EQ(hub.gesture_config().slop_mm, 2.5f);
}

TEST_F(Hub, AScriptPlaysOnTheEmulatedFrameClock) {
    // The steps are given in reverse order. Their positions are view units, so 120 arrives as 480
    // drawable pixels.
    hub.queue_script({{3, TouchPhase::up, 1, 120, 80, false}, {0, TouchPhase::down, 1, 120, 80, false}});
    EXPECT_TRUE(hub.script_active());
    // Frame 100 becomes script frame 0, and the script clock starts from the time passed here.
    halvex::TouchDrain d = hub.drain(100, 5000);
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0].phase, TouchPhase::down);
    EXPECT_EQ(d.events[0].t_ms, 5000u);
    EXPECT_EQ(d.events[0].source, halvex::kTouchSourceTcp);
    EXPECT_EQ(d.events[0].frame, 100u);
    EXPECT_EQ(d.events[0].dx, 480.0f);
    EXPECT_TRUE(d.events[0].in_view);
    ASSERT_EQ(d.points.size(), 1u);
    EXPECT_EQ(d.t_ms, 5000u);
    hub.advance(99999);  // the script clock drives the recogniser: no long press
    // While a script runs, the time passed in is ignored: two frames on, the clock reads 5000 +
    // round(2 x 16.7427) = 5033, not 1.
    d = hub.drain(102, 1);
    EXPECT_TRUE(d.events.empty());
    EXPECT_TRUE(d.gestures.empty());
    EXPECT_EQ(d.t_ms, 5033u);
    d = hub.drain(103, 1);
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0].t_ms, 5050u);  // 5000 + round(3 x 16.7427)
    ASSERT_EQ(d.gestures.size(), 1u);
    EXPECT_EQ(d.gestures[0].kind, GestureKind::tap);
    EXPECT_EQ(d.gestures[0].frame, 103u);
    EXPECT_TRUE(d.points.empty());
    // Playing the last step doesn't end the script; the next drain does, after one more frame on
    // the clock.
    EXPECT_TRUE(hub.script_active());
    d = hub.drain(104, 1);
    EXPECT_EQ(d.t_ms, 5067u);  // running out: 17 ms, and no pointer left stops the clock
    EXPECT_FALSE(hub.script_active());
    // With the script clock stopped, the drain goes back to the time it is given.
    EXPECT_EQ(hub.drain(105, 1234).t_ms, 1234u);
    // The rings carry the frames the drains stamped.
    const JsonValue events = parsed(hub.events_json(0, 0));
    EXPECT_EQ(events.find("events")->items[0].find("frame")->number, 100);
    EXPECT_EQ(events.find("events")->items[1].find("frame")->number, 103);
}

TEST_F(Hub, ScriptStepsPlayInFrameOrderAndEqualFramesInTheirGivenOrder) {
    // Sorting by frame must be stable: pointer 5 has to go down before it moves, and go up before
    // pointer 6 goes down on the same frame.
    hub.queue_script({{2, TouchPhase::up, 5, 0, 0, false},
                      {0, TouchPhase::down, 5, 0, 0, false},
                      {2, TouchPhase::down, 6, 0, 0, false},
                      {0, TouchPhase::move, 5, 1, 0, false}});
    std::vector<std::pair<int, TouchPhase>> order;
    for (std::uint64_t f = 10; f < 13; ++f)
        for (const TouchEvent& e : hub.drain(f, 0).events) order.emplace_back(e.pointer, e.phase);
    const std::vector<std::pair<int, TouchPhase>> expect = {
        {5, TouchPhase::down}, {5, TouchPhase::move}, {5, TouchPhase::up}, {6, TouchPhase::down}};
    EXPECT_EQ(order, expect);
    // A new script replaces what is queued and keeps the running clock.
    hub.queue_script({{50, TouchPhase::up, 6, 0, 0, false}});
    hub.queue_script({{1, TouchPhase::up, 6, 0, 0, false}});
    // Frame 500 is frame 0 of the new script. The jump from frame 12 adds no time, and the step
    // for frame 1 plays at 501.
    halvex::TouchDrain d = hub.drain(500, 0);
    EXPECT_TRUE(d.events.empty());
    EXPECT_EQ(d.t_ms, 33u);  // the clock goes on from the first script's last step (0 + 33 ms)
    d = hub.drain(501, 0);
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0].phase, TouchPhase::up);
}

TEST_F(Hub, DrainStampsWhatArrivedSinceThePreviousDrain) {
    for (int i = 0; i < 5; ++i) hub.submit(event(TouchPhase::move, 1, i));  // no pointer: no gestures
    EXPECT_EQ(hub.drain(41, 0).events.size(), 5u);
    for (int i = 0; i < 3; ++i) hub.submit(event(TouchPhase::move, 1, i));
    const halvex::TouchDrain d = hub.drain(42, 0);
    ASSERT_EQ(d.events.size(), 3u);
    // Each event is handed out once, so this drain starts after the five that the first one
    // returned.
    EXPECT_EQ(d.events[0].seq, 6u);
    const JsonValue report = parsed(hub.events_json(0, 0));
    // The second drain must leave the stamps of the first alone: events 1 to 5 keep frame 41, and
    // 6 to 8 get 42.
    for (const JsonValue& e : report.find("events")->items)
        EXPECT_EQ(e.find("frame")->number, e.find("seq")->number <= 5 ? 41 : 42);
}

TEST_F(Hub, KeySynthSamplesFromAFrameOn) {
    for (std::uint64_t f = 0; f < 20000; ++f)
        hub.record_key_synth(
            {f, 0x3FF, static_cast<std::uint16_t>(0x3FE), static_cast<std::uint16_t>(0x3FE)});
    const JsonValue all = parsed(hub.key_synth_json(0, 0));
    EXPECT_EQ(all.find("total")->number, 20000);
    ASSERT_EQ(all.find("samples")->items.size(), 1024u);
    // 20000 - 3616 = 16384 samples are held, and the list starts with the oldest of them.
    EXPECT_EQ(all.find("samples")->items[0].find("frame")->number, 3616);  // the oldest still held
    // The first argument is a frame and is inclusive, unlike since in the event report: 19998
    // returns frames 19998 and 19999.
    const JsonValue late = parsed(hub.key_synth_json(19998, 0));
    ASSERT_EQ(late.find("samples")->items.size(), 2u);
    EXPECT_EQ(late.find("samples")->items[1].find("composed")->number, 0x3FE);
}

TEST_F(Hub, ReportsStayValidJsonWithNumbersThatAreNotFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TouchPresentation p;
    p.px_per_mm = nan;
    hub.set_presentation(p);
    hub.submit(event(TouchPhase::down, 1, 0, inf, nan));
    // 1e38 is finite, and so are the values on the next line, but a float difference between them
    // is not: from 1e38 to -3e38 is -4e38, beyond the float range of about 3.4e38.
    hub.submit(event(TouchPhase::move, 1, 10, -inf, 1e38f));
    hub.submit(event(TouchPhase::up, 1, 20, 3e38f, -3e38f));
    hub.queue_script({{0, TouchPhase::down, 2, inf, -inf, true}, {1, TouchPhase::up, 2, nan, 0, false}});
    hub.drain(1, 0);
    hub.drain(2, 0);
    // JSON has no way to write infinity or NaN, so a report must put null in their place.
    const std::string reports[] = {hub.events_json(0, 0), hub.gestures_json(0, 0), hub.status_json(),
                                   hub.key_synth_json(0, 0), hub.diagnostics_json()};
    for (const std::string& r : reports) {
        EXPECT_TRUE(JsonReader::parse(r).has_value()) << r.substr(0, 600);
        EXPECT_EQ(r.find("nan"), std::string::npos) << r.substr(0, 600);
        EXPECT_EQ(r.find("inf"), std::string::npos) << r.substr(0, 600);
    }
    const JsonValue events = parsed(reports[0]);
    EXPECT_EQ(events.find("events")->items[0].find("dx")->kind, JsonValue::Kind::Null);
    const JsonValue status = parsed(reports[2]);
    // The presentation keeps the NaN it was given, which status shows as null; the minimum of 0.5
    // applies to the recogniser's configuration alone.
    EXPECT_EQ(status.find("px_per_mm")->kind, JsonValue::Kind::Null);
    const JsonValue diag = parsed(reports[4]);
    EXPECT_EQ(diag.keys(), (std::vector<std::string>{"status", "events", "gestures", "key_synth"}));
}

TEST_F(Hub, ResetForTestsKeepsThePresentation) {
    TouchPresentation p;
    p.drawable_w = 1234;
    hub.set_presentation(p);
    hub.set_claims(0x20);
    hub.submit(event(TouchPhase::down, 1, 0));
    hub.queue_script({{0, TouchPhase::down, 2, 0, 0, false}});
    // Claims, pointers, the queued script and the numbering of events all start afresh, while the
    // presentation stays. That is why SetUp sets it separately.
    hub.reset_for_tests();
    EXPECT_EQ(hub.presentation().drawable_w, 1234);
    EXPECT_EQ(hub.claims(), 0u);
    EXPECT_TRUE(hub.points().empty());
    EXPECT_FALSE(hub.script_active());
    hub.submit(event(TouchPhase::down, 1, 0));
    EXPECT_EQ(parsed(hub.events_json(0, 0)).find("newest")->number, 1);
}

TEST_F(Hub, ThreadsShareTheHub) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each thread uses its own pointer and ends on an up, since the last index, 1999,
                // is odd. The final state is therefore the same however the threads interleave: 4
                // x 2000 events and no active pointer.
                hub.submit(event(i % 2 == 0 ? TouchPhase::down : TouchPhase::up, t, i));
                // Ten times per thread, reports and drains run among the submits of the others, so
                // a report must parse even while events arrive.
                if (i % 200 == 0) {
                    EXPECT_TRUE(JsonReader::parse(hub.diagnostics_json()).has_value());
                    hub.drain(i, i);
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    const JsonValue status = parsed(hub.status_json());
    EXPECT_EQ(status.find("events")->number, 8000);
    EXPECT_EQ(status.find("active_pointers")->number, 0);
}

TEST(TouchClock, CountsMillisecondsFromItsFirstCall) {
    const std::uint32_t a = halvex::touch_clock_ms();
    const std::uint32_t b = halvex::touch_clock_ms();
    // Two calls may fall in the same millisecond, so equal values pass. The one hour bound leaves
    // room for an earlier first call in this process.
    EXPECT_LE(a, b);
    EXPECT_LT(b, 60u * 60u * 1000u);
}

}  // namespace
