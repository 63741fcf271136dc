// Which loops can only wait: polling loops (a register read and compared,
// a flag tested, a value masked or made relative before the compare) and
// the loops that change their registers as they go, store, call, write R15
// or branch elsewhere.

#include "armv4t/idle_loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "armv4t/arm_decoder.h"
#include "armv4t/thumb_decoder.h"

namespace armv4t {
namespace {

// Address of the first instruction of each loop. The branches are relative, so they close the loop
// only if they resolve to exactly this address.
constexpr u32 kHead = 0x08000100;

std::vector<Instr> thumb_loop(const std::vector<u16>& code) {
    std::vector<Instr> loop;
    // Instructions are decoded two bytes apart, because the decoder turns a branch offset into an
    // absolute target from the address it is given.
    for (std::size_t i = 0; i < code.size(); ++i)
        loop.push_back(ThumbDecoder::decode(code[i], kHead + 2 * static_cast<u32>(i)));
    return loop;
}

std::vector<Instr> arm_loop(const std::vector<u32>& code) {
    std::vector<Instr> loop;
    for (std::size_t i = 0; i < code.size(); ++i)
        loop.push_back(ArmDecoder::decode(code[i], kHead + 4 * static_cast<u32>(i)));
    return loop;
}

TEST(IdleLoop, PollingLoopsAndTheOthers) {
    // Thumb B<cond> back to the head: 0xD0xx with the offset from pc + 4.
    const auto back = [](u16 cond, int instrs_before) {
        // A branch after n instructions sits at head + 2n and counts halfwords from its own
        // address + 4, so the offset is -(n + 2). For n = 2 and NE that is -4, giving 0xD1FC. The
        // mask keeps the sign bits out of the condition field; n may be at most 126.
        return static_cast<u16>(0xD000 | cond << 8 | ((-(instrs_before + 2)) & 0xFF));
    };
    // A wrong count passed to back() is how the "another address" case is made: with 1 instead of
    // 2 the branch lands on the compare at head + 2, not on the load.
    const struct {
        const char* what;
        std::vector<Instr> loop;
        bool idle;
    } kCases[] = {
        {"ldrh r3, [r2]; cmp r3, r0; bne", thumb_loop({0x8813, 0x4283, back(1, 2)}), true},
        {"ldrh r3, [r1]; tst r2, r3; beq", thumb_loop({0x880B, 0x421A, back(0, 2)}), true},
        {"ldr r3, [r2, #4]; cmp r3, #0; beq", thumb_loop({0x6853, 0x2B00, back(0, 2)}), true},
        {"ldrh r3, [r1]; subs r3, r2; lsls; lsrs; cmp r3, r0; bcc",
         thumb_loop({0x880B, 0x1A9B, 0x041B, 0x0C1B, 0x4283, back(3, 5)}), true},
        {"subs r0, #1; bne (a counter)", thumb_loop({0x3801, back(1, 1)}), false},
        {"ldr r3, [r2]; adds r2, #4; cmp r3, #0; beq (a pointer)",
         thumb_loop({0x6813, 0x3204, 0x2B00, back(0, 3)}), false},
        {"ldr r3, [r2]; str r3, [r1]; b (a store)", thumb_loop({0x6813, 0x600B, 0xE7FC}), false},
        {"ldrh r3, [r2]; cmp r3, r0; bne to another address", thumb_loop({0x8813, 0x4283, back(1, 1)}),
         false},
        {"arm: ldrh r3, [r2, #6]; cmp r3, r0; bne", arm_loop({0xE1D230B6, 0xE1530000, 0x1AFFFFFC}), true},
        {"arm: ldr r1, [r0], #4; cmp r1, #0; beq (post-indexed)",
         arm_loop({0xE4901004, 0xE3510000, 0x0AFFFFFC}), false},
        {"arm: ldr r1, [r0]; movne r2, r1; cmp r2, #0; beq (a conditional write keeps a value)",
         arm_loop({0xE5901000, 0x11A02001, 0xE3520000, 0x0AFFFFFB}), false},
        {"arm: ldr r1, [r0]; mul r2, r1, r1; cmp r2, #0; beq",
         arm_loop({0xE5901000, 0xE0020191, 0xE3520000, 0x0AFFFFFB}), true},
        {"arm: ldr r1, [r0]; mov pc, r1 (writes R15)", arm_loop({0xE5901000, 0xE1A0F001}), false},
    };
    for (const auto& c : kCases) EXPECT_EQ(is_idle_loop(c.loop.data(), c.loop.size()), c.idle) << c.what;
    EXPECT_FALSE(is_idle_loop(kCases[0].loop.data(), 1)) << "a branch alone";
    // Tests both sides of the length limit, where n includes the closing branch: exactly the
    // maximum is still accepted, one more is refused.
    for (const std::size_t n : {kIdleLoopMaxInstrs, kIdleLoopMaxInstrs + 1}) {
        // Parentheses matter here: braces would make a vector of two elements. Repeating one load
        // whose base never changes keeps the loop a pure poll, so the length alone decides the
        // result.
        std::vector<u16> code(n - 1, 0x8813);  // ldrh r3, [r2]
        code.push_back(back(1, static_cast<int>(n - 1)));
        const std::vector<Instr> loop = thumb_loop(code);
        EXPECT_EQ(is_idle_loop(loop.data(), loop.size()), n <= kIdleLoopMaxInstrs) << n << " instructions";
    }
}

}  // namespace
}  // namespace armv4t
