/*
 * Writes the driver's SoundInfo and channel records as one JSON object at the end of a string. The
 * MemView overload wraps its view in a table of read functions and hands over to the reader
 * overload, which follows the pointer at 0x03007FF0, writes the header fields, calls dump_channel
 * for each record and closes the object. The pieces of text leave the JSON open for the next one,
 * so their order matters.
 */
#include "machine/audio/mp2k/mp2k_dump.h"

#include <cinttypes>
#include <cstdio>

#include "machine/audio/mp2k/mp2k_format.h"

namespace gba {
namespace {

using namespace mp2k;

const char* json_bool(bool v) {
    return v ? "true" : "false";
}

// Formats one piece of the text. Each format below stays under 256 characters
// with every number at its widest (a channel record is written in two pieces).
template <class... Args>
void append(std::string& out, const char* fmt, Args... args) {
    char buf[256];
    // snprintf returns the length it wanted, not what it stored, so a text of 300 characters is
    // appended as the 255 that fit; a negative result appends nothing.
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n > 0)
        out.append(buf,
                   static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

struct Reads {
    const Mp2kGuestReader& m;
    unsigned r8(std::uint32_t a) const { return m.read8(m.ctx, a); }
    unsigned r16(std::uint32_t a) const { return m.read16(m.ctx, a); }
    std::uint32_t r32(std::uint32_t a) const { return m.read32(m.ctx, a); }
};

// Appends one channel record; returns whether it is corrupt.
bool dump_channel(const Reads& mem, std::uint32_t rec, int ch, std::string& out) {
    const unsigned status = mem.r8(rec + kChStatus);
    const unsigned type = mem.r8(rec + kChType);
    const std::uint32_t count = mem.r32(rec + kChCount);
    const std::uint32_t freq = mem.r32(rec + kChFreq);
    const std::uint32_t wav = mem.r32(rec + kChWave);

    const bool region_ok = is_wave_region(wav);
    bool hdr_ok = false;
    bool loop = false;
    std::uint32_t size = 0;
    std::uint32_t loop_start = 0;
    // The header is read only through a plausible pointer. Otherwise size and loop start stay 0,
    // and the record reports a bad header and no loop.
    if (region_ok) {
        const unsigned hs = mem.r16(wav + kWaveStatus);
        loop_start = mem.r32(wav + kWaveLoopStart);
        size = mem.r32(wav + kWaveSize);
        hdr_ok = size >= 1 && size <= kMaxWaveSize && loop_start <= size;
        loop = hs >= 0x4000;
    }
    const bool active = (status & 0xC7) != 0;
    // Only active channels with the low three type bits clear are judged. Adding count catches a
    // position that left the region: 0x0DFFFFF0 + 0x20 is 0x0E000010, whose top byte 14 is no wave
    // region.
    const bool corrupt = active && (type & 7) == 0 && !(region_ok && hdr_ok && is_wave_region(wav + count));

    append(out,
           "%s{\"ch\":%d,\"active\":%s,\"status\":%u,\"type\":%u,\"vol_r\":%u,\"vol_l\":%u,\"env\":%u,"
           "\"count\":%" PRIu32 ",\"freq\":%" PRIu32 ",\"wav\":%" PRIu32,
           ch == 0 ? "" : ",", ch, json_bool(active), status, type, mem.r8(rec + kChVolRight),
           mem.r8(rec + kChVolLeft), mem.r8(rec + kChEnvelope), count, freq, wav);
    append(out,
           ",\"wav_region_ok\":%s,\"wav_hdr_ok\":%s,\"wav_size\":%" PRIu32 ",\"wav_loop\":%" PRIu32
           ",\"loop\":%s,\"corrupt\":%s}",
           json_bool(region_ok), json_bool(hdr_ok), size, loop_start, json_bool(loop), json_bool(corrupt));
    return corrupt;
}

// MemView adapters: a byte outside the images reads as 0.
std::uint8_t view_read8(void* ctx, std::uint32_t a) {
    std::uint8_t v = 0;
    static_cast<const MemView*>(ctx)->u8(a, v);
    return v;
}
std::uint16_t view_read16(void* ctx, std::uint32_t a) {
    return static_cast<std::uint16_t>(view_read8(ctx, a) | view_read8(ctx, a + 1) << 8);
}
std::uint32_t view_read32(void* ctx, std::uint32_t a) {
    // Built from single bytes, each translated on its own, so a word that straddles the end of an
    // image keeps its readable bytes and gets 0 for the others.
    return static_cast<std::uint32_t>(view_read16(ctx, a)) |
           static_cast<std::uint32_t>(view_read16(ctx, a + 2)) << 16;
}

}  // namespace

void mp2k_dump_live(const Mp2kGuestReader& m, std::string& out) {
    const Reads mem{m};
    const std::uint32_t p = mem.r32(kSoundInfoPtrAddr);
    if (!is_work_ram(p)) {
        append(out,
               "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x%08" PRIx32
               " out of RAM\",\"sound_info\":%" PRIu32 "}",
               p, p);
        return;
    }
    const std::uint32_t ident = mem.r32(p + kInfoIdent);
    unsigned max_chans = mem.r8(p + kInfoMaxChannels);
    // The reported count is forced into 1 to 12, so 0 prints as 1 and 200 as 12; the loop below
    // dumps all twelve records whatever it says.
    if (max_chans == 0) max_chans = 1;
    if (max_chans > kChannelCount) max_chans = kChannelCount;
    append(out,
           "{\"ok\":true,\"sound_info\":%" PRIu32 ",\"ident\":%" PRIu32
           ",\"live\":%s,\"master_vol\":%u,\"reverb\":%u,\"max_chans\":%u,\"pcm_freq\":%" PRIu32
           ",\"spv\":%" PRIu32 ",\"channels\":[",
           p, ident, json_bool(ident == kIdentTmsh), mem.r8(p + kInfoMasterVolume) & 0xF,
           mem.r8(p + kInfoReverb) & 0x7F, max_chans, mem.r32(p + kInfoPcmFreq),
           mem.r32(p + kInfoPcmPerFrame));
    bool any_corrupt = false;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const std::uint32_t rec = p + kInfoChannels + kChannelStride * static_cast<std::uint32_t>(ch);
        if (dump_channel(mem, rec, ch, out)) any_corrupt = true;
    }
    append(out, "],\"any_corrupt\":%s}", json_bool(any_corrupt));
}

void mp2k_dump_live(const MemView& view, std::string& out) {
    // ctx is a plain void pointer, so const is cast away here; the adapters cast it back to const
    // and only read.
    const Mp2kGuestReader reader{const_cast<MemView*>(&view), view_read8, view_read16, view_read32};
    mp2k_dump_live(reader, out);
}

}  // namespace gba
