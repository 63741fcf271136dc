// The commands that copy out of rings: the sound unit's output, capture and
// FIFO trace rings with its state, the interrupt log and the I/O write
// capture; counts, defaults, caps and where a copy starts.

#include <gtest/gtest.h>

#include <string>

#include "debug/server/protocol.h"
#include "machine/io/mmio_capture.h"
#include "runtime/abi/timing.h"
#include "runtime/abi/trace.h"
#include "support/json_check.h"
#include "support/test_machine.h"

namespace {

using halvex::debug::TcpDebugServer;
using halvex::debug::testing::is_json;
using halvex::debug::testing::TestMachine;

// Each test builds its own Rings, so bus and sound unit are set up per test. The CPU is the global
// g_cpu, and the interrupt log and cycle counter are reached through globals too.
struct Rings {
    TestMachine tm;
    TcpDebugServer::Context ctx;

    Rings() {
        ctx.bus = tm.bus;
        ctx.ppu = tm.ppu;
        ctx.cpu = &g_cpu;
    }
    gba::GbaAudio& audio() { return tm.bus->audio; }
    // Hands the line straight to the protocol dispatcher and checks that every reply parses as
    // JSON, so tests that read only one number still cover the syntax. quit and failed are not
    // looked at; only the reply text is returned. The failure message is cut to 200 characters
    // because ring replies can be long.
    std::string request(const std::string& line) {
        std::string out;
        bool quit = false, failed = false;
        halvex::debug::protocol::dispatch(ctx, line, out, quit, failed);
        EXPECT_TRUE(is_json(out)) << line << " -> " << out.substr(0, 200);
        return out;
    }
};

// The value of a numeric key in a reply.
std::uint64_t number(const std::string& reply, const char* key) {
    return halvex::debug::testing::reply_number(reply, key);
}

TEST(RingCommands, AudioStateReportsTheUnitAndOnlyTheSoundRefillsOfItsChannels) {
    Rings r;
    gba::GbaAudio& a = r.audio();
    // The fields get different values, so a reply that swapped two of them would fail the
    // comparison.
    a.fifo_a.write = 1;
    a.fifo_a.read = 2;
    a.fifo_a.count = 3;
    a.fifo_a.shift_word = 0x80;
    a.fifo_a.bytes_remaining = 2;
    // The extremes of a signed byte sit in the first and last slot, which pins both the sign and
    // the full length of 16 samples.
    a.fifo_a.samples[0] = -128;
    a.fifo_a.samples[15] = 127;
    gba::GbaIo& io = r.tm.bus->io;
    io.dma_next_source[1] = 0x02000010;
    io.dma_next_dest[1] = 0x040000A0;
    io.dma_runs[1] = 9;  // every transfer: not what the sound path reports
    io.dma_words[1] = 99;
    // These two counters must come back as "runs" and "words" of dma1: 5 and 20, not the 9 and 99
    // above.
    io.dma_fifo_refills[1] = 5;
    io.dma_fifo_words[1] = 20;
    // Numbers are printed in decimal: 0x02000010 becomes 33554448 and 0x040000A0 becomes 67109024.
    // The whole reply is compared, so key order matters as well.
    EXPECT_EQ(
        r.request("{\"cmd\":\"audio_state\"}"),
        "{\"ok\":true,\"rate\":32768,\"samples_generated\":0,\"soundbias\":512,\"cycles_per_sample\":512,"
        "\"samples_per_event\":2,\"cycle_accumulator\":1024,\"cycles_until_event\":1,"
        "\"fifo_a\":{\"write\":1,\"read\":2,\"count\":3,\"shift_word\":128,\"bytes_remaining\":2,"
        "\"samples\":[-128,0,0,0,0,0,0,0,0,0,0,0,0,0,0,127]},"
        "\"fifo_b\":{\"write\":0,\"read\":0,\"count\":0,\"shift_word\":0,\"bytes_remaining\":0,"
        "\"samples\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},"
        "\"dma1\":{\"next_source\":33554448,\"next_dest\":67109024,\"runs\":5,\"words\":20},"
        "\"dma2\":{\"next_source\":0,\"next_dest\":0,\"runs\":0,\"words\":0}}");
    // The resolution is in the top two bits. Each step halves the cycles per sample and doubles
    // the rate: 512 >> 3 is 64 and 32768 << 3 is 262144. An event still spans 1024 cycles, as 2 *
    // 512 or 16 * 64.
    a.update_soundbias(0xC200);  // resolution 3: 64 cycles a sample
    const std::string fast = r.request("{\"cmd\":\"audio_state\"}");
    EXPECT_EQ(number(fast, "rate"), 262144u);
    EXPECT_EQ(number(fast, "cycles_per_sample"), 64u);
    EXPECT_EQ(number(fast, "samples_per_event"), 16u);
}

TEST(RingCommands, AudioSamplesDrainOnceWithDefaultsAndCaps) {
    Rings r;
    gba::GbaAudio& a = r.audio();
    a.ring_push(1);
    a.ring_push(-1);
    a.ring_push(0x1234);
    // A max of 0 is a real request for nothing, not a missing value: all three samples are still
    // there for the next requests.
    EXPECT_EQ(r.request("{\"cmd\":\"audio_samples\",\"max\":0}"),
              "{\"ok\":true,\"rate\":32768,\"count\":0,\"samples_generated\":3,\"data\":\"\"}");
    // "max" wins over "count".
    EXPECT_EQ(r.request("{\"cmd\":\"audio_samples\",\"count\":1,\"max\":2}"),
              "{\"ok\":true,\"rate\":32768,\"count\":2,\"samples_generated\":3,\"data\":\"0100ffff\"}");
    // Samples are hex text with the low byte first, so 0x1234 reads "3412". samples_generated
    // stays at 3 because draining does not lower it.
    EXPECT_EQ(r.request("{\"cmd\":\"audio_samples\"}"),
              "{\"ok\":true,\"rate\":32768,\"count\":1,\"samples_generated\":3,\"data\":\"3412\"}");
    EXPECT_EQ(number(r.request("{\"cmd\":\"audio_samples\"}"), "count"), 0u);  // nothing twice

    // More pushes than the ring can hold. A full ring keeps kRingSize - 1 samples, as the two
    // drains below add up to.
    for (int i = 0; i < 20000; ++i) a.ring_push(static_cast<std::int16_t>(i));
    // Without max or count a request takes at most 4096 samples.
    EXPECT_EQ(number(r.request("{\"cmd\":\"audio_samples\"}"), "count"), 4096u);
    EXPECT_EQ(number(r.request("{\"cmd\":\"audio_samples\",\"max\":100000}"), "count"),
              gba::GbaAudio::kRingSize - 1 - 4096);
}

TEST(RingCommands, AudioCapCopiesByStartAndCount) {
    Rings r;
    gba::GbaAudio& a = r.audio();
    // With nothing captured, "first" still echoes the requested start although head is 0.
    const std::string empty = r.request("{\"cmd\":\"audio_cap\",\"start\":7}");
    EXPECT_EQ(empty,
              "{\"ok\":true,\"rate\":32768,\"count\":0,\"first\":7,\"head\":0,\"oldest\":0,\"mixed\":\"\","
              "\"ch1\":\"\",\"ch2\":\"\",\"ch3\":\"\",\"ch4\":\"\",\"direct_a\":\"\",\"direct_b\":\"\"}");
    // The pushes move head to 3; records 1 and 2 are then filled by hand, each with the mixed
    // value followed by the six channels in reply order.
    for (int i = 0; i < 3; ++i) a.ring_push(0);
    a.capture[1] = {2, {3, 4, 5, 6, 7, 8}};
    a.capture[2] = {-2, {-3, -4, -5, -6, -7, -8}};
    // "count" wins over "max"; by default the newest records.
    EXPECT_EQ(
        r.request("{\"cmd\":\"audio_cap\",\"max\":1,\"count\":2}"),
        "{\"ok\":true,\"rate\":32768,\"count\":2,\"first\":1,\"head\":3,\"oldest\":0,\"mixed\":\"0200feff\","
        "\"ch1\":\"0300fdff\",\"ch2\":\"0400fcff\",\"ch3\":\"0500fbff\",\"ch4\":\"0600faff\","
        "\"direct_a\":\"0700f9ff\",\"direct_b\":\"0800f8ff\"}");
    // A start equal to head is past the newest record, so nothing is copied.
    EXPECT_EQ(number(r.request("{\"cmd\":\"audio_cap\",\"start\":3}"), "count"), 0u);

    // Past a whole ring: a start older than the ring begins at the oldest held.
    a.samples_generated = gba::GbaAudio::kCaptureSize + 100;
    // Head is now kCaptureSize + 100, so records 0 to 99 are gone and the copy starts at 100.
    const std::string old = r.request("{\"cmd\":\"audio_cap\",\"start\":0,\"count\":5}");
    EXPECT_EQ(number(old, "first"), 100u);
    EXPECT_EQ(number(old, "oldest"), 100u);
    EXPECT_EQ(number(old, "count"), 5u);
    // An oversized count is cut to one full ring.
    EXPECT_EQ(number(r.request("{\"cmd\":\"audio_cap\",\"count\":999999999}"), "count"),
              gba::GbaAudio::kCaptureSize);
}

TEST(RingCommands, AudioTraceIsEmptyWhileTheTraceIsOff) {
    Rings r;
    EXPECT_EQ(r.request("{\"cmd\":\"audio_trace\",\"max\":1000}"),
              "{\"ok\":true,\"enabled\":false,\"entries\":[]}");
}

TEST(RingCommands, InterruptLogGivesTheNewestRecords) {
    Rings r;
    EXPECT_EQ(r.request("{\"cmd\":\"irq_cap\"}"), "{\"ok\":true,\"total\":0,\"count\":0,\"entries\":[]}");
    // The record takes its cycle stamp from this global, so it has to be set before each call.
    g_runtime_cycles = 1000;
    runtime_irq_log_record(1, 0x08000200, 0x1F);
    g_runtime_cycles = 2000;
    runtime_irq_log_record(8, 0x08000300, 0x3F);
    // One record is asked for and the newer one comes back, with 0x08000300 as 134218496 and 0x3F
    // as 63. "total" still counts both.
    EXPECT_EQ(r.request("{\"cmd\":\"irq_cap\",\"count\":1,\"max\":5}"),
              "{\"ok\":true,\"total\":2,\"count\":1,\"entries\":[{\"cycle\":2000,\"src\":8,\"ret\":134218496,"
              "\"cpsr\":63,\"from_halt\":0}]}");
    EXPECT_EQ(number(r.request("{\"cmd\":\"irq_cap\"}"), "count"), 2u);
}

TEST(RingCommands, TraceCommandsHonourZeroAndCaps) {
    Rings r;
    std::uint32_t asked = 0;
    // Stands in for the trace source: it notes how many entries the command asked for and delivers
    // none.
    r.ctx.runtime_trace = [&](RuntimeTraceEntry*, std::uint32_t max) {
        asked = max;
        return 0u;
    };
    r.request("{\"cmd\":\"runtime_trace\",\"max\":5000}");
    EXPECT_EQ(asked, 4096u);
    r.request("{\"cmd\":\"runtime_trace\",\"count\":7}");
    EXPECT_EQ(asked, 7u);
    // A marker no request here uses; if it survives, the callback was not called for a max of 0.
    asked = 99;
    EXPECT_EQ(r.request("{\"cmd\":\"runtime_trace\",\"max\":0}"),
              "{\"ok\":true,\"enabled\":false,\"count\":0,\"entries\":[]}");
    EXPECT_EQ(asked, 99u);  // nothing asked for nothing
}

TEST(RingCommands, MmioCaptureCopiesFromTheOldestHeld) {
    Rings r;
    // Turned on before the writes so that they are recorded; the reply must show "enabled" as
    // true.
    gba::io_diag_internal::override_switches_for_testing(true, false);
    for (std::uint32_t i = 0; i < 5; ++i) r.tm.bus->write16(0x04000010, static_cast<std::uint16_t>(i));
    const std::string newest = r.request("{\"cmd\":\"mmio_cap\",\"count\":2}");
    EXPECT_EQ(number(newest, "total"), 5u);
    // Five writes less the two asked for puts the start at index 3, and the last entry holds value
    // 4.
    EXPECT_EQ(number(newest, "first"), 3u);
    EXPECT_EQ(number(newest, "count"), 2u);
    EXPECT_NE(newest.find("\"addr\":67108880,\"value\":4,\"size\":2"), std::string::npos) << newest;
    EXPECT_NE(newest.find("\"enabled\":true"), std::string::npos);
    const std::string none = r.request("{\"cmd\":\"mmio_cap\",\"start\":9}");
    EXPECT_EQ(number(none, "first"), 9u);
    EXPECT_EQ(number(none, "count"), 0u);

    // Once the ring has wrapped, a start below the oldest held begins there.
    for (std::uint32_t i = 0; i < gba::kMmioCapEntries; ++i) r.tm.bus->write16(0x04000012, 1);
    const std::string old = r.request("{\"cmd\":\"mmio_cap\",\"start\":0,\"count\":3}");
    EXPECT_EQ(number(old, "oldest"), 5u);
    EXPECT_EQ(number(old, "first"), 5u);
    EXPECT_EQ(number(old, "count"), 3u);
}

}  // namespace
