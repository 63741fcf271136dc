#pragma once
// The whole machine on the interpreter, for tests and benchmarks until the
// runtime core drives it: the interpreter steps one instruction at a time;
// the devices (picture timing, timers, serial port, sound) advance by the
// cycles spent, never past the nearest device event, with each visible line
// rendered at its HBlank, the frame latched at VBlank, timed DMA, the display
// interrupts, HALT, and interrupt and exception entry through the
// interpreter. SWIs run the BIOS image on the interpreter.
//
// Devices catch up before every I/O access of the processor, so register
// reads see the present time (the interpreter reaches the machine through
// SyncBus, a thin forwarder that does this). Instructions come through the
// processor's two-deep prefetch: the two words after the executing one were
// fetched before it ran, so code that overwrites them runs the old words.
//
// Header-only so the tests, the test-ROM tests and the benchmark share it.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "armv4t/arm_decoder.h"
#include "armv4t/cpu_state.h"
#include "armv4t/interpreter/decode_cache.h"
#include "armv4t/interpreter/interpreter.h"
#include "armv4t/thumb_decoder.h"
#include "machine/bios/gba_bios.h"
#include "machine/bus/gba_bus.h"
#include "common/crc32.h"
#include "machine/cart/rom_header.h"
#include "machine/io/runtime_seam.h"
#include "machine/ppu/gba_ppu.h"

namespace machine_test {

using gba::u16;
using gba::u32;
using gba::u64;
using gba::u8;

enum class StopReason {
    FrameLimit,      // the requested frames have run
    IdleLoop,        // a self-branch that no interrupt can leave
    NotImplemented,  // the interpreter met an operation it does not implement
};

inline const char* stop_reason_text(StopReason r) {
    switch (r) {
        case StopReason::FrameLimit:
            return "frame limit";
        case StopReason::IdleLoop:
            return "idle loop";
        case StopReason::NotImplemented:
            return "not implemented";
    }
    return "?";
}

struct RunStats {
    StopReason reason = StopReason::FrameLimit;
    u64 instructions = 0;
    u32 pc = 0;
};

// The path of a public test ROM or the replacement BIOS, or "" when absent.
inline std::string testrom_path(const std::string& relative) {
    const std::string path = std::string(HALVEX_TESTROMS_DIR) + "/" + relative;
    return std::filesystem::exists(path) ? path : std::string();
}
inline constexpr const char* kReplacementBios = "bios/cult-of-gba-bios.bin";

inline bool read_file(const std::string& path, std::vector<u8>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

class MachineRunner;

// The interpreter's view of the bus: I/O accesses first bring the devices up
// to the present; everything else goes straight to the machine's bus.
class SyncBus final : public armv4t::Bus {
public:
    explicit SyncBus(MachineRunner& m) : m_(m) {}
    u8 read8(u32 a) override;
    u16 read16(u32 a) override;
    u32 read32(u32 a) override;
    void write8(u32 a, u8 v) override;
    void write16(u32 a, u16 v) override;
    void write32(u32 a, u32 v) override;
    u32 access_cycles(u32 a, u8 w, bool s) const override { return gba::access_cycles_for(a, w, s); }

private:
    MachineRunner& m_;
};

class MachineRunner {
public:
    MachineRunner()
        : bus_(std::make_unique<gba::GbaBus>()), sync_(*this), cache_(armv4t::DecodeCache::create()) {
        bus_->io.ppu = &ppu_;
        bus_->io.dma_bus = bus_.get();
        bus_->gpio.attach(&bus_->rtc);
        bus_->gpio.attach(&bus_->gyro);
        bus_->gpio.attach(&bus_->solar);
        start_after_bios();
    }

    gba::GbaBus& bus() { return *bus_; }
    gba::GbaPpu& ppu() { return ppu_; }
    gba::GbaBios& bios() { return bios_; }
    armv4t::CPUState& cpu() { return cpu_; }
    u64 cycles() const { return cycles_; }

    bool load_bios_file(const std::string& path, std::string* err) {
        if (!bios_.load_from_file(path, "", err)) return false;
        bus_->bios = &bios_;
        return true;
    }

    // A BIOS image given as bytes (at most 16 KiB; the rest reads 0).
    void use_bios_image(const std::vector<u8>& image) {
        bios_.image.fill(0);
        std::copy_n(image.begin(), std::min(image.size(), bios_.image.size()), bios_.image.begin());
        bios_.loaded = true;
        bus_->bios = &bios_;
    }

    bool load_rom_file(const std::string& path, std::string* err) {
        std::vector<u8> image;
        if (!read_file(path, image)) {
            if (err) *err = "cannot read " + path;
            return false;
        }
        load_rom(std::move(image));
        return true;
    }

    // Attaches the image and configures the cartridge from it: mapper,
    // clock, gyro and the save memory its header asks for.
    void load_rom(std::vector<u8> image) {
        rom_ = std::move(image);
        gba::GbaBus& b = *bus_;
        b.rom = rom_.data();
        b.rom_size = rom_.size();
        b.matrix.configure(rom_.data(), rom_.size());
        b.rtc.configure(rom_.data(), rom_.size());
        b.gyro.configure(rom_.data(), rom_.size());
        b.solar.configure(b.solar_enable);
        switch (gba::parse_rom(rom_.data(), rom_.size()).save_type) {
            case gba::kSaveSram:
                b.save.configure_sram(gba::GbaSave::kSram32K);
                break;
            case gba::kSaveFlash64K:
                b.save.configure_flash(gba::GbaSave::kFlash64K);
                break;
            case gba::kSaveFlash128K:
                b.save.configure_flash(gba::GbaSave::kFlash128K);
                break;
            case gba::kSaveEeprom:
                b.save.configure_eeprom(gba::GbaSave::kEepromStorage);
                break;
            default:
                break;
        }
    }

    // What the BIOS leaves behind for a cartridge: System mode, the three
    // stacks, R15 at the cartridge entry, and the affine backgrounds' PA and
    // PD at 1.0 (its register reset), so the bitmap modes show the picture.
    void start_after_bios() {
        reset_cpu();
        for (u32 reg : {0x20u, 0x26u, 0x30u, 0x36u}) bus_->io.store16(reg, 0x0100);
        cpu_.cpsr.mode = armv4t::kModeSystem;
        cpu_.r[13] = 0x03007F00;
        cpu_.r13_bank[armv4t::bank_index(armv4t::kModeIrq)] = 0x03007FA0;
        cpu_.r13_bank[armv4t::bank_index(armv4t::kModeSupervisor)] = 0x03007FE0;
        cpu_.r[15] = 0x08000000;
    }

    // Power-on: Supervisor mode with interrupts masked, R15 at the reset vector.
    void start_at_reset() {
        reset_cpu();
        cpu_.cpsr.mode = armv4t::kModeSupervisor;
        cpu_.cpsr.i = 1;
        cpu_.cpsr.f = 1;
        cpu_.r[15] = 0;
    }

    // Runs until `frames` more frames have wrapped, or until an idle loop
    // that no interrupt can leave when stop_at_idle is set.
    RunStats run_frames(u64 frames, bool stop_at_idle) {
        const u64 target = ppu_.frame_count + frames;
        RunStats st;
        gba::GbaIo& io = bus_->io;
        while (ppu_.frame_count < target) {
            if (io.halted) [[unlikely]] {
                // HALT ends when an enabled interrupt is requested, whatever IME says.
                if ((io.ie() & io.if_reg()) == 0) {
                    pending_ = std::max(pending_, horizon_);  // asleep until the next event
                    sync();
                    continue;
                }
                io.halted = false;
            }
            if (!step(stop_at_idle, st)) break;
        }
        st.pc = cpu_.r[15];
        return st;
    }

    // Brings the devices up to the present (SyncBus calls this before every
    // I/O access).
    void sync() {
        if (pending_) advance(std::exchange(pending_, 0));
        after_io_write();
    }
    // An I/O write may start a timer or a transfer (the next event may be
    // nearer) or change the interrupt registers.
    void after_io_write() {
        horizon_ = horizon();
        irq_line_ = bus_->io.irq_pending();
    }

    // CRC-32 of the latched 240 x 160 picture (no margins).
    u32 latched_frame_crc() const { return halvex::common::crc32(ppu_.latched_frame.data(), gba::kNativeFrameBytes); }

private:
    void reset_cpu() {
        cpu_ = armv4t::CPUState{};
        cache_->clear();
        pending_ = 0;
        queued_ = false;
        after_io_write();
    }

    // The nearest device event the processor can see.
    u32 horizon() const {
        return std::min({ppu_.cycles_until_next_event(), bus_->io.cycles_until_next_timer_event(),
                         bus_->io.cycles_until_next_sio_event()});
    }

    // Advances the devices by `cycles`, in slices that end at device events,
    // then by the cycles of any DMA those events ran.
    void advance(u64 cycles) {
        gba::GbaIo& io = bus_->io;
        while (cycles) {
            const u32 slice = static_cast<u32>(std::min<u64>(cycles, horizon()));
            cycles -= slice;
            cycles_ += slice;
            g_runtime_cycles += slice;
            const u32 events = ppu_.tick(slice, static_cast<u16>(io.dispstat() >> 8));
            io.tick_timers(slice);
            io.tick_sio(slice);
            bus_->audio.tick(slice);
            if (events) on_display_events(events);
            cycles += std::exchange(io.dma_cycle_debt, 0);
        }
    }

    void on_display_events(u32 events) {
        gba::GbaIo& io = bus_->io;
        const u16 stat = io.dispstat();
        if (events & gba::kEventHBlank) {
            if (ppu_.line < gba::kScreenHeight) {
                ppu_.render_scanline(ppu_.line, io.load16(0), io.regs, bus_->vram, bus_->oam, bus_->pal);
                io.run_timed_dma(2);
            }
            if (stat & 0x10) io.request_irq(gba::irq::kHblank);
        }
        if (events & gba::kEventVBlank) {
            ppu_.mark_framebuffer_latched();
            io.run_timed_dma(1);
            if (stat & 0x08) io.request_irq(gba::irq::kVblank);
        }
        if ((events & gba::kEventVCountMatch) && (stat & 0x20)) io.request_irq(gba::irq::kVcount);
    }

    // The decoded record of `raw` at `pc`, through the cache.
    const armv4t::Instr& decode(u32 pc, u32 raw, bool thumb) {
        armv4t::Instr& slot = cache_->slots[(pc >> (thumb ? 1 : 2)) & (armv4t::DecodeCache::kSlots - 1)];
        if (slot.pc != pc || slot.raw != raw || slot.thumb != thumb) [[unlikely]]
            slot = thumb ? armv4t::ThumbDecoder::decode(static_cast<u16>(raw), pc)
                         : armv4t::ArmDecoder::decode(raw, pc);
        return slot;
    }

    u32 fetch(u32 addr, bool thumb) { return thumb ? sync_.read16(addr & ~1u) : sync_.read32(addr & ~3u); }

    // One instruction. False to stop.
    [[gnu::always_inline]] bool step(bool stop_at_idle, RunStats& st) {
        gba::GbaIo& io = bus_->io;
        // The interrupt line changes only at device events and I/O writes;
        // the processor's I bit at any instruction.
        if (irq_line_ && !cpu_.cpsr.i) [[unlikely]] {
            armv4t::Interpreter::enter_irq(cpu_, cpu_.r[15]);
            queued_ = false;
        }

        const u32 pc = cpu_.r[15];
        const bool thumb = cpu_.thumb;
        const u32 width = thumb ? 2 : 4;
        gba::GbaBus& b = *bus_;
        b.pc = pc;
        b.thumb = thumb;
        b.pc_in_bios = pc < gba::kBiosBytes;
        if (b.pc_in_bios) b.bios_latch = b.prefetch_word(pc, thumb);

        // The queue holds the words at pc and pc + width unless a branch,
        // an exception or a state change emptied it.
        if (!queued_ || queue_pc_ != pc || queue_thumb_ != thumb) {
            queue_[0] = fetch(pc, thumb);
            queue_[1] = fetch(pc + width, thumb);
        }
        const u32 raw = queue_[0];
        queue_[0] = queue_[1];
        queue_[1] = fetch(pc + 2 * width, thumb);
        queue_pc_ = pc + width;
        queue_thumb_ = thumb;
        queued_ = true;

        u32 c = 0;
        const armv4t::StepResult r = armv4t::Interpreter::step(cpu_, sync_, decode(pc, raw, thumb), &c);
        ++st.instructions;
        u64 spent = c + std::exchange(io.dma_cycle_debt, 0);
        const u32 next = pc + width;
        switch (r) {
            case armv4t::StepResult::Executed:
                break;
            case armv4t::StepResult::Branched:
                queued_ = false;
                if (cpu_.r[15] != pc) break;
                // A self-branch: nothing changes until an interrupt, so skip
                // to the next device event.
                if (stop_at_idle && (cpu_.cpsr.i || !io.ime() || io.ie() == 0)) {
                    st.reason = StopReason::IdleLoop;
                    pending_ += spent;
                    sync();
                    return false;
                }
                spent = std::max<u64>(spent, horizon_ > pending_ ? horizon_ - pending_ : 1);
                break;
            case armv4t::StepResult::Swi:
                armv4t::Interpreter::enter_swi(cpu_, next, thumb);
                queued_ = false;
                break;
            case armv4t::StepResult::Undefined:
                armv4t::Interpreter::enter_undefined(cpu_, next);
                queued_ = false;
                break;
            case armv4t::StepResult::NotImplemented:
                st.reason = StopReason::NotImplemented;
                return false;
        }
        pending_ += spent;
        if (pending_ >= horizon_) sync();
        return true;
    }

    std::unique_ptr<gba::GbaBus> bus_;
    gba::GbaPpu ppu_;
    gba::GbaBios bios_;
    std::vector<u8> rom_;
    armv4t::CPUState cpu_{};
    SyncBus sync_;
    std::unique_ptr<armv4t::DecodeCache> cache_;
    u64 pending_ = 0;        // cycles the processor has spent that the devices have not seen
    u64 horizon_ = 1;        // cycles from the devices' present to their next event
    bool irq_line_ = false;  // IE & IF & IME as of the last sync or I/O write
    // Prefetch: the words at queue_pc_ and queue_pc_ + width, already fetched.
    u32 queue_[2] = {};
    u32 queue_pc_ = 0;
    bool queue_thumb_ = false;
    bool queued_ = false;
    u64 cycles_ = 0;
};

inline bool is_io(u32 a) {
    return (a >> 24) == 0x04;
}

inline u8 SyncBus::read8(u32 a) {
    if (is_io(a)) m_.sync();
    return m_.bus().gba::GbaBus::read8(a);
}
inline u16 SyncBus::read16(u32 a) {
    if (is_io(a)) m_.sync();
    return m_.bus().gba::GbaBus::read16(a);
}
inline u32 SyncBus::read32(u32 a) {
    if (is_io(a)) m_.sync();
    return m_.bus().gba::GbaBus::read32(a);
}
inline void SyncBus::write8(u32 a, u8 v) {
    if (!is_io(a)) return m_.bus().gba::GbaBus::write8(a, v);
    m_.sync();
    m_.bus().gba::GbaBus::write8(a, v);
    m_.after_io_write();
}
inline void SyncBus::write16(u32 a, u16 v) {
    if (!is_io(a)) return m_.bus().gba::GbaBus::write16(a, v);
    m_.sync();
    m_.bus().gba::GbaBus::write16(a, v);
    m_.after_io_write();
}
inline void SyncBus::write32(u32 a, u32 v) {
    if (!is_io(a)) return m_.bus().gba::GbaBus::write32(a, v);
    m_.sync();
    m_.bus().gba::GbaBus::write32(a, v);
    m_.after_io_write();
}

}  // namespace machine_test
