// One emulated second of the sound unit at 65,536 samples per second, with
// all four tone channels sounding and both Direct Sound FIFOs streamed by
// timer overflows and DMA refills, as the runtime's device stepping drives
// it. The shadow variant adds the MP2K shadow mixer with twelve voices.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "machine/audio/driver_world.h"
#include "machine/audio/gba_audio.h"

namespace {

constexpr std::uint32_t kSecond = 16777216;
constexpr std::uint32_t kFrame = 280896;
constexpr std::uint32_t kTimer0Period = 1024;  // FIFO A at 16,384 Hz
constexpr std::uint32_t kTimer1Period = 1254;  // FIFO B at 13,379 Hz

struct Rig {
    gba::GbaAudio audio;
    std::unique_ptr<audio_test::DriverWorld> world;
    std::uint32_t timer0 = kTimer0Period, timer1 = kTimer1Period, frame = kFrame;
    std::uint32_t next_word = 0x12345678;
    std::int16_t drained[8192];

    explicit Rig(bool shadow) {
        audio.tick(0);
        audio.write_io8(0x089, 0x42);  // 65,536 samples per second
        audio.write_io16(0x084, 0x80);
        audio.write_io16(0x080, 0xFF77);  // all four tone channels on both sides
        audio.write_io16(0x082, 0x730E);  // A and B full, both sides; A on timer 0, B on timer 1
        audio.write_io16(0x060, 0x0079);  // slow downward sweep
        audio.write_io16(0x062, 0xF080);
        audio.write_io16(0x064, 0x8500);
        audio.write_io16(0x068, 0xA040);
        audio.write_io16(0x06C, 0x8650);
        audio.write_io16(0x070, 0x00A0);
        for (std::uint32_t i = 0; i < 16; ++i) audio.write_io8(0x090 + i, static_cast<std::uint8_t>(i * 37));
        audio.write_io16(0x070, 0x00E0);
        for (std::uint32_t i = 0; i < 16; ++i) audio.write_io8(0x090 + i, static_cast<std::uint8_t>(i * 91));
        audio.write_io16(0x072, 0x2000);
        audio.write_io16(0x074, 0x8700);
        audio.write_io16(0x078, 0xF000);
        audio.write_io16(0x07C, 0x8010);  // noise period 64 cycles: four LFSR steps per sample
        if (shadow) arm_shadow();
    }

    void arm_shadow() {
        unsetenv("HALVEX_AUDIO_SHADOW");
        world = std::make_unique<audio_test::DriverWorld>(13379, 12, 15);
        std::uint32_t seed = 1;
        for (int k = 0; k < 12; ++k) {
            const bool dpcm = k % 3 == 2;
            std::vector<std::uint8_t> data(dpcm ? 33 * 128 : 8192);
            for (auto& b : data) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
            audio_test::ChannelSpec c;
            c.type = dpcm ? 0x20 : 0x00;
            c.vol_r = static_cast<std::uint8_t>(120 + 10 * k);
            c.vol_l = static_cast<std::uint8_t>(230 - 10 * k);
            c.freq =
                9000 + 7919u * static_cast<std::uint32_t>(k);  // 0.14 to 1.47 wave samples per output sample
            c.wav =
                world->add_wave_bytes(data, dpcm ? 8192 : static_cast<std::uint32_t>(data.size()), true, 512);
            world->set_channel(k, c);
        }
        const auto& w = *world;
        audio.configure_shadow({gba::Mp2kSig{0x100, 0x03001235}}, w.rom.data(), w.rom.size(), w.ewram.data(),
                               w.ewram.size(), w.iwram.data(), w.iwram.size(), true);
        audio.shadow.frame_hook(audio.shadow_view, 0, audio.shadow.sound_main[0]);
        for (int k = 0; k < 12; ++k) world->set_status(k, 0x01);  // notes started: sustain
    }

    void refill(int fifo) {
        while (audio.fifo_needs_dma(fifo)) {
            for (int i = 0; i < 4; ++i) {
                next_word = next_word * 1103515245u + 12345u;
                audio.write_io32(fifo == 0 ? 0x0A0 : 0x0A4, next_word);
            }
        }
    }

    // Steps to the nearest device event as the runtime does.
    void run(std::uint32_t cycles) {
        while (cycles > 0) {
            const std::uint32_t step =
                std::min({cycles, timer0, timer1, frame, audio.cycles_until_next_sample()});
            audio.tick(step);
            cycles -= step;
            if ((timer0 -= step) == 0) {
                timer0 = kTimer0Period;
                audio.timer_overflow(0);
                refill(0);
            }
            if ((timer1 -= step) == 0) {
                timer1 = kTimer1Period;
                audio.timer_overflow(1);
                refill(1);
            }
            if ((frame -= step) == 0) {
                frame = kFrame;
                audio.drain_samples(drained, audio.samples_available());
            }
        }
    }
};

void run_second(benchmark::State& state, bool shadow) {
    Rig rig(shadow);
    for (auto _ : state) {
        rig.run(kSecond);
        benchmark::DoNotOptimize(rig.audio.samples_generated);
    }
    state.counters["samples/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 65536.0, benchmark::Counter::kIsRate);
    if (shadow) state.counters["voices"] = 12;
}

void BM_AudioSecond65536Hz(benchmark::State& state) {
    run_second(state, false);
}
void BM_AudioSecond65536HzShadow12Voices(benchmark::State& state) {
    run_second(state, true);
}

BENCHMARK(BM_AudioSecond65536Hz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AudioSecond65536HzShadow12Voices)->Unit(benchmark::kMillisecond);

}  // namespace
