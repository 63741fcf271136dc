#pragma once
// The whole machine on the interpreter, for the machine's own tests and
// benchmarks (which run without the runtime core): gba::GbaMachine built from
// the BIOS and the cartridge, the interpreter stepping one instruction at a
// time, and the machine's device-event stepping advancing the devices by the
// cycles spent (each visible line rendered at its HBlank, the frame latched
// at VBlank, timed DMA, the display interrupts); HALT, and interrupt and
// exception entry through the interpreter. SWIs run the BIOS image on the
// interpreter.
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
#include "common/crc32.h"
#include "machine/io/cpu_clock.h"
#include "machine/system/gba_machine.h"
#include "machine/system/post_boot.h"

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
    MachineRunner() : sync_(*this), cache_(armv4t::DecodeCache::create()) {
        // The I/O diagnostics read this runner's clock and program counter.
        gba::set_cpu_clock_hooks({this, [](void* c) { return static_cast<MachineRunner*>(c)->cycles_; },
                                  [](void* c) { return static_cast<MachineRunner*>(c)->cpu_.r[15]; }});
        start_after_bios();
    }
    ~MachineRunner() { gba::set_cpu_clock_hooks({}); }
    MachineRunner(const MachineRunner&) = delete;
    MachineRunner& operator=(const MachineRunner&) = delete;

    gba::GbaMachine& machine() { return machine_; }
    gba::GbaBus& bus() { return machine_.bus(); }
    gba::GbaPpu& ppu() { return machine_.ppu(); }
    armv4t::CPUState& cpu() { return cpu_; }
    u64 cycles() const { return cycles_; }
    // What the device stepping adds to the display events (a recorder of the
    // rendered lines, a frame counter); none by default.
    void set_device_hooks(const gba::DeviceEventHooks& hooks) { hooks_ = hooks; }

    bool load_bios_file(const std::string& path, std::string* err) {
        return machine_.load_bios_file(path, "", err);
    }
    // A BIOS image given as bytes (16 KiB).
    bool use_bios_image(const std::vector<u8>& image) { return machine_.load_bios(image, nullptr); }
    bool load_rom_file(const std::string& path, std::string* err) {
        return machine_.load_rom_file(path, err);
    }
    bool load_rom(std::vector<u8> image) { return machine_.load_rom(std::move(image), nullptr); }

    // What the BIOS leaves behind for a cartridge (gba/system/post_boot.h).
    void start_after_bios() {
        reset_cpu();
        gba::apply_post_boot_registers(cpu_, gba::kCartridgeEntry);
        gba::apply_post_boot_memory(bus());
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
        const u64 target = ppu().frame_count + frames;
        RunStats st;
        gba::GbaIo& io = bus().io;
        while (ppu().frame_count < target) {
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
        horizon_ = machine_.cycles_until_next_event();
        irq_line_ = bus().io.irq_pending();
    }

    // CRC-32 of the latched 240 x 160 picture (no margins).
    u32 latched_frame_crc() const {
        return halvex::common::crc32(machine_.ppu().latched_frame.data(), gba::kNativeFrameBytes);
    }

private:
    void reset_cpu() {
        cpu_ = armv4t::CPUState{};
        cache_->clear();
        pending_ = 0;
        queued_ = false;
        after_io_write();
    }

    // Advances the devices by `cycles` through the machine's stepping, then
    // by the cycles of any DMA their events ran.
    void advance(u64 cycles) {
        gba::GbaIo& io = bus().io;
        while (cycles) {
            const u32 chunk = static_cast<u32>(std::min<u64>(cycles, 0xFFFFFFFFu));
            machine_.run_devices(chunk, hooks_);
            cycles_ += chunk;
            cycles -= chunk;
            cycles += std::exchange(io.dma_cycle_debt, 0);
        }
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
        gba::GbaIo& io = bus().io;
        // The interrupt line changes only at device events and I/O writes;
        // the processor's I bit at any instruction.
        if (irq_line_ && !cpu_.cpsr.i) [[unlikely]] {
            armv4t::Interpreter::enter_irq(cpu_, cpu_.r[15]);
            queued_ = false;
        }

        const u32 pc = cpu_.r[15];
        const bool thumb = cpu_.cpsr.t;
        const u32 width = thumb ? 2 : 4;
        gba::GbaBus& b = bus();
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

    gba::GbaMachine machine_;
    gba::DeviceEventHooks hooks_;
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
