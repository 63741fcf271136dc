// Audio commands: the sound unit's rates, counters, Direct Sound FIFOs and
// sound DMA channels; draining its output; its FIFO trace and per-channel
// capture rings. None fails: unusable arguments fall back to defaults.

#include <vector>

#include "debug/server/commands.h"
#include "debug/server/protocol.h"
#include "machine/bus/gba_bus.h"

namespace halvex::debug::protocol {

namespace {

using ull = unsigned long long;
using gba::GbaAudio;

// Samples per second at the current resolution: 32,768 to 262,144.
std::uint32_t rate(const GbaAudio& a) {
    // A zero cycles_per_sample reports rate 0 instead of dividing by zero. At 2^24 cycles per
    // second, 512 cycles per sample give 32,768.
    return a.cycles_per_sample ? GbaAudio::kCyclesPerSecond / a.cycles_per_sample : 0;
}

// Writes a leading comma and leaves the enclosing object open, so it must follow an earlier member
// and the caller adds the closing brace. All 16 sample slots are listed whatever s.count says.
void append_fifo_state(std::string& out, const char* name, const GbaAudio::FifoDebugState& s) {
    append_format(out,
                  ",\"%s\":{\"write\":%u,\"read\":%u,\"count\":%u,\"shift_word\":%u,\"bytes_remaining\":%u,"
                  "\"samples\":[",
                  name, s.write, s.read, s.count, s.shift_word, s.bytes_remaining);
    for (int i = 0; i < 16; ++i) append_format(out, i ? ",%d" : "%d", s.samples[i]);
    out += "]}";
}

// n signed 16-bit values, little-endian, as hex.
template <class Get>
void emit_samples(std::string& out, std::size_t n, Get get) {
    std::vector<std::uint8_t> bytes(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // Going through the unsigned type keeps the two's complement bits, so -2 becomes 0xFFFE
        // and is stored as FE FF.
        const auto v = static_cast<std::uint16_t>(get(i));
        bytes[2 * i] = static_cast<std::uint8_t>(v);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    json_emit_hex(out, bytes.data(), bytes.size());
}

}  // namespace

void cmd_audio_state(gba::GbaBus& bus, std::string& out) {
    const GbaAudio& a = bus.audio;
    const std::uint32_t r = rate(a);
    // The reply is appended, so out has to be empty on entry. cycles_per_sample is derived back
    // from the rate, with the same guard against a zero divisor.
    append_format(
        out,
        "{\"ok\":true,\"rate\":%u,\"samples_generated\":%llu,\"soundbias\":%u,\"cycles_per_sample\":%u,"
        "\"samples_per_event\":%u,\"cycle_accumulator\":%u,\"cycles_until_event\":%u",
        r, static_cast<ull>(a.samples_generated), a.soundbias, r ? GbaAudio::kCyclesPerSecond / r : 0,
        a.samples_per_event(), a.cycle_accumulator, a.cycles_until_next_sample_event());
    append_fifo_state(out, "fifo_a", a.debug_fifo_state(0));
    append_fifo_state(out, "fifo_b", a.debug_fifo_state(1));
    // The sound channels' refills only, not every transfer the channels ran.
    for (int ch = 1; ch <= 2; ++ch)
        append_format(out, ",\"dma%d\":{\"next_source\":%u,\"next_dest\":%u,\"runs\":%llu,\"words\":%llu}",
                      ch, bus.io.dma_next_source[ch], bus.io.dma_next_dest[ch],
                      static_cast<ull>(bus.io.dma_fifo_refills[ch]),
                      static_cast<ull>(bus.io.dma_fifo_words[ch]));
    out += '}';
}

void cmd_audio_samples(gba::GbaBus& bus, const json::Value& request, std::string& out) {
    GbaAudio& a = bus.audio;
    const std::size_t n = count_argument(request, {"max", "count", "samples"}, 4096, GbaAudio::kRingSize);
    std::vector<std::int16_t> samples(n, 0);
    // A count of 0 skips the drain and still gives a valid reply with no samples. Since moved can
    // be less than n, it and not n sets the reported count and the length of the data.
    const std::size_t moved = n ? a.drain_samples(samples.data(), n) : 0;
    append_format(out,
                  "{\"ok\":true,\"rate\":%u,\"count\":%llu,\"samples_generated\":%llu,\"data\":", rate(a),
                  static_cast<ull>(moved), static_cast<ull>(a.samples_generated));
    emit_samples(out, moved, [&](std::size_t i) { return samples[i]; });
    out += '}';
}

void cmd_audio_trace(gba::GbaBus& bus, const json::Value& request, std::string& out) {
    const GbaAudio& a = bus.audio;
    const std::uint64_t wanted = count_argument(request, {"max", "count"}, 128, GbaAudio::kTraceSize);
    // trace_count can exceed the ring's size, so it is capped to the entries that can still be
    // held; k then limits the reply to what was asked for.
    const std::uint32_t held = a.trace_count < GbaAudio::kTraceSize
                                   ? a.trace_count
                                   : static_cast<std::uint32_t>(GbaAudio::kTraceSize);
    const auto k = static_cast<std::uint32_t>(wanted < held ? wanted : held);
    out = GbaAudio::debug_fifo_trace_enabled() ? "{\"ok\":true,\"enabled\":true,\"entries\":["
                                               : "{\"ok\":true,\"enabled\":false,\"entries\":[";
    for (std::uint32_t j = 0; j < k; ++j) {
        // Takes the last k of the held indices in ascending order: with held = 100 and k = 3 these
        // are 97, 98 and 99. As k is at most held, the subtraction cannot wrap.
        const GbaAudio::FifoTraceEntry e = a.debug_trace_entry(held - k + j);
        if (j) out += ',';
        append_format(out,
                      "{\"base\":%llu,\"fifo\":%u,\"until\":%u,\"start\":%u,\"slots\":%u,\"count\":%u,"
                      "\"remaining\":%u,\"sample\":%d}",
                      static_cast<ull>(e.base), e.fifo, e.until, e.start, e.slots, e.count, e.remaining,
                      e.sample);
    }
    out += "]}";
}

void cmd_audio_cap(gba::GbaBus& bus, const json::Value& request, std::string& out) {
    const GbaAudio& a = bus.audio;
    const std::uint64_t n = count_argument(request, {"count", "max"}, 8192, GbaAudio::kCaptureSize);
    const std::uint64_t head = a.samples_generated;
    // The ring covers at most the last kCaptureSize samples before head; until that many have been
    // generated, the oldest is sample 0.
    const std::uint64_t oldest = head >= GbaAudio::kCaptureSize ? head - GbaAudio::kCaptureSize : 0;
    std::uint64_t start = 0;
    // An explicit start is used as given. Without one the window ends at head: with head = 10000
    // and n = 8192 it starts at 1808, and with fewer than n samples generated it starts at 0.
    if (!extract_uint(request, "start", start)) start = n < head ? head - n : 0;
    std::vector<GbaAudio::CapSample> records(n);
    // Preset to start so that the reply has a defined first sample even if the query leaves it
    // alone. The reply reports first, not start, as the position of the data.
    std::uint64_t first = start;
    std::uint64_t k = a.query_capture(start, n, records.data(), first);
    // records has n elements and the columns index it up to k, so a larger k would read past its
    // end.
    if (k > n) k = n;
    append_format(out, "{\"ok\":true,\"rate\":%u,\"count\":%llu,\"first\":%llu,\"head\":%llu,\"oldest\":%llu",
                  rate(a), static_cast<ull>(k), static_cast<ull>(first), static_cast<ull>(head),
                  static_cast<ull>(oldest));
    const auto column = [&](const char* key, auto get) {
        append_format(out, ",\"%s\":", key);
        emit_samples(out, static_cast<std::size_t>(k), [&](std::size_t i) { return get(records[i]); });
    };
    // Reserves for the seven columns at once: four hex digits per 16-bit sample, and 16 characters
    // each for the key and punctuation. This only saves reallocations, but a new column should
    // raise the 7.
    out.reserve(out.size() + 7 * (4 * k + 16) + 2);
    // Every column walks the same k records, so index i means the same sample in all of them and a
    // client can line the channels up with the mix.
    column("mixed", [](const GbaAudio::CapSample& s) { return s.mix; });
    column("ch1", [](const GbaAudio::CapSample& s) { return s.tap.ch1; });
    column("ch2", [](const GbaAudio::CapSample& s) { return s.tap.ch2; });
    column("ch3", [](const GbaAudio::CapSample& s) { return s.tap.ch3; });
    column("ch4", [](const GbaAudio::CapSample& s) { return s.tap.ch4; });
    column("direct_a", [](const GbaAudio::CapSample& s) { return s.tap.fifo_a; });
    column("direct_b", [](const GbaAudio::CapSample& s) { return s.tap.fifo_b; });
    out += '}';
}

}  // namespace halvex::debug::protocol
