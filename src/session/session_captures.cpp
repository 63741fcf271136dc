/*
 * Gathers what a session leaves behind from the machine's own records: I/O writes, mixed sound and
 * the last picture. The sound goes through three separate steps, collecting, measuring and
 * encoding, so a caller can report on the samples without writing a file. Pictures come either
 * from the latched frame or from a new render of the current memories.
 */
#include "session/session_captures.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/audio/gba_audio.h"
#include "machine/bus/gba_bus.h"
#include "machine/io/mmio_capture.h"
#include "machine/ppu/gba_ppu.h"
#include "platform/replacing_file.h"
#include "session/widescreen/sidecar.h"

namespace halvex {

namespace {

constexpr std::uint64_t kWavRecords = 262'144;
constexpr std::uint64_t kMmioBatch = 1024;
constexpr std::size_t kWavHeaderBytes = 44;

void put_le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
    // Lowest byte first, whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

bool write_mmio_csv(const std::string& path, std::uint64_t* oldest, std::uint64_t* total) {
    *oldest = gba::gba_mmio_cap_oldest();
    *total = gba::gba_mmio_cap_total();
    platform::ReplacingFile out;
    if (!out.open(path, true)) return false;
    std::FILE* f = out.file();
    std::fputs("idx,cycle,pc,addr,value,size\n", f);
    std::vector<gba::MmioCapEntry> batch(kMmioBatch);
    // The range is fixed before the file is opened and written in batches of at most 1024 entries.
    std::uint64_t start = *oldest;
    while (start < *total) {
        std::uint64_t actual = 0;
        const std::uint64_t n = gba::gba_mmio_cap_query(start, kMmioBatch, batch.data(), actual);
        // An empty answer ends the loop, since start would otherwise never advance.
        if (n == 0) break;
        for (std::uint64_t i = 0; i < n; ++i) {
            const gba::MmioCapEntry& e = batch[i];
            std::fprintf(f, "%" PRIu64 ",%" PRIu64 ",0x%08x,0x%08x,0x%x,%u\n", actual + i, e.cycle, e.pc,
                         e.address, e.value, e.size);
        }
        // Continues from the index the query reports, not the one asked for, so the idx column and
        // the next request follow the entries really returned.
        start = actual + n;
    }
    return out.commit();
}

WavCapture collect_audio_capture(const gba::GbaAudio& audio) {
    WavCapture c;
    c.rate = audio.output_rate();
    const std::uint64_t total = audio.samples_generated;
    // With 300,000 samples made, the first one wanted is 37,856; below 262,144 it is 0.
    const std::uint64_t first = total >= kWavRecords ? total - kWavRecords : 0;
    std::vector<gba::GbaAudio::CapSample> records(static_cast<std::size_t>(total - first));
    std::uint64_t actual = first;
    const std::uint64_t n =
        records.empty() ? 0 : audio.query_capture(first, total - first, records.data(), actual);
    c.first = actual;
    c.samples.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) c.samples.push_back(records[i].mix);
    return c;
}

std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out(kWavHeaderBytes + data_bytes);
    std::uint8_t* p = out.data();
    std::memcpy(p + 0, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36: 1000 samples give 2000
    // data bytes, 2036 here and a file of 2044.
    put_le32(p + 4, 36 + data_bytes);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    put_le32(p + 16, 16);
    put_le16(p + 20, 1);  // PCM
    put_le16(p + 22, 1);  // mono
    put_le32(p + 24, rate);
    put_le32(p + 28, rate * 2);
    put_le16(p + 32, 2);   // bytes per frame
    put_le16(p + 34, 16);  // bits per sample
    std::memcpy(p + 36, "data", 4);
    put_le32(p + 40, data_bytes);
    for (std::size_t i = 0; i < samples.size(); ++i)
        put_le16(p + kWavHeaderBytes + 2 * i, static_cast<std::uint16_t>(samples[i]));
    return out;
}

WavStats wav_stats(const std::vector<std::int16_t>& samples) {
    WavStats s;
    for (const std::int16_t v : samples) {
        if (v != 0) ++s.nonzero;
        // Taken as int, because 32,768 does not fit in 16 bits.
        const int a = std::abs(static_cast<int>(v));
        if (a > s.peak) s.peak = a;
    }
    return s;
}

namespace {

void fresh_picture(const gba::GbaBus& bus, const gba::GbaPpu& ppu, std::vector<std::uint8_t>* rgb) {
    rgb->assign(ppu.frame_bytes(), 0);
    ppu.render(rgb->data(), bus.io.load16(0), bus.io.regs, bus.vram, bus.oam, bus.pal);
}

}  // namespace

void current_picture(const gba::GbaBus& bus, const gba::GbaPpu& ppu, std::vector<std::uint8_t>* rgb) {
    // A latched frame of another size belongs to a different view and is passed over.
    if (ppu.latched && ppu.latched_frame.size() == ppu.frame_bytes()) {
        *rgb = ppu.latched_frame;
        return;
    }
    fresh_picture(bus, ppu, rgb);
}

void final_picture(const gba::GbaBus& bus, const gba::GbaPpu& ppu, std::vector<std::uint8_t>* rgb) {
    if (ws_sidecar_enabled() && ws_sidecar_active_mode() && ppu.frame_width() > 240) {
        // Must come before the render, which reads the margins from this cache.
        ws_sidecar_active_fill();
        fresh_picture(bus, ppu, rgb);
        return;
    }
    current_picture(bus, ppu, rgb);
}

}  // namespace halvex
