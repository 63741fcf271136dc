#pragma once
// The generic keyboard store's rows behind the buttons of the consoles that
// use it: the store holds a, b, x, y, l, r, start, select, up, down, left,
// right, l2, r2, l3, r3; the pages list Up, Down, Left, Right first.

namespace halvex::launcher::facade {

// "gba": Up, Down, Left, Right, A, B, L, R, Start, Select.
inline constexpr int kGbaButtons = 10;
inline constexpr int kGbaKbIndex[kGbaButtons] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
// Every other generic id: Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select.
inline constexpr int kGenericButtons = 12;
inline constexpr int kKbIndexSnes[kGenericButtons] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};

}  // namespace halvex::launcher::facade
