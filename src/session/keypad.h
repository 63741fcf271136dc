#pragma once
// The keypad as the session writes it: KEYINPUT from the current key source
// (the window, a replay or the demo script) and the keypad interrupt that
// KEYCNT asks for.

#include <cstdint>

#include "machine/io/keypad_input.h"

namespace halvex {

// Active-low KEYINPUT bits: bit clear = pressed. A, B, Select, Start, Right,
// Left, Up, Down, R, L.
inline constexpr std::uint16_t kKeysReleased = 0x03FF;

// The keys' bit positions in KEYINPUT and KEYCNT.
inline constexpr std::uint16_t kKeyA = 1u << 0;
inline constexpr std::uint16_t kKeyB = 1u << 1;
inline constexpr std::uint16_t kKeySelect = 1u << 2;
inline constexpr std::uint16_t kKeyStart = 1u << 3;
inline constexpr std::uint16_t kKeyRight = 1u << 4;
inline constexpr std::uint16_t kKeyLeft = 1u << 5;
inline constexpr std::uint16_t kKeyUp = 1u << 6;
inline constexpr std::uint16_t kKeyDown = 1u << 7;
inline constexpr std::uint16_t kKeyR = 1u << 8;
inline constexpr std::uint16_t kKeyL = 1u << 9;

// KEYCNT's interrupt condition and the write of the keys (the machine's I/O
// block).
using gba::apply_keypad_state;
using gba::keypad_irq_condition;

}  // namespace halvex
