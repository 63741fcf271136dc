// The touch command set against the real hub: declined lines, replies, the
// scripts each command queues (read back through the hub's script player),
// and errors that leave the queued script as it was.

#include "host/touch/touch_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/touch/touch_hub.h"
#include "runtime/support/json_value.h"

namespace {

using halvex::TouchEvent;
using halvex::TouchHub;
using halvex::TouchPhase;
using halvex::runtime::testing::JsonReader;

// One event as a drain handed it out. The defaulted comparison tests the floats for exact
// equality, which works because the expected coordinates are small values that scale by four
// without rounding.
struct Played {
    std::uint64_t frame;  // frames after the first drain
    TouchPhase phase;
    int pointer;
    float vx, vy;
    bool operator==(const Played&) const = default;
};

// gtest uses this operator to print both event lists when they differ, with the phase by name
// instead of its raw value.
std::ostream& operator<<(std::ostream& os, const Played& p) {
    return os << "{f" << p.frame << " " << halvex::touch_phase_name(p.phase) << " p" << p.pointer << " "
              << p.vx << "," << p.vy << "}";
}

class Commands : public ::testing::Test {
protected:
    // The hub is one shared instance, so whatever a test leaves behind would reach the next one.
    // The reset leaves the presentation as it is, hence the second call: it restores the default
    // of 960x640 drawable pixels over a 240x160 view, on which the expected coordinates rest.
    void SetUp() override {
        hub.reset_for_tests();
        hub.set_presentation(halvex::TouchPresentation{});
    }
    // Resets afterwards too, so that tests outside this fixture in the same process don't inherit
    // claims or a queued script.
    void TearDown() override { SetUp(); }

    // Sends one command line and returns the reply. The reply starts as a marker word, so a
    // declined line can be shown to have left the string alone, while an accepted line must answer
    // with text that parses as JSON. The handled flag describes the latest call.
    std::string run(const std::string& line) {
        std::string reply = "untouched";
        handled = halvex::touch_tcp_command(line, reply);
        if (handled) {
            EXPECT_TRUE(JsonReader::parse(reply).has_value()) << reply;
        }
        return reply;
    }
    // Plays the queued script to its end and lists its events by frame offset.
    std::vector<Played> play() {
        std::vector<Played> out;
        // The first drain, at frame 1000, becomes script frame 0, so f equals the frame number of
        // the step that plays. The limit of 200 ends the loop if a script stays active; the latest
        // frame compared in these tests is 40.
        for (std::uint64_t f = 0; f < 200 && hub.script_active(); ++f)
            for (const TouchEvent& e : hub.drain(1000 + f, 0).events)
                out.push_back({f, e.phase, e.pointer, e.vx, e.vy});
        return out;
    }

    TouchHub& hub = TouchHub::instance();
    bool handled = false;
};

TEST_F(Commands, LinesThatAreNotTouchCommandsAreDeclinedUntouched) {
    const char* lines[] = {
        "{\"a\":1}",                                     // no touch word
        "\"touch",                                       // six bytes
        "{\"cmd\":\"status\"}",                          // no touch_ prefix
        "{\"cmd\":\"xtouch_status\",\"n\":\"touch_\"}",  // the word appears, the command lacks it
        "{\"cmd\":touch_status}",                        // touch_ only outside quotes
        "{\"cmd\":\"touch_status\"",                     // not valid JSON
        "[\"touch_status\"]",                            // not an object
        "{\"cmd\":\"touch_status\"} x",                  // trailing characters
        "{\"cmd\":\"\",\"x\":\"touch_\"}",               // an empty command word
        "{\"cmd\":\"key_synthx\",\"k\":\"key_synth\"}",
    };
    for (const char* line : lines) {
        EXPECT_EQ(run(line), "untouched") << line;
        EXPECT_FALSE(handled) << line;
    }
    // The prefix alone decides that a line is accepted: a bare touch_ or an unknown word after it
    // gets an error reply and is not declined.
    EXPECT_EQ(run("{\"cmd\":\"touch_\"}"), "{\"ok\":false,\"error\":\"unknown touch command\"}");
    EXPECT_TRUE(handled);
    EXPECT_EQ(run("{\"cmd\":\"touch_nope\"}"), "{\"ok\":false,\"error\":\"unknown touch command\"}");
    // This word is accepted without the prefix, but it must match as a whole: key_synthx in the
    // list above is declined.
    EXPECT_EQ(run("{\"cmd\":\"key_synth\"}"), "{\"ok\":true,\"total\":0,\"samples\":[]}");
    EXPECT_TRUE(handled);
    EXPECT_EQ(run("{\"cmd\":\"touch_status\"}"), hub.status_json());
}

TEST_F(Commands, TapsQueueADownAndAnUp) {
    struct Case {
        std::string line;
        std::uint64_t up_frame;
    };
    // The up comes hold_frames after the down: 4 by default, 40 for a long press. A hold of 0 is
    // raised to 1, so the two never share a frame, and a quoted number counts as a number.
    const Case cases[] = {
        {"{\"cmd\":\"touch_tap\",\"x\":10,\"y\":20,\"pointer\":3}", 4},
        {"{\"cmd\":\"touch_tap\",\"x\":10,\"y\":20,\"pointer\":3,\"hold_frames\":0}", 1},
        {"{\"cmd\":\"touch_tap\",\"x\":10,\"y\":20,\"pointer\":3,\"hold_frames\":\"9\"}", 9},
        {"{\"cmd\":\"touch_long_press\",\"x\":10,\"y\":20,\"pointer\":3}", 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), "{\"ok\":true,\"queued_steps\":2}") << c.line;
        const std::vector<Played> expect = {{0, TouchPhase::down, 3, 10, 20},
                                            {c.up_frame, TouchPhase::up, 3, 10, 20}};
        // Playing to the end also empties the player, so the next case starts again at frame 0.
        EXPECT_EQ(play(), expect) << c.line;
    }
}

TEST_F(Commands, MultiFingerTapsSpreadTheirFingers) {
    // The fingers use pointers 100, 101 and 102 and stand 12 view units apart in x: 100, 112, 124.
    // The pointer and hold_frames given here have no effect; the ups still come at frame 4.
    EXPECT_EQ(run("{\"cmd\":\"touch_three_finger_tap\",\"x\":100,\"y\":50,\"pointer\":9,\"hold_frames\":30}"),
              "{\"ok\":true,\"queued_steps\":6}");
    const std::vector<Played> expect = {
        {0, TouchPhase::down, 100, 100, 50}, {0, TouchPhase::down, 101, 112, 50},
        {0, TouchPhase::down, 102, 124, 50}, {4, TouchPhase::up, 100, 100, 50},
        {4, TouchPhase::up, 101, 112, 50},   {4, TouchPhase::up, 102, 124, 50}};
    EXPECT_EQ(play(), expect);
    // The recogniser must merge the six events into a single gesture, not three taps. The size is
    // asserted first because the lines below index the list.
    const auto gestures = JsonReader::parse(hub.gestures_json(0, 0));
    ASSERT_TRUE(gestures.has_value());
    ASSERT_EQ(gestures->find("gestures")->items.size(), 1u);
    EXPECT_EQ(gestures->find("gestures")->items[0].find("kind")->text, "three_finger_tap");
    EXPECT_EQ(gestures->find("gestures")->items[0].find("source")->text, "tcp");
    EXPECT_EQ(run("{\"cmd\":\"touch_two_finger_tap\",\"x\":1,\"y\":2}"), "{\"ok\":true,\"queued_steps\":4}");
}

TEST_F(Commands, DragsStepThroughTheirPoints) {
    // Each point takes 2 frames by default, so three points fall on frames 0, 2 and 4. The up
    // repeats the last point one frame later, which makes one step more than there are points.
    EXPECT_EQ(run("{\"cmd\":\"touch_drag\",\"pointer\":2,\"points\":[[10,10],[20,10],[30,15]]}"),
              "{\"ok\":true,\"queued_steps\":4}");
    std::vector<Played> expect = {{0, TouchPhase::down, 2, 10, 10},
                                  {2, TouchPhase::move, 2, 20, 10},
                                  {4, TouchPhase::move, 2, 30, 15},
                                  {5, TouchPhase::up, 2, 30, 15}};
    EXPECT_EQ(play(), expect);
    // Zero frames per point is raised to 1, which puts the move on frame 1; the end hold of 6 then
    // puts the up on frame 7.
    EXPECT_EQ(
        run("{\"cmd\":\"touch_drag\",\"points\":[[0,0],[8,0]],\"frames_per_point\":0,\"hold_end_frames\":6}"),
        "{\"ok\":true,\"queued_steps\":3}");
    expect = {{0, TouchPhase::down, 0, 0, 0}, {1, TouchPhase::move, 0, 8, 0}, {7, TouchPhase::up, 0, 8, 0}};
    EXPECT_EQ(play(), expect);
}

TEST_F(Commands, ABadDragOrScriptKeepsTheQueuedScript) {
    // This tap is the script that has to survive. A valid script would replace it, so each command
    // below must check its whole input before it queues anything.
    EXPECT_EQ(run("{\"cmd\":\"touch_tap\",\"x\":5,\"y\":6}"), "{\"ok\":true,\"queued_steps\":2}");
    const std::string needs_points = "{\"ok\":false,\"error\":\"touch_drag needs points:[[x,y],...] (>=2)\"}";
    const std::string bad_point = "{\"ok\":false,\"error\":\"touch_drag point must be [x,y]\"}";
    const std::string needs_steps =
        "{\"ok\":false,\"error\":\"touch_script needs steps:[{f,phase,pointer,x,y}]\"}";
    const std::string bad_phase =
        "{\"ok\":false,\"error\":\"touch_script step needs phase down|move|up|cancel\"}";
    // The points must be a real array, since a string that looks like one is refused. Coordinates
    // inside a point must be real numbers too, unlike scalar fields such as hold_frames, where a
    // quoted number is read. In the hover case the first step is valid, which shows that no part
    // of a bad script is queued.
    const std::pair<const char*, const std::string*> cases[] = {
        {"{\"cmd\":\"touch_drag\",\"points\":[[1,2]]}", &needs_points},
        {"{\"cmd\":\"touch_drag\",\"points\":\"[[1,2],[3,4]]\"}", &needs_points},
        {"{\"cmd\":\"touch_drag\"}", &needs_points},
        {"{\"cmd\":\"touch_drag\",\"points\":[[1,2],{\"x\":3,\"y\":4}]}", &bad_point},
        {"{\"cmd\":\"touch_drag\",\"points\":[[1,2],[3]]}", &bad_point},
        {"{\"cmd\":\"touch_drag\",\"points\":[[1,2],[\"3\",4]]}", &bad_point},
        {"{\"cmd\":\"touch_script\",\"steps\":{}}", &needs_steps},
        {"{\"cmd\":\"touch_script\"}", &needs_steps},
        {"{\"cmd\":\"touch_script\",\"steps\":[{\"phase\":\"down\"},{\"phase\":\"hover\"}]}", &bad_phase},
        {"{\"cmd\":\"touch_script\",\"steps\":[{\"phase\":2}]}", &bad_phase},
        {"{\"cmd\":\"touch_script\",\"steps\":[7]}", &bad_phase},
    };
    for (const auto& [line, reply] : cases) EXPECT_EQ(run(line), *reply) << line;
    // The tap plays unchanged, with the default pointer 0 and the default hold of 4 frames.
    const std::vector<Played> expect = {{0, TouchPhase::down, 0, 5, 6}, {4, TouchPhase::up, 0, 5, 6}};
    EXPECT_EQ(play(), expect);
}

TEST_F(Commands, ScriptsPlayTheirStepsInFrameOrder) {
    // The steps are given out of order and play sorted by f. The drawable space applies to every
    // step: 40,8 becomes 10,2 in view units. A quoted f is read as a number, while an x that is no
    // number and a missing y both become 0.
    EXPECT_EQ(run("{\"cmd\":\"touch_script\",\"pointer\":9,\"space\":\"drawable\",\"steps\":["
                  "{\"f\":3,\"phase\":\"up\",\"pointer\":1,\"x\":40,\"y\":8},"
                  "{\"f\":0,\"phase\":\"down\",\"pointer\":1,\"x\":40,\"y\":8},"
                  "{\"f\":\"2\",\"phase\":\"move\",\"pointer\":1,\"x\":\"no\"}]}"),
              "{\"ok\":true,\"queued_steps\":3}");
    const std::vector<Played> expect = {
        {0, TouchPhase::down, 1, 10, 2}, {2, TouchPhase::move, 1, 0, 0}, {3, TouchPhase::up, 1, 10, 2}};
    EXPECT_EQ(play(), expect);
    // An empty list is a valid script of no steps, unlike a missing one, and leaves the player
    // idle.
    EXPECT_EQ(run("{\"cmd\":\"touch_script\",\"steps\":[]}"), "{\"ok\":true,\"queued_steps\":0}");
    EXPECT_FALSE(hub.script_active());
}

TEST_F(Commands, EventsGoToTheHubAtOnce) {
    // These commands bypass the script player, so the events are in the ring without a drain. With
    // drawable space, 480,320 is divided by four to give view 120,80; the move on the next line
    // has no space field and is read as view units.
    EXPECT_EQ(run("{\"cmd\":\"touch_down\",\"space\":\"drawable\",\"x\":480,\"y\":320,\"pointer\":4}"),
              "{\"ok\":true}");
    EXPECT_EQ(run("{\"cmd\":\"touch_move\",\"x\":239.5,\"y\":-1,\"pointer\":4}"), "{\"ok\":true}");
    EXPECT_EQ(run("{\"cmd\":\"touch_cancel\",\"pointer\":4}"), "{\"ok\":true}");
    EXPECT_EQ(run("{\"cmd\":\"touch_up\",\"pointer\":4294967301}"), "{\"ok\":true}");  // truncated to 5
    const auto events = JsonReader::parse(run("{\"cmd\":\"touch_events\",\"limit\":0}"));
    ASSERT_TRUE(events.has_value());
    const auto& list = events->find("events")->items;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].find("vx")->number, 120);
    EXPECT_EQ(list[0].find("vy")->number, 80);
    EXPECT_TRUE(list[0].find("in_view")->boolean);
    EXPECT_EQ(list[0].find("source")->text, "tcp");
    EXPECT_EQ(list[1].find("dx")->number, 958);  // view (239.5, -1) at four drawable pixels each
    EXPECT_EQ(list[1].find("dy")->number, -4);
    EXPECT_FALSE(list[1].find("in_view")->boolean);
    EXPECT_EQ(list[2].find("phase")->text, "cancel");
    EXPECT_EQ(list[3].find("pointer")->number, 5);
    // The since value is exclusive: 3 returns the event numbered 4.
    const auto since = JsonReader::parse(run("{\"cmd\":\"touch_events\",\"since\":3,\"limit\":\"1\"}"));
    ASSERT_EQ(since->find("events")->items.size(), 1u);
    EXPECT_EQ(since->find("events")->items[0].find("seq")->number, 4);
    // With the four events above the ring now holds 604, yet a limit of 0 and a missing limit both
    // list 512.
    for (int i = 0; i < 600; ++i) run("{\"cmd\":\"touch_move\",\"pointer\":1}");
    EXPECT_EQ(JsonReader::parse(run("{\"cmd\":\"touch_events\",\"limit\":0}"))->find("events")->items.size(),
              512u);
    EXPECT_EQ(JsonReader::parse(run("{\"cmd\":\"touch_events\"}"))->find("events")->items.size(), 512u);
}

TEST_F(Commands, BackIsAHostActionUnlessTheGameClaimsIt) {
    EXPECT_EQ(run("{\"cmd\":\"touch_back\"}"), "{\"ok\":true}");
    // Taking the actions empties the list, so the check after the claim sees the second back
    // alone.
    auto actions = hub.take_host_actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, halvex::GestureKind::back);
    EXPECT_EQ(actions[0].source, halvex::kTouchSourceTcp);
    EXPECT_EQ(actions[0].fingers, 1);
    hub.set_claims(halvex::kClaimBack);
    run("{\"cmd\":\"touch_back\"}");
    EXPECT_TRUE(hub.take_host_actions().empty());
    // A claim keeps the gesture from the host but not from the history: the second back is still
    // listed.
    const auto g = JsonReader::parse(run("{\"cmd\":\"touch_gestures\",\"since\":1}"));
    ASSERT_EQ(g->find("gestures")->items.size(), 1u);
    EXPECT_EQ(g->find("gestures")->items[0].find("kind")->text, "back");
}

TEST_F(Commands, HugeAndInfiniteNumbersStillGiveValidReplies) {
    // 1e999 is beyond a double and reads as infinity; 1e300 fits a double but not a float. Both
    // must come out of the reports as valid JSON.
    EXPECT_EQ(run("{\"cmd\":\"touch_down\",\"x\":1e999,\"y\":-1e999,\"pointer\":1e30}"), "{\"ok\":true}");
    EXPECT_EQ(run("{\"cmd\":\"touch_up\",\"x\":1e300,\"y\":5,\"pointer\":1e30}"), "{\"ok\":true}");
    EXPECT_EQ(run("{\"cmd\":\"touch_tap\",\"x\":1e999,\"y\":0,\"hold_frames\":1e30}"),
              "{\"ok\":true,\"queued_steps\":2}");
    // The result is dropped. The script is played so that its events are in the ring before the
    // reports are read.
    play();
    const std::string replies[] = {run("{\"cmd\":\"touch_events\"}"), run("{\"cmd\":\"touch_gestures\"}"),
                                   run("{\"cmd\":\"touch_status\"}")};
    for (const std::string& r : replies) {
        EXPECT_TRUE(handled);
        EXPECT_EQ(r.find("inf"), std::string::npos) << r;
        EXPECT_EQ(r.find("nan"), std::string::npos) << r;
    }
    const auto events = JsonReader::parse(replies[0]);
    EXPECT_EQ(events->find("events")->items[0].find("pointer")->number, 0);  // 1e30 is no integer: default
    EXPECT_EQ(events->find("events")->items[0].find("vx")->kind,
              halvex::runtime::testing::JsonValue::Kind::Null);
}

}  // namespace
