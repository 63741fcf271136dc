#pragma once
// The launcher's view of the connected game controllers, asked for once per
// frame: it opens each controller it sees (at most eight at a time, in
// device order), logs it once, switches gyro sensors on or off on request,
// reads the gyro, and closes the controllers that have gone. Two live queries
// serve binding capture: the pressed-button mask and whether a controller is
// at rest. SDL's game-controller and sensor subsystems must be up
// (launcher_platform_open starts them). User-interface thread only.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LAUNCHER_MAX_OPEN_GAMEPADS = 8,
    LAUNCHER_GAMEPAD_BUTTONS = 21,  // SDL's game-controller buttons A .. Touchpad
};

typedef struct LauncherGamepad {
    int32_t instance_id;  // SDL joystick instance id
    char name[64];        // SDL's name, "Gamepad" when it gives none
    char guid[40];        // SDL's GUID text (32 lower-case hex digits)
    int32_t gyro_valid;   // 1 when a gyro reading was taken in this poll
    float gyro_rate;      // angular rate about Z, radians per second; 0 unless gyro_valid
} LauncherGamepad;

// Fills up to min(max, 8) records and returns how many; 0 for a null out or
// max < 1. A nonzero gyro asks for gyro readings (and keeps the sensors on);
// zero switches them off. Controllers not listed are closed.
int launcher_input_poll(LauncherGamepad* out, int max, int gyro);

// Bit n set when button n (0 .. 20, SDL's numbering) is pressed on that open
// controller; 0 when no open controller has that id.
uint32_t launcher_input_gamepad_button_mask(int instance_id);

// 1 when that open controller has no button pressed and its six axes all lie
// within -7,999 .. 7,999; also 1 when no open controller has that id.
int launcher_input_gamepad_at_rest(int instance_id);

// Closes every open controller (gyro off first).
void launcher_input_shutdown(void);

#ifdef __cplusplus
}  // extern "C"

namespace halvex::launcher {

// Largest axis deflection, either way, that still counts as at rest.
inline constexpr int kGamepadRestLimit = 7999;

// The number of controllers open now.
int open_gamepad_count();

}  // namespace halvex::launcher
#endif
