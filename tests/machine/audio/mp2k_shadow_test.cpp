// The shadow mixer in a synthetic driver world: frame hooks, voice loading,
// DPCM, reverb, and trust and degrade against a reference canon.

#include "machine/audio/mp2k/mp2k_shadow.h"

#include <gtest/gtest.h>

#include <string>

#include "shadow_world.h"

namespace audio_test {
namespace {

using gba::Mp2kShadow;

constexpr std::uint64_t kAnalysis = 65536;  // rendered samples per verifier analysis
// Samples between two frame hooks. A new shadow's fade_len has the same value.
constexpr std::uint64_t kFrame = 1097;

// Drives a shadow sample by sample against the world's canon, with a frame
// hook every driver frame, and counts the degrade messages it hands over.
class DirectShadow {
public:
    ShadowWorld w;
    Mp2kShadow shadow;
    // Samples rendered so far. It carries over between run() calls, so hooks, canon and analyses
    // keep their rhythm.
    std::uint64_t t = 0;
    int messages = 0;
    std::string last_message;
    float peak = 0.0f;

    void start() {
        // init() has to come first, as it fills sound_main[0], which the hook is given. This is
        // the hook for sample 0, so run() skips that one.
        shadow.init(w.sigs());
        shadow.frame_hook(w.world.view(), 0, shadow.sound_main[0]);
        w.note_started();
    }

    void run(std::uint64_t samples) {
        const gba::MemView view = w.world.view();
        std::string msg;
        for (std::uint64_t i = 0; i < samples; ++i, ++t) {
            // The hook comes before the sample it falls on, so sample 1097 is already rendered
            // with the new frame's state.
            if (t > 0 && t % kFrame == 0) shadow.frame_hook(view, t, shadow.sound_main[0]);
            float left = 0.0f, right = 0.0f;
            // The canon runs at a quarter of the shadow's rate: samples 0 to 3 get canon sample 0,
            // samples 4 to 7 get canon sample 1.
            shadow.render(view, w.canon(t / 4, true), w.canon(t / 4, false), left, right, msg);
            peak = std::max(peak, std::fabs(right));
            // Counts the samples that end with text in msg. The loop never clears msg, so a report
            // in mid-run counts once only if render() empties it on the next sample.
            if (!msg.empty()) {
                ++messages;
                last_message = msg;
            }
        }
    }
};

TEST(Mp2kShadow, InitTakesUpToFourAddressesKeepingThumbBit) {
    Mp2kShadow s;
    // An even address is ARM code and loses its low two bits, so 0x03001236 becomes 0x03001234. An
    // odd one is Thumb code and stays as given, so 0x02000003 keeps bit 1. The fifth entry is
    // dropped.
    s.init({{0, 0x03001236}, {0, 0x03001235}, {0, 0x02000003}, {0, 0x03000010}, {0, 0x03000021}});
    EXPECT_EQ(s.sig_count, 4);
    EXPECT_EQ(s.sound_main[0], 0x03001234u);
    EXPECT_EQ(s.sound_main[1], 0x03001235u);
    EXPECT_EQ(s.sound_main[2], 0x02000003u);
    EXPECT_TRUE(s.enabled);
}

TEST(Mp2kShadow, FrameHookWithoutDriverDoesNothing) {
    ShadowWorld w;
    Mp2kShadow s;
    // Without init() there is no driver address, so the hook returns before it counts a success or
    // a failure, and fade_len keeps its starting value.
    s.frame_hook(w.world.view(), 5000, 0);
    EXPECT_EQ(s.hooks, 0u);
    EXPECT_EQ(s.hook_failures, 0u);
    EXPECT_FALSE(s.voices[0].active);
    EXPECT_EQ(s.fade_len, 1097u);
}

TEST(Mp2kShadow, FrameHookCollapsesSeveralDriversAndRestartsTheRamp) {
    ShadowWorld w;
    Mp2kShadow s;
    s.init({{0, 0x03001235}, {0, 0x03002001}});
    // The hook names the second of two candidates. That one proves to be the running driver, so it
    // moves to slot 0 and the other is forgotten.
    s.frame_hook(w.world.view(), 20000, 0x03002001);
    EXPECT_EQ(s.sig_count, 1);
    EXPECT_EQ(s.sound_main[0], 0x03002001u);
    EXPECT_EQ(s.fade_len, 8192u);  // 20,000 clamped
    EXPECT_EQ(s.fade_pos, 0u);
    s.frame_hook(w.world.view(), 20040, 0);
    EXPECT_EQ(s.last_hook_sample, 20000u) << "less than 64 samples: the ramp runs on";
    // The gap is measured from 20000, because the hook at 20040 did not move last_hook_sample: 100
    // samples, enough to restart the ramp, raised to the minimum length of 256. Measured from
    // 20040 it would be 60, and the ramp would not restart. All three calls still count as hooks.
    s.frame_hook(w.world.view(), 20100, 0);
    EXPECT_EQ(s.fade_len, 256u);
    EXPECT_EQ(s.hooks, 3u);
    EXPECT_TRUE(s.live);
    EXPECT_DOUBLE_EQ(s.pcm_step, 4.0);
}

TEST(Mp2kShadow, UnusableSoundInfoCountsAFailureAndKeepsVoices) {
    struct Case {
        const char* what;
        std::size_t off;  // IWRAM offset to damage
        std::uint32_t value;
    } cases[] = {{"ident Smsh", 0x1000, 0x68736D53},
                 {"pointer into ROM", 0x7FF0, 0x08000000},
                 {"pointer at the end of IWRAM", 0x7FF0, 0x03007FC0},
                 {"no PCM frequency", 0x1000 + 20, 0},
                 {"no samples per frame", 0x1000 + 16, 0}};
    for (const Case& c : cases) {
        ShadowWorld w;
        Mp2kShadow s;
        s.init(w.sigs());
        // Written over an otherwise working world, so each row breaks just one condition. IWRAM
        // offset 0x1000 is where the world's SoundInfo starts.
        s.voices[3].active = true;
        // Gives the row with pointer 0x03007FC0 a valid ident, so that it fails for lack of room
        // (64 bytes to the end of IWRAM) and not for a bad ident. It must precede the damage.
        put32(w.world.iwram, 0x7FC0, DriverWorld::kTmsh);  // a SoundInfo too close to the end
        put32(w.world.iwram, c.off, c.value);
        s.frame_hook(w.world.view(), 0, 0);
        EXPECT_EQ(s.hook_failures, 1u) << c.what;
        EXPECT_FALSE(s.live) << c.what;
        EXPECT_TRUE(s.voices[3].active) << c.what;
    }
    ShadowWorld w;
    Mp2kShadow s;
    s.init(w.sigs());
    // With no IWRAM the SoundInfo pointer itself cannot be read, which counts as a failure like
    // the rows above.
    const gba::MemView no_iwram{w.world.rom.data(), w.world.rom.size(), nullptr, 0, nullptr, 0};
    s.frame_hook(no_iwram, 0, 0);
    EXPECT_EQ(s.hook_failures, 1u);
}

struct EnvCase {
    const char* what;
    std::uint8_t status;
    std::uint8_t env, attack, decay, sustain, release, echo_vol, echo_len;
    bool active;
    // Envelope levels expected at the start and end of the frame, before the volumes are applied.
    // Rows with active false leave them unread.
    std::uint32_t e0, e1;
};

class VoiceEnvelope : public ::testing::TestWithParam<EnvCase> {};

TEST_P(VoiceEnvelope, EstimatesFrameStartAndEndLevels) {
    const EnvCase c = GetParam();
    ShadowWorld w;
    ChannelSpec s;
    s.status = c.status;
    s.env = c.env;
    s.attack = c.attack;
    s.decay = c.decay;
    s.sustain = c.sustain;
    s.release = c.release;
    s.echo_vol = c.echo_vol;
    s.echo_len = c.echo_len;
    s.vol_r = 200;
    s.vol_l = 90;
    s.freq = 0x8000;
    s.wav = w.wav;
    w.world.set_channel(0, s);
    Mp2kShadow shadow;
    shadow.init(w.sigs());
    shadow.frame_hook(w.world.view(), 0, 0);
    const Mp2kShadow::Voice& v = shadow.voices[0];
    ASSERT_EQ(v.active, c.active) << c.what;
    if (!c.active) return;
    EXPECT_FLOAT_EQ(v.vol_start.right, driver_volume(15, c.e0, 200)) << c.what;
    EXPECT_FLOAT_EQ(v.vol_start.left, driver_volume(15, c.e0, 90)) << c.what;
    EXPECT_FLOAT_EQ(v.vol_end.right, driver_volume(15, c.e1, 200)) << c.what;
    EXPECT_FLOAT_EQ(v.vol_end.left, driver_volume(15, c.e1, 90)) << c.what;
    // freq 0x8000 becomes half a wave sample per output sample.
    EXPECT_DOUBLE_EQ(v.step, 0.5);
}

// A level is advanced once for e0 and once more for e1. Attack adds A and stops at 255: 100 + 50
// gives 150, then 200. Decay and release multiply by D or R over 256, rounding down: 200 * 128 /
// 256 is 100, then 50, and 255 gives 127. Decay stops at the sustain level, so 100 is lifted to
// 150 when S is 150. Release stops at the echo volume, as does decay with S at 0; if that volume
// is 0 too, the voice ends. Echo length is counted down first, so 1 is already over.
INSTANTIATE_TEST_SUITE_P(Statuses, VoiceEnvelope,
                         ::testing::Values(
                             //      what           status env  A    D    S    R  echoV echoL active e0  e1
                             EnvCase{"start, A=255", 0x80, 0, 255, 128, 100, 0, 0, 0, true, 255, 127},
                             EnvCase{"start, A=40", 0x80, 0, 40, 0, 0, 0, 0, 0, true, 40, 80},
                             EnvCase{"start, A=200", 0x80, 0, 200, 0, 0, 0, 0, 0, true, 200, 255},
                             EnvCase{"start and stop", 0xC0, 0, 255, 0, 0, 0, 0, 0, false, 0, 0},
                             EnvCase{"echo", 0x04, 60, 0, 0, 0, 0, 9, 2, true, 60, 60},
                             EnvCase{"echo too short", 0x04, 60, 0, 0, 0, 0, 9, 1, false, 0, 0},
                             EnvCase{"release", 0x40, 200, 0, 0, 0, 128, 10, 0, true, 100, 50},
                             EnvCase{"release into echo", 0x40, 200, 0, 0, 0, 128, 150, 0, true, 150, 150},
                             EnvCase{"release done", 0x40, 0, 0, 0, 0, 128, 0, 0, false, 0, 0},
                             EnvCase{"attack", 0x03, 100, 50, 0, 0, 0, 0, 0, true, 150, 200},
                             EnvCase{"attack tops out", 0x03, 220, 50, 128, 100, 0, 0, 0, true, 255, 127},
                             EnvCase{"decay", 0x02, 200, 0, 128, 50, 0, 0, 0, true, 100, 50},
                             EnvCase{"decay at sustain", 0x02, 200, 0, 128, 150, 0, 0, 0, true, 150, 150},
                             EnvCase{"decay into echo", 0x02, 200, 0, 0, 0, 0, 30, 0, true, 30, 30},
                             EnvCase{"decay to nothing", 0x02, 200, 0, 0, 0, 0, 0, 0, false, 0, 0},
                             EnvCase{"sustain", 0x01, 77, 0, 0, 0, 0, 0, 0, true, 77, 77},
                             EnvCase{"idle", 0x00, 77, 0, 0, 0, 0, 0, 0, false, 0, 0}));

TEST(Mp2kShadow, UnsupportedAndSkippedChannels) {
    ShadowWorld w;
    const std::uint32_t tiny = w.world.add_wave(std::vector<std::int8_t>(4), false, 0);
    const std::uint32_t no_size = w.world.add_wave({}, false, 0);
    // The loop starts at 9 in a wave of 8 samples.
    const std::uint32_t bad_loop = w.world.add_wave_bytes(std::vector<std::uint8_t>(8), 8, true, 9);
    const std::uint32_t huge = w.world.add_wave_bytes({}, 0x1000001, false, 0);
    // As many samples as the ROM has bytes, so with a header in front the data must run past the
    // end.
    const std::uint32_t past_end = w.world.add_wave_bytes({}, static_cast<std::uint32_t>(w.world.rom.size()),
                                                          false, 0);  // data past the ROM
    // Twice as many samples as the ROM has bytes, because DPCM is compact: for a ROM of N bytes,
    // 2N samples take 2N / 64 * 33, about 1.03N bytes. N samples would take only about half the
    // ROM and might fit.
    const std::uint32_t dpcm_past_end =
        w.world.add_wave_bytes({}, static_cast<std::uint32_t>(2 * w.world.rom.size()), false, 0);
    struct Case {
        std::uint8_t status, type;
        std::uint32_t wav;
        bool unsupported;
    } cases[] = {{0x80, 0x10, tiny, true},   // reverse playback
                 {0x80, 0x01, tiny, false},  // tone generator: the hardware plays it
                 {0x80, 0x00, no_size, true},      {0x80, 0x00, bad_loop, true},
                 {0x80, 0x00, huge, true},         {0x80, 0x00, past_end, true},
                 {0x80, 0x00, 0x04000000, true},   {0x80, 0x00, 0xFFFFFFF8, true},
                 {0x80, 0x20, dpcm_past_end, true}};  // 33 bytes per 64 samples run past the ROM
    // Raises the driver's channel count to twelve so that all nine rows are looked at. Channels
    // beyond the count are switched off without being judged.
    put8(w.world.iwram, w.world.info_off() + 6, 12);
    int k = 0;
    for (const Case& c : cases) {
        ChannelSpec s;
        s.status = c.status;
        s.type = c.type;
        s.wav = c.wav;
        w.world.set_channel(k++, s);
    }
    Mp2kShadow shadow;
    shadow.init(w.sigs());
    shadow.frame_hook(w.world.view(), 0, 0);
    std::uint64_t expected = 0;
    for (int i = 0; i < k; ++i) {
        EXPECT_FALSE(shadow.voices[i].active) << i;
        // The bool adds 0 or 1. The tone generator row is inactive like the others but adds
        // nothing, so eight of the nine rows count.
        expected += cases[i].unsupported;
    }
    EXPECT_EQ(shadow.unsupported, expected);
}

TEST(Mp2kShadow, VoicesBeyondTheDriversChannelCountAreOff) {
    ShadowWorld w;
    Mp2kShadow shadow;
    shadow.init(w.sigs());
    // Set by hand, as if left over from an earlier frame. A successful hook clears it because the
    // driver uses fewer than six channels; a failed hook would leave it alone.
    shadow.voices[5].active = true;
    shadow.frame_hook(w.world.view(), 0, 0);
    EXPECT_TRUE(shadow.voices[0].active);
    EXPECT_FALSE(shadow.voices[5].active);
}

TEST(Mp2kShadow, NoteOnStartsAtCountOnlyInNoteOffsetMode) {
    ShadowWorld w;
    Mp2kShadow s;
    Mp2kShadow::Voice v;
    // The count of 500 is ignored in this mode and the note starts at 0. The data address is 16
    // past the wave's, after its header.
    ASSERT_TRUE(s.note_on(v, w.world.view(), 0, 500, w.wav));
    EXPECT_EQ(v.position, 0.0);
    EXPECT_TRUE(v.loop);
    EXPECT_EQ(v.size, 16384u);
    EXPECT_EQ(v.data, w.wav + 16);
    s.note_offset_mode = true;
    ASSERT_TRUE(s.note_on(v, w.world.view(), 0, 500, w.wav));
    EXPECT_EQ(v.position, 500.0);
    // A count beyond the wave is clamped to its size, 16384, so the position never starts outside
    // the data.
    ASSERT_TRUE(s.note_on(v, w.world.view(), 0, 99999, w.wav));
    EXPECT_EQ(v.position, 16384.0);
}

TEST(Mp2kShadow, LoopStartAtTheEndFallsSilentPastIt) {
    DriverWorld world;
    // Loop start and size are both 4, so the loop has no length to wrap by. The voice has to stop
    // there although its loop flag is set.
    const std::uint32_t wav = world.add_wave({10, 20, 30, 40}, true, 4);
    Mp2kShadow s;
    Mp2kShadow::Voice v;
    ASSERT_TRUE(s.note_on(v, world.view(), 0, 0, wav));
    v.step = 1.0;
    const float expect[] = {10, 20, 30, 40, 0, 0};
    for (float e : expect) EXPECT_FLOAT_EQ(s.sample_voice(v, world.view()) * 128.0f, e);
    EXPECT_EQ(v.position, 4.0) << "does not advance once silent";
}

TEST(Mp2kShadow, InterpolatesAndWrapsIntoTheLoop) {
    DriverWorld world;
    const std::uint32_t wav = world.add_wave({0, 100, 50, -50}, true, 1);
    Mp2kShadow s;
    Mp2kShadow::Voice v;
    ASSERT_TRUE(s.note_on(v, world.view(), 0, 0, wav));
    v.step = 1.5;
    // Positions 0, 1.5, 3 (then 4.5 wraps to 1 + fmod(3.5, 3) = 1.5).
    EXPECT_FLOAT_EQ(s.sample_voice(v, world.view()) * 128.0f, 0.0f);
    // Position 1.5 lies halfway between 100 and 50.
    EXPECT_FLOAT_EQ(s.sample_voice(v, world.view()) * 128.0f, 75.0f);
    EXPECT_FLOAT_EQ(s.sample_voice(v, world.view()) * 128.0f, -50.0f);  // next is the loop start, f = 0
    EXPECT_FLOAT_EQ(s.sample_voice(v, world.view()) * 128.0f, 75.0f);
    EXPECT_DOUBLE_EQ(v.position, 3.0);
}

TEST(Mp2kShadow, DpcmBlocksDecodeFromSquaredSteps) {
    DriverWorld world;
    std::vector<std::uint8_t> data(33 * 2);
    data[0] = 0x10;
    data[1] = 0x12;  // high nibble of byte 1 is never used
    // Each nibble is a signed step that is squared with its sign kept. Block 0 starts at 16; the
    // low nibble 2 adds 4, giving 20; then 3 adds 9, giving 29, and F, which is -1, takes 1 away,
    // giving 28. The zero bytes after it hold that level.
    data[2] = 0x3F;
    data[33] = 0x80;  // block 1 starts at -128
    // Nibble 8 is the step -64, and -128 - 64 = -192 wraps to 64 in eight bits.
    data[34] = 0x08;  // -64 wraps to +64
    const std::uint32_t wav = world.add_wave_bytes(data, 128, false, 0);
    Mp2kShadow s;
    Mp2kShadow::Voice v;
    ASSERT_TRUE(s.note_on(v, world.view(), 0x20, 0, wav));
    EXPECT_TRUE(v.compressed);
    const float first[] = {16, 20, 29, 28, 28};
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(s.fetch(v, world.view(), i), first[i]) << i;
    EXPECT_EQ(v.block, 0u);
    // Each block holds 64 samples in 33 bytes, so index 64 is the first of block 1 and replaces
    // block 0 in the cache.
    EXPECT_FLOAT_EQ(s.fetch(v, world.view(), 64), -128.0f);
    EXPECT_FLOAT_EQ(s.fetch(v, world.view(), 65), 64.0f);
    EXPECT_EQ(v.block, 1u);

    // A block that cannot be read gives 0 and leaves the cache alone.
    v.data = 0x08000000 + static_cast<std::uint32_t>(world.rom.size()) - 40;
    // Index 128 is in block 2, which starts 66 bytes into the data, while only 40 bytes of ROM are
    // left.
    EXPECT_FLOAT_EQ(s.fetch(v, world.view(), 128), 0.0f);
    EXPECT_EQ(v.block, 1u);
}

TEST(Mp2kShadow, ReverbReadsTheDelayLineOnlyWhenSet) {
    ShadowWorld w;
    Mp2kShadow s;
    // No hook has run, so no voice is active and whatever is heard comes from the delay line.
    s.dma_period = 2;
    for (auto& p : s.delay_line) p = {0.5f, 0.25f};
    float left = 0, right = 0;
    std::string msg;
    s.render(w.world.view(), 0, 0, left, right, msg);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    EXPECT_EQ(s.delay_line[0].right, 0.0f) << "written even without reverb";
    EXPECT_EQ(s.delay_write, 1u);

    s.reverb = 64;
    s.render(w.world.view(), 0, 0, left, right, msg);
    // Two taps of (0.5 + 0.25), scaled by 64 / 512, then by the output's 0.25.
    EXPECT_FLOAT_EQ(right, 1.5f * 64.0f / 512.0f * 0.25f);
    // The delay line takes the mix before the output gain: 0.1875 is stored, while 0.046875 is put
    // out.
    EXPECT_FLOAT_EQ(s.delay_line[1].right, 1.5f * 64.0f / 512.0f);
}

TEST(Mp2kShadow, FaithfulCanonIsTrustedAfterOneAnalysis) {
    DirectShadow d;
    d.start();
    // The analysis happens on sample 65536 itself, so one sample less must leave the verdict open.
    d.run(kAnalysis - 1);
    EXPECT_FALSE(d.shadow.verifier.trusted);
    d.run(1);
    EXPECT_TRUE(d.shadow.verifier.trusted);
    EXPECT_GT(d.shadow.verifier.last_corr, 0.9f);
    EXPECT_NEAR(d.shadow.verifier.last_ratio, 1.0f, 0.1f);
    EXPECT_TRUE(d.shadow.live);
    EXPECT_EQ(d.messages, 0);
    // Guards against a match of silence with silence.
    EXPECT_GT(d.peak, 0.1f);
}

TEST(Mp2kShadow, CanonLaggingByTheDriversBufferingIsStillTrusted) {
    DirectShadow d;
    // Counted in canon samples, hence the division by 4: 2194 / 4 is 548.
    d.w.delay = 2 * kFrame / 4;  // two driver frames
    d.start();
    d.run(kAnalysis);
    EXPECT_TRUE(d.shadow.verifier.trusted);
    EXPECT_GT(d.shadow.verifier.last_corr, 0.9f);
}

// While untrusted, a level that matches with a shape that does not makes the
// shadow try the other reading of where notes start, every second failure.
TEST(Mp2kShadow, RepeatedShapeMismatchTogglesNoteOffsetMode) {
    DirectShadow d;
    // Set before the start, so the shadow never earns trust. That is why the failures below lead
    // to mode changes and not to a degrade message.
    d.w.fault = CanonFault::kPitchDoubled;
    d.start();
    d.run(kAnalysis);
    EXPECT_TRUE(d.shadow.verifier.shape_mismatch);
    EXPECT_EQ(d.shadow.mismatch_count, 1u);
    EXPECT_FALSE(d.shadow.note_offset_mode);
    d.run(kAnalysis);
    EXPECT_TRUE(d.shadow.note_offset_mode);
    EXPECT_EQ(d.shadow.mismatch_count, 0u);
    // Two more failures switch the mode back, as the count began again from 0.
    d.run(2 * kAnalysis);
    EXPECT_FALSE(d.shadow.note_offset_mode);
    EXPECT_FALSE(d.shadow.verifier.trusted);
    EXPECT_EQ(d.messages, 0);
}

class WrongCanon : public ::testing::TestWithParam<CanonFault> {};

TEST_P(WrongCanon, DegradesOnceAfterThreeFailingAnalyses) {
    DirectShadow d;
    d.start();
    d.run(kAnalysis);
    ASSERT_TRUE(d.shadow.verifier.trusted);
    // Changed exactly on an analysis boundary, so each of the next three analyses gets the faulty
    // canon from its first sample.
    d.w.fault = GetParam();
    d.run(2 * kAnalysis);
    EXPECT_TRUE(d.shadow.verifier.trusted);
    EXPECT_EQ(d.shadow.verifier.strikes, 2u);
    EXPECT_EQ(d.messages, 0);
    d.run(kAnalysis);
    EXPECT_EQ(d.messages, 1);
    EXPECT_FALSE(d.shadow.verifier.trusted);
    // One good analysis was enough for the first trust; after a degrade, required stands at 2.
    EXPECT_EQ(d.shadow.verifier.required, 2u);
    EXPECT_EQ(d.shadow.verifier.degrades, 1u);
    EXPECT_EQ(d.last_message.find("shadow/canon correlation "), 0u) << d.last_message;
    // The two faults fail for different reasons. Doubled pitch keeps the level, so the ratio stays
    // near 1 and only the correlation falls. A quiet canon shows in the ratio, which grows because
    // the shadow is much louder.
    if (GetParam() == CanonFault::kPitchDoubled) {
        EXPECT_LT(d.shadow.verifier.last_corr, 0.5f);
        EXPECT_NEAR(d.shadow.verifier.last_ratio, 1.0f, 0.3f);
    } else {
        EXPECT_GT(d.shadow.verifier.last_ratio, 5.0f);
    }
    // These analyses fail too, but trust is already gone, so there is nothing left to degrade.
    d.run(2 * kAnalysis);
    EXPECT_EQ(d.messages, 1) << "the reason is reported once";
    EXPECT_FALSE(d.shadow.verifier.trusted);
}

INSTANTIATE_TEST_SUITE_P(Faults, WrongCanon,
                         ::testing::Values(CanonFault::kPitchDoubled, CanonFault::kQuiet));

}  // namespace
}  // namespace audio_test
