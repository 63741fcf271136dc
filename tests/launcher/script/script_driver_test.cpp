/*
 * Runs debug scripts through the launcher's script driver and checks the commands it parses, the
 * model fields it changes and the SDL events it queues. Each test hands over a script in
 * LNG_SCRIPT through load(), then calls step() once for each frame it wants to pass. The driver's
 * state and SDL's event queue both outlive a single test, so the fixture resets the one and
 * flushes the other before and after. Results are read from the model, from stderr and from
 * events(), which empties the queue.
 */
#include "launcher/script/script_driver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/model_api.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/xvfb.h"

using namespace halvex::launcher;

namespace {

// The driver with a fresh model, SDL's event queue up and empty, and no
// platform window: commands that need one do nothing.
class ScriptDriver : public ::testing::Test {
protected:
    EnvGuard env{{"LNG_SCRIPT"}};
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    LauncherPlatform platform{};

    void SetUp() override {
        // Zero bytes are the starting state the tests count on: action reads as
        // LAUNCHER_ACTION_NONE until a command or a test changes it.
        std::memset(model.get(), 0, sizeof *model);
        script_driver_reset();
        // Key codes map to scancodes through the keyboard map the video
        // subsystem loads; without an X server only the event queue is up.
        // Video, once up, stays up: the window tests keep SDL to the end.
        if (halvex::testing::xvfb_installed() && halvex::testing::ensure_xvfb())
            video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // SDL counts subsystem starts, so the matching quit in TearDown() undoes only this one and
        // the queue stays up if video still holds it. The video start has no such partner.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        script_driver_reset();
    }

    // Scancode checks run only when this is true; key symbols are checked either way.
    bool video_ = false;

    // The variable has to be set before launcher_debug_init() runs, since the script is taken from
    // it there. Loading again within a test replaces the earlier commands and starts at the first
    // new one.
    void load(const std::string& script) {
        env.set("LNG_SCRIPT", script.c_str());
        launcher_debug_init();
    }
    // One call stands for one frame and runs at most one command, so tests count steps to know
    // which command is due.
    void step() { launcher_debug_step(&platform, model.get()); }

    // Every queued event, oldest first, without pumping the platform.
    std::vector<SDL_Event> events() {
        // SDL_GETEVENT removes what it returns, so each call yields just the events pushed since
        // the last one. An empty queue gives 0 and an error -1, and either ends the loop.
        std::vector<SDL_Event> out;
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) out.push_back(e);
        return out;
    }
};

TEST_F(ScriptDriver, CutsTheScriptIntoCommands) {
    ::testing::internal::CaptureStderr();
    // The semicolons cut this into a blank piece, an empty piece and the command; the first two
    // are dropped and not counted.
    load(" ;;view:credits");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] script: 1 commands\n");
    ASSERT_EQ(script_command_count(), 1);
    EXPECT_STREQ(script_command(0), "view:credits");

    load("  wait:1 ;;  quit;");
    ASSERT_EQ(script_command_count(), 2);
    EXPECT_STREQ(script_command(0), "wait:1 ");  // only leading blanks go
    EXPECT_STREQ(script_command(1), "quit");

    std::string seventy;
    // Of 70 commands the first 64 stay, so the last slot holds wait:63 and the six after it are
    // lost without an error.
    for (int i = 0; i < 70; ++i) seventy += "wait:" + std::to_string(i) + ";";
    ::testing::internal::CaptureStderr();
    load(seventy);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] script: 64 commands\n");
    ASSERT_EQ(script_command_count(), kScriptMaxCommands);
    EXPECT_STREQ(script_command(63), "wait:63");
}

// A script without commands differs from one that has run out: stepping it must not set the quit
// action, or the launcher would close at once.
TEST_F(ScriptDriver, NothingToRunLeavesTheDriverIdle) {
    for (const char* script : {"", " ; ;;"}) {
        load(script);
        EXPECT_FALSE(launcher_debug_active()) << '"' << script << '"';
        step();
        EXPECT_EQ(model->action, LAUNCHER_ACTION_NONE);
    }
    env.unset("LNG_SCRIPT");
    launcher_debug_init();
    EXPECT_FALSE(launcher_debug_active());
}

TEST_F(ScriptDriver, ModelCommands) {
    // Player numbers are read up to the first character that is not a digit and then held to 0..7:
    // 12 gives 7, -3 gives 0, "4th" gives 4, and "x5" has no leading number and gives 0.
    const struct {
        const char* command;
        void (*check)(const LauncherModel&);
    } cases[] = {
        {"view:settings", [](const LauncherModel& m) { EXPECT_EQ(m.view, LAUNCHER_VIEW_SETTINGS); }},
        {"view:assist_tools", [](const LauncherModel& m) { EXPECT_EQ(m.view, LAUNCHER_VIEW_ASSIST); }},
        {"view:netplay_mode", [](const LauncherModel& m) { EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY_MODE); }},
        {"view:lobby", [](const LauncherModel& m) { EXPECT_EQ(m.view, LAUNCHER_VIEW_LOBBY); }},
        {"view:netplay",
         [](const LauncherModel& m) {
             EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY);
             EXPECT_EQ(m.online_mode, 0);
         }},
        {"view:mods",
         [](const LauncherModel& m) { EXPECT_EQ(m.view, LAUNCHER_VIEW_CREDITS); }},  // unknown: kept
        {"player:12", [](const LauncherModel& m) { EXPECT_EQ(m.config_player, 7); }},
        {"player:-3", [](const LauncherModel& m) { EXPECT_EQ(m.config_player, 0); }},
        {"player:x5", [](const LauncherModel& m) { EXPECT_EQ(m.config_player, 0); }},
        {"player:4th", [](const LauncherModel& m) { EXPECT_EQ(m.config_player, 4); }},
        {"capbtn:3",
         [](const LauncherModel& m) {
             EXPECT_EQ(m.capture_active, 1);
             EXPECT_EQ(m.capture_button, 3);
             EXPECT_EQ(m.hk_capture_active, 0);
         }},
        {"caphk:5",
         [](const LauncherModel& m) {
             EXPECT_EQ(m.hk_capture_active, 1);
             EXPECT_EQ(m.hk_capture_index, 5);
             EXPECT_EQ(m.capture_active, 0);
         }},
    };
    for (const auto& c : cases) {
        // These starting values differ from what the commands should leave behind, so a command
        // that did nothing would fail its check. Only the unknown view expects the starting view
        // to survive.
        model->view = LAUNCHER_VIEW_CREDITS;
        model->online_mode = 1;
        model->config_player = 2;
        model->capture_active = 0;
        model->hk_capture_active = 0;
        // The opposite capture is switched on first, which shows that starting one kind of capture
        // ends the other.
        if (std::strncmp(c.command, "caphk", 5) == 0) model->capture_active = 1;
        if (std::strncmp(c.command, "capbtn", 6) == 0) model->hk_capture_active = 1;
        load(c.command);
        step();
        SCOPED_TRACE(c.command);
        c.check(*model);
        // The single command has run, but the end of the script is acted on only by a further
        // step, so no quit is set yet.
        EXPECT_EQ(model->action, LAUNCHER_ACTION_NONE);
    }
}

TEST_F(ScriptDriver, WaitsQuitsAndStopsOnceAnActionIsSet) {
    load("view:credits;wait:2;view:settings");
    step();
    EXPECT_EQ(model->view, LAUNCHER_VIEW_CREDITS);
    // The wait command takes this frame for itself and then lets two more go by, so view:settings
    // runs on the third step after it.
    step();  // wait:2
    step();
    step();
    EXPECT_EQ(model->view, LAUNCHER_VIEW_CREDITS) << "two frames pass idle";
    step();
    EXPECT_EQ(model->view, LAUNCHER_VIEW_SETTINGS);
    EXPECT_EQ(model->action, LAUNCHER_ACTION_NONE);
    step();  // past the last command: close without launching
    EXPECT_EQ(model->action, LAUNCHER_ACTION_QUIT);

    load("quit;view:settings");
    // The first script left the quit action set, and with any action set the driver runs nothing,
    // so it must be cleared before the new script can start.
    model->action = LAUNCHER_ACTION_NONE;
    model->view = LAUNCHER_VIEW_DASHBOARD;
    step();
    EXPECT_EQ(model->action, LAUNCHER_ACTION_QUIT);
    step();
    EXPECT_EQ(model->view, LAUNCHER_VIEW_DASHBOARD) << "nothing runs once the action is set";

    // Play pressed by the user ends the script too.
    load("view:settings");
    model->action = LAUNCHER_ACTION_LAUNCH;
    step();
    EXPECT_EQ(model->view, LAUNCHER_VIEW_DASHBOARD);
    EXPECT_EQ(model->action, LAUNCHER_ACTION_LAUNCH);
}

// Each bad command still uses up one step: bogus the first, the two sizes, the click and the shot
// the next four, and quit the sixth. Only the unknown name is reported.
TEST_F(ScriptDriver, MalformedCommandsAreSkipped) {
    load("bogus;size:800;size:0x600;click:12;shot:never.png;quit");
    ::testing::internal::CaptureStderr();
    step();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] unknown command: bogus\n");
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) step();
    // A drawable of size 0 (a minimised window) takes no shot, silently.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists("never.png"));
    EXPECT_TRUE(events().empty());
    step();
    EXPECT_EQ(model->action, LAUNCHER_ACTION_QUIT);
}

TEST_F(ScriptDriver, KeysTextAndClicksArePushedAsSdlEvents) {
    // SDL's text event holds 32 bytes with the terminator, so 40 letters cannot fit and 31 are
    // delivered.
    const std::string forty(40, 'k');
    load("key:F5;key:escape;key:NoSuchKey;text:" + forty + ";text:" + std::string(30, 'a') + "\xC3\xA9" +
         "z;click:10.7,20.2");
    step();
    std::vector<SDL_Event> e = events();
    // One key command queues both the press and the release in the same step.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].type, SDL_KEYDOWN);
    EXPECT_EQ(e[0].key.state, SDL_PRESSED);
    EXPECT_EQ(e[0].key.keysym.sym, SDLK_F5);
    if (video_) {
        EXPECT_EQ(e[0].key.keysym.scancode, SDL_SCANCODE_F5);
    }
    EXPECT_EQ(e[0].key.keysym.mod, KMOD_NONE);
    EXPECT_EQ(e[1].type, SDL_KEYUP);
    EXPECT_EQ(e[1].key.state, SDL_RELEASED);
    EXPECT_EQ(e[1].key.keysym.sym, SDLK_F5);

    step();
    e = events();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].key.keysym.sym, SDLK_ESCAPE);
    if (video_) {
        EXPECT_EQ(e[0].key.keysym.scancode, SDL_SCANCODE_ESCAPE);
    }

    ::testing::internal::CaptureStderr();
    step();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] unknown key: NoSuchKey\n");
    EXPECT_TRUE(events().empty());

    step();
    e = events();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].type, SDL_TEXTINPUT);
    EXPECT_EQ(std::string(e[0].text.text), forty.substr(0, 31));
    // The full 40 letters remain available here although the event was cut to 31.
    EXPECT_EQ(std::string(script_last_text()), forty);

    // A two-byte character across the 31-byte limit is left out whole.
    step();
    e = events();
    ASSERT_EQ(e.size(), 1u);
    // The 30 letters leave one free byte and the next character needs two. The cut ends there, so
    // the "z" behind it is not moved up into the gap.
    EXPECT_EQ(std::string(e[0].text.text), std::string(30, 'a'));

    step();
    e = events();
    // The motion comes first so that the pointer is already on the spot when the button goes down.
    // Fractions are cut, not rounded: 10.7 becomes 10.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].type, SDL_MOUSEMOTION);
    EXPECT_EQ(e[0].motion.x, 10);
    EXPECT_EQ(e[0].motion.y, 20);
    EXPECT_EQ(e[1].type, SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(e[1].button.button, SDL_BUTTON_LEFT);
    EXPECT_EQ(e[1].button.state, SDL_PRESSED);
    EXPECT_EQ(e[1].button.clicks, 1);
    EXPECT_EQ(e[1].button.x, 10);
    EXPECT_EQ(e[1].button.y, 20);
    EXPECT_EQ(e[2].type, SDL_MOUSEBUTTONUP);
    EXPECT_EQ(e[2].button.state, SDL_RELEASED);
    EXPECT_EQ(e[2].button.clicks, 1);
}

// A width of zero or a negative height returns 0 before any file is created.
TEST_F(ScriptDriver, CaptureOfNoPixelsWritesNothing) {
    EXPECT_EQ(launcher_capture_png("never.png", 0, 10), 0);
    EXPECT_EQ(launcher_capture_png("never.png", 10, -1), 0);
    EXPECT_FALSE(std::filesystem::exists("never.png"));
}

}  // namespace
