#pragma once
// The I/O block's plain state: the 1 KiB register file and the internal state
// of the interrupt, keypad, DMA, timer and serial logic. Read alike by the
// register accessors, the device engines, the snapshot and the tests.

#include <cstdint>

namespace armv4t {
class Bus;
}  // namespace armv4t

namespace gba {

class GbaPpu;
class GbaAudio;

// Register offsets from 0x04000000.
namespace io_reg {
inline constexpr std::uint32_t kDispcnt = 0x000;
inline constexpr std::uint32_t kDispstat = 0x004;
inline constexpr std::uint32_t kVcount = 0x006;
inline constexpr std::uint32_t kBg2RefFirst = 0x028;  // BG2X, BG2Y: 0x028-0x02F
inline constexpr std::uint32_t kBg3RefFirst = 0x038;  // BG3X, BG3Y: 0x038-0x03F
inline constexpr std::uint32_t kSoundFirst = 0x060;
inline constexpr std::uint32_t kSoundLast = 0x0AF;
inline constexpr std::uint32_t kSoundcntL = 0x080;
inline constexpr std::uint32_t kSoundcntH = 0x082;
inline constexpr std::uint32_t kSoundbias = 0x088;
inline constexpr std::uint32_t kDma0Sad = 0x0B0;  // channel n at + 12n
inline constexpr std::uint32_t kDmaStride = 12;
inline constexpr std::uint32_t kTimer0 = 0x100;  // timer n at + 4n
inline constexpr std::uint32_t kSiodata32 = 0x120;
inline constexpr std::uint32_t kSiocnt = 0x128;
inline constexpr std::uint32_t kKeyinput = 0x130;
inline constexpr std::uint32_t kKeycnt = 0x132;
inline constexpr std::uint32_t kIe = 0x200;
inline constexpr std::uint32_t kIf = 0x202;
inline constexpr std::uint32_t kWaitcnt = 0x204;
inline constexpr std::uint32_t kIme = 0x208;
inline constexpr std::uint32_t kPostflg = 0x300;
inline constexpr std::uint32_t kHaltcnt = 0x301;
// A byte write here is captured and otherwise ignored (no warning).
inline constexpr std::uint32_t kIgnoredByte = 0x410;
inline constexpr std::uint32_t kSize = 0x400;
}  // namespace io_reg

// Interrupt flag bits.
namespace irq {
inline constexpr std::uint16_t kVblank = 1u << 0;
inline constexpr std::uint16_t kHblank = 1u << 1;
inline constexpr std::uint16_t kVcount = 1u << 2;
inline constexpr std::uint16_t kTimer0 = 1u << 3;  // timer n: << n
inline constexpr std::uint16_t kSerial = 1u << 7;
inline constexpr std::uint16_t kDma0 = 1u << 8;  // channel n: << n
inline constexpr std::uint16_t kKeypad = 1u << 12;
}  // namespace irq

struct GbaIoState {
    GbaPpu* ppu = nullptr;           // status reads; set by the session driver
    armv4t::Bus* dma_bus = nullptr;  // DMA bus master; set by the session driver
    GbaAudio* audio = nullptr;       // sound registers; set by the bus's constructor
    std::uint8_t regs[io_reg::kSize] = {};
    bool halted = false;
    std::uint16_t keys_real = 0x3FF;   // active low
    std::uint16_t keys_synth = 0x3FF;  // active low
    std::uint64_t io_unhandled = 0;
    // Every transfer of a channel: runs and units moved.
    std::uint64_t dma_runs[4] = {};
    std::uint64_t dma_words[4] = {};
    std::uint16_t timer_reload[4] = {};
    std::uint16_t timer_counter[4] = {};
    std::uint16_t timer_control[4] = {};
    std::uint32_t timer_prescale_acc[4] = {};
    std::uint32_t dma_next_source[4] = {};
    std::uint32_t dma_next_dest[4] = {};
    bool sio_busy = false;
    std::uint32_t sio_countdown = 0;
    std::uint32_t dma_cycle_debt = 0;
    // Only the Direct Sound FIFO refills of a channel (four words each): what
    // a look at the sound path wants apart from the channel's other work.
    // After the fields translated code reads at fixed offsets.
    std::uint64_t dma_fifo_refills[4] = {};
    std::uint64_t dma_fifo_words[4] = {};
    // Derived from the timers, not saved: cycles until the next overflow of
    // a running timer that counts cycles (0xFFFFFFFF when none), kept as
    // the timers tick and their controls are written.
    std::uint32_t timer_event = 0xFFFFFFFFu;
    // Also derived: bit n set while timer n runs and counts cycles.
    std::uint8_t timer_counting = 0;
    // Set only around a guest read by the code that drives the machine, 0
    // otherwise, never saved: the cycles the processor runs ahead of the
    // devices, with no device event among them. The timer counters read as
    // they stand that many cycles on; every other register stands still
    // until the next event.
    std::uint32_t read_ahead = 0;
};

}  // namespace gba
