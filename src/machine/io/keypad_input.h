#pragma once
// The keypad as a key source writes it: KEYINPUT, and the keypad interrupt
// that KEYCNT asks for. Used by the session (the window, a replay, the demo
// script) and by the offline translator's run of a cartridge with a key
// script.

#include <cstdint>

namespace gba {

class GbaIo;

// KEYCNT's interrupt condition for the keys: bit 14 enables it and bits 0-9
// select keys; with bit 15 every selected key must be pressed, without it
// any one of them. `keys` is active-low, as KEYINPUT.
bool keypad_irq_condition(std::uint16_t keycnt, std::uint16_t keys);

// Writes KEYINPUT, then requests the keypad interrupt (IF bit 12) when
// KEYCNT's condition holds. The request repeats at every write while it
// holds, as the hardware keeps raising it while the keys stay down.
void apply_keypad_state(GbaIo& io, std::uint16_t keys);

}  // namespace gba
