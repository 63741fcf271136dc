#pragma once
// The I/O block: the register file at 0x04000000-0x040003FF with the side
// effects of its registers, interrupt request and acknowledge, HALT, the
// keypad, the four DMA channels, the four timers and the serial port, the
// unhandled-access report and the "IO_0" snapshot payload.

#include <cstdint>
#include <cstring>

#include "machine/io/io_state.h"

namespace halvex::debug {
class SnapshotWriter;
class SnapshotReader;
}  // namespace halvex::debug

namespace gba {

class GbaIo : public GbaIoState {
public:
    static constexpr std::uint32_t kPrescale[4] = {1, 64, 256, 1024};
    static constexpr std::uint32_t kPrescaleShift[4] = {0, 6, 8, 10};
    // 8 bits slow, 8 bits fast, 32 bits slow, 32 bits fast.
    static constexpr std::uint32_t kSioCycles[4] = {512, 64, 2048, 256};
    static constexpr std::size_t kSnapshotBytes = 1169;

    GbaIo();

    // Register accesses by offset from 0x04000000 (io_registers.cpp).
    std::uint8_t read8(std::uint32_t offset);
    std::uint16_t read16(std::uint32_t offset);
    std::uint32_t read32(std::uint32_t offset);
    void write8(std::uint32_t offset, std::uint8_t value);
    void write16(std::uint32_t offset, std::uint16_t value);
    void write32(std::uint32_t offset, std::uint32_t value);

    // Interrupts and keypad.
    void request_irq(std::uint16_t mask) {
        store16(io_reg::kIf, static_cast<std::uint16_t>(if_reg() | mask));
    }
    bool irq_pending() const { return (ie() & if_reg()) != 0 && ime(); }
    std::uint16_t ie() const { return load16(io_reg::kIe); }
    std::uint16_t if_reg() const { return load16(io_reg::kIf); }
    bool ime() const { return (regs[io_reg::kIme] & 1) != 0; }
    std::uint16_t dispstat() const { return load16(io_reg::kDispstat); }
    void set_keyinput(std::uint16_t keys);
    // For how many cycles from now (read_ahead cycles on from the devices'
    // time) a read of `width` bytes at `offset` keeps its value while no
    // device event comes: up to the next count of a timer counter it
    // covers, else 0xFFFFFFFF (every other register stands still between
    // events).
    std::uint32_t steady_cycles(std::uint32_t offset, std::uint32_t width) const;
    void set_synthesized_keyinput(std::uint16_t keys);

    // DMA (dma.cpp).
    std::uint32_t dma_transfer_cost(std::uint32_t src, std::uint32_t dst, bool word,
                                    std::uint32_t count) const;
    void run_immediate_dma(int ch);
    void run_timed_dma(int timing);
    void run_sound_fifo_dma(int ch);

    // Timers (timers.cpp) and serial port (serial.cpp).
    void tick_timers(std::uint32_t cycles);
    // Kept as the timers change (ticks, control writes, a loaded snapshot):
    // the device horizon asks for it at every step.
    std::uint32_t cycles_until_next_timer_event() const { return timer_event; }
    void tick_sio(std::uint32_t cycles) {
        if (sio_busy) tick_busy_sio(cycles);
    }
    std::uint32_t cycles_until_next_sio_event() const {
        if (!sio_busy) return 0xFFFFFFFFu;
        return sio_countdown ? sio_countdown : 1;
    }

    // Diagnostics (io_diagnostics.cpp).
    void warn_unhandled(std::uint32_t offset, std::uint32_t value, bool write, std::uint8_t width);
    std::uint64_t cosim_hash() const;
    int cosim_dump(char* buf, int size) const;

    // "IO_0" payload (io_snapshot.cpp). Loading refuses a short payload:
    // the reader's ok flag is cleared, false returned and nothing changed.
    // validate_snapshot reads a payload the same way and only reports whether
    // deserialize would accept it, so a state can be checked whole before any
    // component changes.
    void serialize(halvex::debug::SnapshotWriter& w) const;
    bool validate_snapshot(halvex::debug::SnapshotReader& r) const;
    bool deserialize(halvex::debug::SnapshotReader& r);

    std::uint16_t load16(std::uint32_t offset) const {
        return static_cast<std::uint16_t>(regs[offset] | regs[offset + 1] << 8);
    }
    std::uint32_t load32(std::uint32_t offset) const {
        std::uint32_t v;
        std::memcpy(&v, &regs[offset], 4);
        return v;
    }
    void store16(std::uint32_t offset, std::uint16_t v) {
        regs[offset] = static_cast<std::uint8_t>(v);
        regs[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void store32(std::uint32_t offset, std::uint32_t v) { std::memcpy(&regs[offset], &v, 4); }

private:
    // Register writes after the range test and the capture.
    void dispatch_write8(std::uint32_t offset, std::uint8_t value);
    void dispatch_write16(std::uint32_t offset, std::uint16_t value);
    // The display status as read: stored bits 3-15 with the live bits 0-2.
    std::uint16_t live_dispstat() const;
    std::uint16_t live_vcount() const;
    // Timer n's count as a read sees it, read_ahead cycles on.
    std::uint16_t timer_count_read(int n) const;
    void note_affine_write(std::uint32_t offset);
    // Enable rules run after a control halfword is stored.
    void dma_control_written(int ch, std::uint16_t old_control, std::uint16_t value);
    void timer_control_written(int n, std::uint16_t old_control, std::uint16_t value);
    void sio_control_written(std::uint16_t old_control, std::uint16_t value);
    void timer_overflow_fifo_step(int t);
    void tick_busy_sio(std::uint32_t cycles);
    // The overflows ahead, from the timers' state: sets timer_event.
    void find_timer_event();
};

}  // namespace gba
