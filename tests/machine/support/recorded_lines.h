#pragma once
// The picture processor's inputs of a real program, line by line: the
// machine runs a cartridge on the interpreter and, at every visible line's
// HBlank, the recorder keeps what render_scanline is handed there (DISPCNT,
// the display registers, which affine reference registers the game rewrote)
// and a copy of video RAM, of object memory and of palette RAM whenever that
// memory differs from its copy before (each kept apart, so that a game that
// rewrites object memory every frame shares one copy of video RAM, as the
// machine draws from one), with the bus's notes of the writes that the
// line's rendering takes in. Replaying the lines into a fresh GbaPpu
// renders the program's frames again, mid-frame register and memory changes
// included, without the processor.
//
// Header-only so the tests and the benchmarks share it.

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/ppu/gba_ppu.h"
#include "machine/support/machine_runner.h"

namespace machine_test {

struct RecordedLine {
    u16 dispcnt = 0;
    u8 rewrites = 0;                 // bit 2k: BG(2+k)X rewritten, bit 2k+1: BG(2+k)Y
    u32 vram = 0, oam = 0, pal = 0;  // indices into RecordedLines::vrams, oams, pals
    gba::VideoWrites writes;         // the bus's notes of memory writes since the line before
    // The display registers, I/O bytes 0x00-0x5F: all the renderers read of
    // the I/O block (kept small, so that replaying does not stream the whole
    // block of every line through the caches as the machine never would).
    std::array<u8, gba::kRendererRegBytes> io{};
};

struct RecordedLines {
    std::vector<std::vector<u8>> vrams, oams, pals;
    std::vector<RecordedLine> lines;  // 160 per frame
    std::vector<u32> frame_crcs;      // the machine's own latched frames
    std::string error;

    std::size_t frames() const { return lines.size() / gba::kScreenHeight; }

    // Renders frame f into ppu's working frame as the machine did, or with
    // every line drawn (no notes of writes given) when every_line is set.
    void replay_frame(gba::GbaPpu& ppu, std::size_t f, bool every_line = false) const {
        for (u32 y = 0; y < gba::kScreenHeight; ++y) {
            const RecordedLine& l = lines[f * gba::kScreenHeight + y];
            for (u32 k = 0; k < 4; ++k)
                if ((l.rewrites >> k) & 1) ppu.note_affine_reference_write(2 + k / 2, (k & 1) != 0);
            const u8* vram = vrams[l.vram].data();
            const u8* oam = oams[l.oam].data();
            const u8* pal = pals[l.pal].data();
            if (every_line) {
                ppu.render_scanline(y, l.dispcnt, l.io.data(), vram, oam, pal);
            } else {
                gba::VideoWrites writes = l.writes;
                ppu.render_scanline(y, l.dispcnt, l.io.data(), vram, oam, pal, writes);
            }
        }
    }
};

// The index of a copy of `size` bytes at `p` in `copies`: the last copy when
// the bytes are the same, else a new one.
inline u32 keep_copy(std::vector<std::vector<u8>>& copies, const u8* p, std::size_t size) {
    if (copies.empty() || std::memcmp(copies.back().data(), p, size) != 0) copies.emplace_back(p, p + size);
    return static_cast<u32>(copies.size() - 1);
}

// Keys held during frame f of a recording (bits of KEYINPUT, 0 = pressed).
using KeySchedule = u16 (*)(u64 frame);

// Runs `rom` with `bios` for first + count frames, pressing keys(frame) from
// each frame on, and records the lines of the last `count` frames.
inline RecordedLines record_lines(const std::string& rom, const std::string& bios, u64 first, u64 count,
                                  KeySchedule keys) {
    RecordedLines rec;
    if (rom.empty() || bios.empty()) {
        rec.error = "cartridge or BIOS image not found";
        return rec;
    }
    auto m = std::make_unique<MachineRunner>();
    if (!m->load_bios_file(bios, &rec.error) || !m->load_rom_file(rom, &rec.error)) return rec;
    m->start_after_bios();

    struct Recorder {
        RecordedLines* rec;
        bool on = false;
    } recorder{&rec};
    gba::DeviceEventHooks hooks;
    hooks.context = &recorder;
    hooks.render_line = [](void* context, gba::GbaBus& bus, gba::GbaPpu& ppu) {
        auto& r = *static_cast<Recorder*>(context);
        if (r.on) {
            RecordedLines& out = *r.rec;
            RecordedLine l;
            l.dispcnt = bus.io.read16(0);
            for (u32 k = 0; k < 2; ++k) {
                if (ppu.affine_ref[k].x_rewritten) l.rewrites |= static_cast<u8>(1u << (2 * k));
                if (ppu.affine_ref[k].y_rewritten) l.rewrites |= static_cast<u8>(2u << (2 * k));
            }
            std::memcpy(l.io.data(), bus.io.regs, l.io.size());
            l.vram = keep_copy(out.vrams, bus.vram, sizeof bus.vram);
            l.oam = keep_copy(out.oams, bus.oam, sizeof bus.oam);
            l.pal = keep_copy(out.pals, bus.pal, sizeof bus.pal);
            l.writes = bus.video_writes;
            out.lines.push_back(l);
        }
        gba::render_visible_line(bus, ppu);
    };
    m->set_device_hooks(hooks);

    for (u64 f = 0; f < first + count; ++f) {
        m->bus().io.set_keyinput(keys(f));
        recorder.on = f >= first;
        const RunStats st = m->run_frames(1, false);
        if (st.reason != StopReason::FrameLimit) {
            rec.error = std::string("the program stopped: ") + stop_reason_text(st.reason);
            return rec;
        }
        if (recorder.on) rec.frame_crcs.push_back(m->latched_frame_crc());
    }
    return rec;
}

// The public homebrew game of the test ROM folder, with the public
// replacement BIOS. A for four frames of every 90 and START for four of every
// 180 lead it from its title screens into its first level (by frame 110);
// from frame 120 on the player walks right for 300 frames and left for 60 of
// every 400 and jumps for 12 frames of every 50, so the camera scrolls and
// the sprites move and animate.
inline std::string homebrew_game_path() {
    return testrom_path("homebrew/the-hat-chooses-the-wizard/the-hat-chooses-the-wizard.gba");
}
inline u16 homebrew_keys(u64 f) {
    constexpr u16 kA = 0x001, kStart = 0x008, kRight = 0x010, kLeft = 0x020;
    u16 pressed = 0;
    if (f < 120) {
        if (f % 90 >= 40 && f % 90 < 44) pressed |= kA;
        if (f % 180 >= 130 && f % 180 < 134) pressed |= kStart;
    } else {
        const u64 walk = (f - 120) % 400;
        if (walk < 300)
            pressed |= kRight;
        else if (walk < 360)
            pressed |= kLeft;
        if (f % 50 < 12) pressed |= kA;
    }
    return static_cast<u16>(0x3FF & ~pressed);
}

}  // namespace machine_test
