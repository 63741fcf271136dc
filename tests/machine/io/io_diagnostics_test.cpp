// The unhandled-access report, the I/O write capture ring and its queries,
// and the state hash and dump.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/audio/gba_audio.h"
#include "machine/bus/gba_bus.h"
#include "machine/io/cpu_clock.h"
#include "machine/io/mmio_capture.h"

namespace {

using gba::MmioCapEntry;
namespace diag = gba::io_diag_internal;

// Stands in for whoever runs the processor: the clock and program counter the
// diagnostics read, installed while alive.
struct FakeCpuClock {
    std::uint64_t cycles = 0;
    std::uint32_t pc = 0;
    FakeCpuClock() {
        gba::set_cpu_clock_hooks({this, [](void* c) { return static_cast<FakeCpuClock*>(c)->cycles; },
                                  [](void* c) { return static_cast<FakeCpuClock*>(c)->pc; }});
    }
    ~FakeCpuClock() { gba::set_cpu_clock_hooks({}); }
    FakeCpuClock(const FakeCpuClock&) = delete;
    FakeCpuClock& operator=(const FakeCpuClock&) = delete;
};

TEST(IoDiagnostics, SwitchRules) {
    struct Case {
        const char* cap;
        const char* dump;
        bool on;
    };
    const Case capture[] = {{nullptr, nullptr, false}, {"0", nullptr, false}, {"", "mmio.csv", true},
                            {"1", nullptr, true},      {"yes", "", true},     {"0", "", false},
                            {"00", "x", true},         {nullptr, "", false}};
    for (const Case& c : capture)
        EXPECT_EQ(diag::capture_switch(c.cap, c.dump), c.on)
            << (c.cap ? c.cap : "(unset)") << " / " << (c.dump ? c.dump : "(unset)");
    EXPECT_FALSE(diag::verbose_switch(nullptr));
    EXPECT_FALSE(diag::verbose_switch(""));
    EXPECT_FALSE(diag::verbose_switch("0"));
    EXPECT_FALSE(diag::verbose_switch("0x1"));
    EXPECT_TRUE(diag::verbose_switch("1"));
    EXPECT_TRUE(diag::verbose_switch("on"));
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        diag::override_switches_for_testing(true, false);
        bus = std::make_unique<gba::GbaBus>();
    }
    void TearDown() override { diag::override_switches_for_testing(false, false); }
    // The entries captured since `from`.
    std::vector<MmioCapEntry> since(std::uint64_t from) {
        std::vector<MmioCapEntry> out(gba::gba_mmio_cap_total() - from);
        std::uint64_t actual = 0;
        out.resize(gba::gba_mmio_cap_query(from, out.size(), out.data(), actual));
        EXPECT_EQ(actual, from);
        return out;
    }
    std::unique_ptr<gba::GbaBus> bus;
    FakeCpuClock cpu;
};

TEST_F(CaptureTest, EachBusWriteIsOneEntryWithTimeAndPc) {
    EXPECT_TRUE(gba::gba_mmio_cap_enabled());
    const std::uint64_t from = gba::gba_mmio_cap_total();
    cpu.pc = 0x08000ABC;
    cpu.cycles = 123456;
    bus->write32(0x04000200, 0x00010001);  // one word, not its two halves
    bus->write32(0x040000A0, 0x11223344);  // a FIFO word
    bus->write8(0x04000410, 0x5A);         // the ignored byte
    bus->write16(0x04000400, 1);           // out of range: not captured
    bus->read16(0x04000200);               // reads are not captured
    bus->io.request_irq(1);                // nor register changes without a bus write
    const std::vector<MmioCapEntry> got = since(from);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].address, 0x04000200u);
    EXPECT_EQ(got[0].size, 4u);
    EXPECT_EQ(got[0].value, 0x00010001u);
    EXPECT_EQ(got[0].pc, 0x08000ABCu);
    EXPECT_EQ(got[0].cycle, 123456u);
    EXPECT_EQ(got[1].address, 0x040000A0u);
    EXPECT_EQ(got[1].size, 4u);
    EXPECT_EQ(got[2].address, 0x04000410u);
    EXPECT_EQ(got[2].size, 1u);
    EXPECT_EQ(got[2].value, 0x5Au);
}

TEST_F(CaptureTest, RingKeepsTheNewestEntriesAndPages) {
    for (std::uint32_t i = 0; i <= gba::kMmioCapEntries; ++i)
        bus->write16(0x04000010, static_cast<std::uint16_t>(i));
    const std::uint64_t total = gba::gba_mmio_cap_total();
    ASSERT_GT(total, gba::kMmioCapEntries);
    EXPECT_EQ(gba::gba_mmio_cap_oldest(), total - gba::kMmioCapEntries);

    MmioCapEntry page[3];
    std::uint64_t actual = 99;
    EXPECT_EQ(gba::gba_mmio_cap_query(0, 3, page, actual), 3u);
    EXPECT_EQ(actual, gba::gba_mmio_cap_oldest());  // raised to the oldest held
    EXPECT_EQ(gba::gba_mmio_cap_query(actual + 3, 3, page + 0, actual), 3u);
    EXPECT_EQ(gba::gba_mmio_cap_query(total - 2, 3, page, actual), 2u);
    EXPECT_EQ(page[1].value, gba::kMmioCapEntries & 0xFFFF);  // the last write
    EXPECT_EQ(gba::gba_mmio_cap_query(total, 3, page, actual), 0u);
    actual = 0;
    EXPECT_EQ(gba::gba_mmio_cap_query(total - 5, 0, page, actual), 0u);
    EXPECT_EQ(actual, total - 5);
    EXPECT_EQ(gba::gba_mmio_cap_query(total - 5, 3, nullptr, actual), 0u);
}

TEST_F(CaptureTest, NothingIsCapturedWhileOff) {
    diag::override_switches_for_testing(false, false);
    const std::uint64_t total = gba::gba_mmio_cap_total();
    bus->write16(0x04000010, 1);
    EXPECT_EQ(gba::gba_mmio_cap_total(), total);
    EXPECT_EQ(gba::gba_mmio_cap_oldest(), 0u);
    MmioCapEntry e;
    std::uint64_t actual = 0;
    EXPECT_EQ(gba::gba_mmio_cap_query(0, 1, &e, actual), 0u);
}

TEST(IoDiagnostics, EachDistinctUnhandledAccessIsReportedOnce) {
    diag::override_switches_for_testing(false, true);
    gba::GbaIo io;
    FakeCpuClock cpu;
    cpu.pc = 0x03000010;
    cpu.cycles = 42;
    ::testing::internal::CaptureStderr();
    io.read16(0x400);
    io.read16(0x400);
    io.read8(0x400);
    io.write8(0x400, 0x77);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(io.io_unhandled, 4u);
    EXPECT_EQ(err,
              "[gba:io] unhandled R2 @ 0x04000400 = 0x0 pc=0x03000010 cycles=42\n"
              "[gba:io] unhandled R1 @ 0x04000400 = 0x0 pc=0x03000010 cycles=42\n"
              "[gba:io] unhandled W1 @ 0x04000400 = 0x77 pc=0x03000010 cycles=42\n");

    // 64 distinct accesses are reported, then one notice, then nothing.
    ::testing::internal::CaptureStderr();
    for (std::uint32_t k = 3; k < 64; ++k) io.read32(0x400 + 4 * k);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("R4 @ 0x040004fc"), std::string::npos);
    ::testing::internal::CaptureStderr();
    io.read32(0x1000);
    io.read32(0x1004);
    io.read16(0x400);  // already reported
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err,
        "[gba:io] further unhandled-I/O warnings suppressed; the aggregate io_unhandled counter remains "
        "available\n");
    EXPECT_EQ(io.io_unhandled, 4u + 61u + 3u);
    diag::override_switches_for_testing(false, false);
}

TEST(IoDiagnostics, StateDumpAndHash) {
    gba::GbaIo io;
    io.write16(0x200, 0x0081);
    io.request_irq(1);
    io.write16(0x208, 1);
    io.write16(0x204, 0x4317);
    io.write16(0x104, 0xFFF0);
    io.write16(0x106, 0x0081);
    io.timer_prescale_acc[1] = 5;
    io.dma_next_source[3] = 0x08000010;
    char buf[512];
    const int n = io.cosim_dump(buf, sizeof buf);
    EXPECT_EQ(std::string(buf),
              "ie 0081 if 0001 ime 1 dispstat 0000 waitcnt 4317 halted 0"
              " t0_cnt 0000 t0_rld 0000 t0_ctl 0000 t0_acc 00000000"
              " t1_cnt fff0 t1_rld fff0 t1_ctl 0081 t1_acc 00000005"
              " t2_cnt 0000 t2_rld 0000 t2_ctl 0000 t2_acc 00000000"
              " t3_cnt 0000 t3_rld 0000 t3_ctl 0000 t3_acc 00000000"
              " d0_src 00000000 d0_dst 00000000 d1_src 00000000 d1_dst 00000000"
              " d2_src 00000000 d2_dst 00000000 d3_src 08000010 d3_dst 00000000\n");
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    // A short buffer holds the cut first piece; the result is that piece's length.
    char small[10];
    EXPECT_EQ(io.cosim_dump(small, sizeof small), 57);
    EXPECT_STREQ(small, "ie 0081 i");

    // FNV-1a from this system's starting value over regs, halted and the
    // timer and DMA fields, little-endian.
    std::vector<std::uint8_t> bytes(io.regs, io.regs + sizeof io.regs);
    bytes.push_back(io.halted);
    auto put = [&](std::uint64_t v, int n_bytes) {
        for (int i = 0; i < n_bytes; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (auto v : io.timer_reload) put(v, 2);
    for (auto v : io.timer_counter) put(v, 2);
    for (auto v : io.timer_control) put(v, 2);
    for (auto v : io.timer_prescale_acc) put(v, 4);
    for (auto v : io.dma_next_source) put(v, 4);
    for (auto v : io.dma_next_dest) put(v, 4);
    ASSERT_EQ(bytes.size(), 1097u);
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    EXPECT_EQ(io.cosim_hash(), h);
    io.halted = true;
    EXPECT_NE(io.cosim_hash(), h);
}

}  // namespace
