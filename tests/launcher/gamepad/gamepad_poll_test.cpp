// Gamepad polling against SDL's virtual joysticks (no hardware): they come
// with a standard controller mapping, 21 buttons and the six axes, and no
// sensors.

#include "launcher/gamepad/gamepad_poll.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using halvex::launcher::open_gamepad_count;

namespace {

// Runs each test on a fresh SDL controller subsystem with only virtual devices. The poll keeps
// controllers open between calls, so both the devices and the open controllers have to be gone
// before the next test.
class GamepadPoll : public ::testing::Test {
protected:
    void SetUp() override {
        // Input is taken although no window of ours has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR), 0) << SDL_GetError();
        // The tests compare exact counts and address devices by index from 0, which a real
        // joystick would shift.
        if (SDL_NumJoysticks() != 0)
            GTEST_SKIP() << "real joysticks are connected; the counts below assume none";
    }
    void TearDown() override {
        // Closes the controllers the polls left open while SDL's subsystems still run, before the
        // devices are detached.
        launcher_input_shutdown();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
    }

    // Plugs in `n` controllers; returns their instance ids in device order.
    std::vector<int> plug(int n) {
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) {
            const int index = SDL_JoystickAttachVirtual(
                SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
            EXPECT_GE(index, 0) << SDL_GetError();
            // The instance id is kept rather than the index: indexes move down when an earlier
            // device is detached, while an id stays with its device.
            ids.push_back(SDL_JoystickGetDeviceInstanceID(index));
        }
        return ids;
    }

    static std::vector<int> ids_of(const LauncherGamepad* pads, int n) {
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) ids.push_back(pads[i].instance_id);
        return ids;
    }

    // The controller's SDL joystick, to move its virtual inputs.
    static SDL_Joystick* joystick(int id) { return SDL_JoystickFromInstanceID(id); }
};

// Follows the limit of eight through a whole cycle: nine devices plugged in, eight listed and
// opened, one unplugged, and the ninth moving up. Listing and opening are separate, so the two
// counts can differ for one poll.
TEST_F(GamepadPoll, EightAreListedAndOpenedTheNinthWaits) {
    const std::vector<int> ids = plug(9);
    LauncherGamepad pads[10] = {};
    pads[8].instance_id = -77;  // a sentinel past the eight the poll may fill
    ::testing::internal::CaptureStderr();
    // Ten records are offered and nine devices exist, so the result of 8 comes from the poll's own
    // limit.
    const int n = launcher_input_poll(pads, 10, 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(n, 8);
    EXPECT_EQ(ids_of(pads, n), std::vector<int>(ids.begin(), ids.begin() + 8));
    EXPECT_EQ(open_gamepad_count(), 8);
    EXPECT_EQ(std::string(pads[0].name), SDL_GameControllerNameForIndex(0));
    // An SDL GUID is 16 bytes, written as 32 hexadecimal digits.
    EXPECT_EQ(std::string(pads[0].guid).size(), 32u);
    EXPECT_EQ(pads[0].gyro_valid, 0);
    EXPECT_EQ(pads[8].instance_id, -77) << "nothing written past the eighth record";
    const std::string first = "[launcher] gamepad opened: id=" + std::to_string(ids[0]) + " name=\"";
    // With a start position of 0, rfind can match only at the beginning, so this checks that the
    // log opens with the first controller's line.
    EXPECT_EQ(log.rfind(first, 0), 0u) << log;
    EXPECT_NE(log.find("mapping=\""), std::string::npos);
    // One line per opened controller; the ninth, which is not opened, leaves no line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 8);

    // Listed again: nothing is opened or logged twice.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_input_poll(pads, 8, 0), 8);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Unplugging the third closes it at the next poll, which lists the ninth
    // already; the poll after that opens the ninth into the freed slot.
    SDL_JoystickDetachVirtual(2);
    ASSERT_EQ(launcher_input_poll(pads, 8, 0), 8);
    // The result above is 8 while only 7 are open: the unplugged controller is gone and the ninth
    // is listed but not yet opened.
    EXPECT_EQ(open_gamepad_count(), 7);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_input_poll(pads, 8, 0), 8);
    const std::string second = ::testing::internal::GetCapturedStderr();
    // The space after the number keeps an id such as 1 from matching the start of 10.
    EXPECT_NE(second.find("id=" + std::to_string(ids[8]) + " "), std::string::npos) << second;
    std::vector<int> expect = ids;
    // Device order survives the removal: the ids after the third move down one place and the ninth
    // comes last.
    expect.erase(expect.begin() + 2);
    EXPECT_EQ(ids_of(pads, 8), expect);
    EXPECT_EQ(open_gamepad_count(), 8);
    EXPECT_EQ(launcher_input_gamepad_button_mask(ids[2]), 0u) << "closed";
}

// The requested maximum also bounds what stays open. Going from 8 to 3 with five devices plugged
// in closes the last two, although they are still connected.
TEST_F(GamepadPoll, ShorterRequestsCloseTheRest) {
    const std::vector<int> ids = plug(5);
    LauncherGamepad pads[8];
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_input_poll(pads, 8, 0), 5);
    EXPECT_EQ(open_gamepad_count(), 5);
    EXPECT_EQ(launcher_input_poll(pads, 3, 0), 3);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ids_of(pads, 3), std::vector<int>(ids.begin(), ids.begin() + 3));
    EXPECT_EQ(open_gamepad_count(), 3);

    // A null array or a maximum of 0 is refused before anything is closed; it doesn't count as a
    // request for zero controllers.
    EXPECT_EQ(launcher_input_poll(nullptr, 3, 0), 0);
    EXPECT_EQ(launcher_input_poll(pads, 0, 0), 0);
    EXPECT_EQ(open_gamepad_count(), 3) << "a refused call changes nothing";

    // Everything unplugged: every controller is closed.
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    // Unlike the refused calls, this one is valid and finds no devices, so it also returns 0 but
    // closes the three that were open.
    EXPECT_EQ(launcher_input_poll(pads, 8, 0), 0);
    EXPECT_EQ(open_gamepad_count(), 0);
}

TEST_F(GamepadPoll, GyroWithoutASensorReadsNothing) {
    plug(1);
    LauncherGamepad pad{};
    // A value the poll has to overwrite: with gyro asked for and no sensor present, the rate must
    // read 0 and be marked invalid, not keep what the caller had there.
    pad.gyro_rate = 5.0f;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_input_poll(&pad, 1, 1), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(pad.gyro_valid, 0);
    EXPECT_EQ(pad.gyro_rate, 0.0f);
    ASSERT_EQ(launcher_input_poll(&pad, 1, 0), 1);
    EXPECT_EQ(pad.gyro_valid, 0);
}

// Bit n of the mask is SDL button n, and sticks and triggers never set a bit. A controller is at
// rest when no button is down and every axis is closer to zero than 8000: 7999 still rests, 8000
// and -8000 do not.
TEST_F(GamepadPoll, ButtonMaskAndRest) {
    const int id = plug(1)[0];
    LauncherGamepad pad{};
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(launcher_input_poll(&pad, 1, 0), 1);
    ::testing::internal::GetCapturedStderr();
    SDL_Joystick* js = joystick(id);
    ASSERT_NE(js, nullptr);

    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);

    const struct {
        int button;  // -1: none
        int axis;
        // The raw joystick value, before SDL's mapping; for a trigger, 32767 is fully pulled.
        int value;
        std::uint32_t mask;
        int at_rest;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_Y, 0, 0, 1u << SDL_CONTROLLER_BUTTON_Y, 0},
        {SDL_CONTROLLER_BUTTON_PADDLE4, 0, 0, 1u << 19, 0},
        {-1, SDL_CONTROLLER_AXIS_LEFTX, 8000, 0, 0},
        {-1, SDL_CONTROLLER_AXIS_LEFTX, 7999, 0, 1},
        {-1, SDL_CONTROLLER_AXIS_RIGHTY, -7999, 0, 1},
        {-1, SDL_CONTROLLER_AXIS_RIGHTY, -8000, 0, 0},
        {-1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 0, 0},
    };
    // All inputs are released before each case, since virtual inputs keep their last value and
    // would carry over into the next one.
    for (const auto& c : cases) {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(js, b, 0);
        // A released trigger is the bottom of its input range.
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
            SDL_JoystickSetVirtualAxis(js, a, a >= SDL_CONTROLLER_AXIS_TRIGGERLEFT ? -32768 : 0);
        if (c.button >= 0) SDL_JoystickSetVirtualButton(js, c.button, 1);
        // Set after the loop above so that it overrides the neutral value. Button cases write 0 to
        // axis 0, which leaves it centred.
        SDL_JoystickSetVirtualAxis(js, c.axis, static_cast<Sint16>(c.value));
        // Virtual inputs reach the controller state only with an SDL update; without it the checks
        // would read the state of the case before.
        SDL_GameControllerUpdate();
        EXPECT_EQ(launcher_input_gamepad_button_mask(id), c.mask)
            << c.button << " " << c.axis << "=" << c.value;
        EXPECT_EQ(launcher_input_gamepad_at_rest(id), c.at_rest)
            << c.button << " " << c.axis << "=" << c.value;
    }

    // An id that no open controller has.
    EXPECT_EQ(launcher_input_gamepad_button_mask(id + 100), 0u);
    // An unknown id reads as no buttons and at rest, so code waiting for a release is not held up
    // by a controller that has gone.
    EXPECT_EQ(launcher_input_gamepad_at_rest(id + 100), 1);

    launcher_input_shutdown();
    EXPECT_EQ(open_gamepad_count(), 0);
    // The device is still plugged in, but after the shutdown its id is treated like any unknown
    // one.
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);
}

}  // namespace
