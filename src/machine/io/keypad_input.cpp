/*
 * Tests each newly written key state against KEYCNT and raises the interrupt through the GbaIo
 * passed in, keeping no state between calls.
 */
#include "machine/io/keypad_input.h"

#include "machine/io/gba_io.h"

namespace gba {

namespace {

constexpr std::uint32_t kKeycnt = 0x132;
constexpr std::uint16_t kKeySelection = 0x03FF;
constexpr std::uint16_t kKeycntIrqEnable = 1u << 14;
constexpr std::uint16_t kKeycntAllKeys = 1u << 15;
constexpr std::uint16_t kIrqKeypad = 1u << 12;

}  // namespace

bool keypad_irq_condition(std::uint16_t keycnt, std::uint16_t keys) {
    const std::uint16_t selection = keycnt & kKeySelection;
    // An empty selection must stop here: the all-keys test below would hold for it with nothing
    // pressed.
    if ((keycnt & kKeycntIrqEnable) == 0 || selection == 0) return false;
    if ((keycnt & kKeycntAllKeys) != 0) return (keys & selection) == 0;
    // With selection 0x003 and keys 0x3FE, inverting leaves bit 0 set, so this holds; the all-keys
    // test would find 0x002 and fail.
    return (static_cast<std::uint16_t>(~keys) & selection) != 0;
}

void apply_keypad_state(GbaIo& io, std::uint16_t keys) {
    io.set_keyinput(keys);
    if (keypad_irq_condition(io.read16(kKeycnt), keys)) io.request_irq(kIrqKeypad);
}

}  // namespace gba
