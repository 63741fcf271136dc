/*
 * Keeps a table of open SDL controllers in step with the devices SDL lists. Each poll walks the
 * device list, fills one record per controller, finds or opens its slot by instance id, and
 * afterwards closes the slots whose controller was not listed. The button and rest queries read
 * the controllers live through the same table, so they know only those a poll has opened. SDL's
 * state is as fresh as its last event or controller update, which is not requested here.
 */
#include "launcher/gamepad/gamepad_poll.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

struct OpenSlot {
    int32_t instance_id = 0;
    SDL_GameController* controller = nullptr;  // null: the slot is free
    bool gyro_on = false;
};

OpenSlot s_open[LAUNCHER_MAX_OPEN_GAMEPADS];

constexpr SDL_GameControllerAxis kAxes[] = {
    SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

// snprintf cuts a long text to fit and terminates it; a null source gives an empty string.
void copy_text(char* dst, std::size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src != nullptr ? src : "");
}

OpenSlot* find_open(int32_t instance_id) {
    for (OpenSlot& s : s_open) {
        // The null test matters because a free slot holds instance id 0, which SDL can also give
        // to a real controller.
        if (s.controller != nullptr && s.instance_id == instance_id) return &s;
    }
    return nullptr;
}

OpenSlot* first_free() {
    for (OpenSlot& s : s_open) {
        if (s.controller == nullptr) return &s;
    }
    return nullptr;
}

// Acts only on slots whose gyro was switched on here, so it costs nothing to call on each poll.
void gyro_off(OpenSlot& s) {
    if (!s.gyro_on) return;
    SDL_GameControllerSetSensorEnabled(s.controller, SDL_SENSOR_GYRO, SDL_FALSE);
    s.gyro_on = false;
}

void close_slot(OpenSlot& s) {
    // The sensor call needs the open handle, so it comes before the close. Resetting the slot then
    // marks it free.
    gyro_off(s);
    SDL_GameControllerClose(s.controller);
    s = OpenSlot{};
}

void log_opened(const LauncherGamepad& pad, int device_index) {
    char* mapping = SDL_GameControllerMappingForDeviceIndex(device_index);
    std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                 static_cast<unsigned>(pad.instance_id), pad.name[0] != '\0' ? pad.name : "Gamepad",
                 pad.guid[0] != '\0' ? pad.guid : "unknown", mapping != nullptr ? mapping : "");
    // SDL allocates the mapping text and the caller must free it; SDL_free accepts null.
    SDL_free(mapping);
}

// The slot of the listed controller, opening it into a free slot when it is
// new; null when every slot is taken or the open failed.
OpenSlot* slot_for(LauncherGamepad& pad, int device_index) {
    if (OpenSlot* found = find_open(pad.instance_id)) return found;
    OpenSlot* slot = first_free();
    if (slot == nullptr) return nullptr;
    slot->instance_id = pad.instance_id;
    // On failure the id written above is harmless, since a slot counts as used only by its
    // controller. The next poll tries again.
    slot->controller = SDL_GameControllerOpen(device_index);
    if (slot->controller == nullptr) return nullptr;  // listed anyway; the slot stays free
    log_opened(pad, device_index);
    return slot;
}

void read_gyro(OpenSlot& s, LauncherGamepad& pad) {
    // gyro_on is set only when SDL accepts the request, so the sensor is enabled once and a failed
    // attempt is repeated on the next poll.
    if (!s.gyro_on && SDL_GameControllerHasSensor(s.controller, SDL_SENSOR_GYRO) &&
        SDL_GameControllerSetSensorEnabled(s.controller, SDL_SENSOR_GYRO, SDL_TRUE) == 0)
        s.gyro_on = true;
    if (!s.gyro_on) return;
    float data[3] = {};
    // If the read fails, the record keeps the zeros it was given at the start of the poll.
    if (SDL_GameControllerGetSensorData(s.controller, SDL_SENSOR_GYRO, data, 3) == 0) {
        pad.gyro_valid = 1;
        pad.gyro_rate = data[2];
    }
}

}  // namespace

namespace halvex::launcher {

int open_gamepad_count() {
    return static_cast<int>(std::count_if(std::begin(s_open), std::end(s_open),
                                          [](const OpenSlot& s) { return s.controller != nullptr; }));
}

}  // namespace halvex::launcher

extern "C" {

int launcher_input_poll(LauncherGamepad* out, int max, int gyro) {
    if (out == nullptr || max < 1) return 0;
    // Callers may pass a larger max, but only the first eight records are then cleared and filled.
    max = std::min(max, static_cast<int>(LAUNCHER_MAX_OPEN_GAMEPADS));
    std::memset(out, 0, sizeof *out * static_cast<std::size_t>(max));

    int filled = 0;
    // The index counts all joysticks and filled only controllers, so the two drift apart once a
    // plain joystick is skipped.
    for (int index = 0; index < SDL_NumJoysticks() && filled < max; ++index) {
        if (!SDL_IsGameController(index)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        // SDL returns a negative id when the device index is no longer valid.
        if (id < 0) continue;
        LauncherGamepad& pad = out[filled];
        pad.instance_id = id;
        const char* name = SDL_GameControllerNameForIndex(index);
        copy_text(pad.name, sizeof pad.name, name != nullptr && name[0] != '\0' ? name : "Gamepad");
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), pad.guid, sizeof pad.guid);

        OpenSlot* slot = slot_for(pad, index);
        if (slot != nullptr) {
            if (gyro != 0)
                read_gyro(*slot, pad);
            else
                gyro_off(*slot);
        }
        // Counted even without a slot, so a controller that could not be opened is still reported
        // with its name and GUID.
        ++filled;
    }

    // Runs after the listing, so a departed controller holds its slot until here. With eight slots
    // taken, a newcomer can be listed unopened and get its slot on the next poll. A small max also
    // closes controllers: with max 1, only the first listed one stays open.
    for (OpenSlot& s : s_open) {
        if (s.controller == nullptr) continue;
        const bool listed = std::any_of(
            out, out + filled, [&](const LauncherGamepad& p) { return p.instance_id == s.instance_id; });
        if (!listed) close_slot(s);
    }
    return filled;
}

uint32_t launcher_input_gamepad_button_mask(int instance_id) {
    const OpenSlot* s = find_open(instance_id);
    if (s == nullptr) return 0;
    uint32_t mask = 0;
    // The 21 buttons fit the 32-bit mask; buttons 0 and 3 together give 9.
    for (int b = 0; b < LAUNCHER_GAMEPAD_BUTTONS; ++b) {
        if (SDL_GameControllerGetButton(s->controller, static_cast<SDL_GameControllerButton>(b)) != 0)
            mask |= 1u << b;
    }
    return mask;
}

int launcher_input_gamepad_at_rest(int instance_id) {
    const OpenSlot* s = find_open(instance_id);
    if (s == nullptr) return 1;
    if (launcher_input_gamepad_button_mask(instance_id) != 0) return 0;
    for (SDL_GameControllerAxis axis : kAxes) {
        const int v = SDL_GameControllerGetAxis(s->controller, axis);
        // Both limits are inclusive: 7999 is still at rest, 8000 is not. One axis outside them is
        // enough to answer 0.
        if (v < -halvex::launcher::kGamepadRestLimit || v > halvex::launcher::kGamepadRestLimit) return 0;
    }
    return 1;
}

// Has to run while SDL is still up, because closing a slot calls into it. A later poll can open
// controllers again.
void launcher_input_shutdown(void) {
    for (OpenSlot& s : s_open) {
        if (s.controller != nullptr) close_slot(s);
    }
}

}  // extern "C"
