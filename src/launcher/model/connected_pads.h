#pragma once
// One connected game controller as the launcher's frame loop lists them each
// frame. Gamepad polling fills an array of these; the bindings facade reads
// it to give gamepad players a controller and to name their pads. C layout.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LauncherGamepad {
    int32_t instance_id;  // SDL joystick instance id
    char name[64];        // SDL's name, "Gamepad" when it gives none
    char guid[40];        // SDL's GUID text (32 lower-case hex digits)
    int32_t gyro_valid;   // 1 when a gyro reading was taken in this poll
    float gyro_rate;      // angular rate about Z, radians per second; 0 unless gyro_valid
} LauncherGamepad;

#ifdef __cplusplus
}
#endif
