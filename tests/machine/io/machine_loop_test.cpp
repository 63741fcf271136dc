// The machine as the test runner drives it: a program that enables the
// VBlank interrupt and halts in a loop is woken once per frame, and its
// handler (in a tiny BIOS) counts the frames and acknowledges the flag.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/machine_runner.h"

namespace {

using machine_test::MachineRunner;
using machine_test::u32;
using machine_test::u8;

std::vector<u8> words_to_bytes(const std::vector<u32>& words, std::size_t size) {
    std::vector<u8> out(size, 0);
    std::memcpy(out.data(), words.data(), words.size() * 4);
    return out;
}

TEST(MachineLoop, VblankInterruptWakesHaltEveryFrame) {
    // At 0x08000000: enable the VBlank interrupt in DISPSTAT, IE and IME,
    // clear the CPSR I bit, then halt forever.
    const std::vector<u32> rom = {
        0xE3A00301,  // mov r0, #0x04000000
        0xE3A01008,  // mov r1, #8
        0xE1C010B4,  // strh r1, [r0, #4]
        0xE3A01001,  // mov r1, #1
        0xE2802C02,  // add r2, r0, #0x200
        0xE1C210B0,  // strh r1, [r2]
        0xE5821008,  // str r1, [r2, #8]
        0xE10F2000,  // mrs r2, cpsr
        0xE3C22080,  // bic r2, r2, #0x80
        0xE121F002,  // msr cpsr_c, r2
        0xE2803C03,  // loop: add r3, r0, #0x300
        0xE5C31001,  // strb r1, [r3, #1]   (HALTCNT)
        0xEAFFFFFC,  // b loop
    };
    // At the IRQ vector 0x18: acknowledge VBlank, count in IWRAM, return.
    std::vector<u32> bios(6, 0xEAFFFFFE);
    const u32 handler[] = {
        0xE3A03301,  // mov r3, #0x04000000
        0xE2833C02,  // add r3, r3, #0x200
        0xE3A02001,  // mov r2, #1
        0xE1C320B2,  // strh r2, [r3, #2]
        0xE3A03403,  // mov r3, #0x03000000
        0xE5932000,  // ldr r2, [r3]
        0xE2822001,  // add r2, r2, #1
        0xE5832000,  // str r2, [r3]
        0xE25EF004,  // subs pc, lr, #4
    };
    bios.insert(bios.end(), std::begin(handler), std::end(handler));

    auto m = std::make_unique<MachineRunner>();
    m->use_bios_image(words_to_bytes(bios, 0x4000));
    m->load_rom(words_to_bytes(rom, 0x200));
    m->start_after_bios();
    const auto st = m->run_frames(10, false);
    EXPECT_EQ(st.reason, machine_test::StopReason::FrameLimit);
    const u32 counted = m->bus().read32(0x03000000);
    EXPECT_GE(counted, 9u);
    EXPECT_LE(counted, 10u);
    // Halted between interrupts: a handful of instructions per frame.
    EXPECT_LT(st.instructions, 10u * 40u);
    EXPECT_EQ(m->bus().io.if_reg(), 0);
    EXPECT_TRUE(m->ppu().latched);
}

}  // namespace
