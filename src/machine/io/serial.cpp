// The serial port with nothing attached: a transfer started with the
// internal clock completes after its length and receives all ones; one with
// the external clock never completes. Multi-player, UART and general-purpose
// modes are not modelled.

#include "machine/io/gba_io.h"

namespace gba {

using namespace io_reg;

void GbaIo::sio_control_written(std::uint16_t old_control, std::uint16_t value) {
    if ((old_control & 0x80) || (value & 0x81) != 0x81 || sio_busy) return;
    sio_busy = true;
    sio_countdown = kSioCycles[((value >> 1) & 1) + 2 * ((value >> 12) & 1)];
}

void GbaIo::tick_busy_sio(std::uint32_t cycles) {
    if (cycles < sio_countdown) {
        sio_countdown -= cycles;
        return;
    }
    sio_busy = false;
    sio_countdown = 0;
    store32(kSiodata32, 0xFFFFFFFF);
    const std::uint16_t cnt = static_cast<std::uint16_t>(load16(kSiocnt) & ~0x80u);
    store16(kSiocnt, cnt);
    if (cnt & 0x4000) request_irq(irq::kSerial);
}

}  // namespace gba
