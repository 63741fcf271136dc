#pragma once
// End-of-session captures: the I/O writes the machine recorded as CSV
// (HALVEX_MMIO_DUMP), the last captured sound as a WAV file
// (HALVEX_AUDIO_WAV) and the final picture of "--dump-bmp"/"--dump-png".

#include <cstdint>
#include <string>
#include <vector>

namespace gba {
class GbaAudio;
class GbaPpu;
class GbaBus;
}  // namespace gba

namespace halvex {

// The I/O write capture as "idx,cycle,pc,addr,value,size" lines, oldest
// first. *oldest and *total receive the capture's range. False when the file
// cannot be written (reported by the caller, if at all).
bool write_mmio_csv(const std::string& path, std::uint64_t* oldest, std::uint64_t* total);

// The newest capture records (at most 262,144) of the sound unit's mixed
// output.
struct WavCapture {
    std::vector<std::int16_t> samples;
    std::uint32_t rate = 0;
    std::uint64_t first = 0;  // sequence number of the first sample
};
WavCapture collect_audio_capture(const gba::GbaAudio& audio);

// A 16-bit mono PCM RIFF/WAVE file image: 44-byte header, then the samples.
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples, std::uint32_t rate);

struct WavStats {
    std::size_t nonzero = 0;
    int peak = 0;  // largest absolute sample value (32,768 for -32,768)
};
WavStats wav_stats(const std::vector<std::int16_t>& samples);

// The picture the machine shows now, (240 + margins) x (160 + margins) RGB888:
// the latched frame when the picture processor holds one, else a fresh
// render from the current memories.
void current_picture(const gba::GbaBus& bus, const gba::GbaPpu& ppu, std::vector<std::uint8_t>* rgb);

// The session's final picture ("--dump-bmp", "--dump-png"): with the
// widescreen sidecar in active mode and a view wider than 240 pixels, the
// sidecar fills its cache for the frame as it is now and the picture is
// rendered afresh, so the margins come from that cache (a latched frame was
// drawn before it); otherwise current_picture.
void final_picture(const gba::GbaBus& bus, const gba::GbaPpu& ppu, std::vector<std::uint8_t>* rgb);

}  // namespace halvex
