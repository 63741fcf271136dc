#pragma once
// A small guest image for finder tests: bytes at a base address, filled with
// 0xEE (undefined as an ARM word and as a Thumb halfword, so walks stop at
// the end of what a test writes), and helpers to place encoded instructions.
// Each instruction is written with its assembly beside it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "translator/finder/function_finder.h"

namespace halvex::test {

inline constexpr std::uint8_t kUndefinedFill = 0xEE;

struct TestImage {
    std::uint32_t base;
    std::vector<std::uint8_t> bytes;

    explicit TestImage(std::uint32_t base_address = 0x08000000, std::size_t size = 0x1000)
        : base(base_address), bytes(size, kUndefinedFill) {}

    void word(std::uint32_t address, std::uint32_t value) {
        const std::size_t at = address - base;
        for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void half(std::uint32_t address, std::uint16_t value) {
        const std::size_t at = address - base;
        bytes.at(at) = static_cast<std::uint8_t>(value);
        bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
    }
    // ARM words from address on.
    void arm(std::uint32_t address, std::initializer_list<std::uint32_t> words) {
        for (std::uint32_t w : words) {
            word(address, w);
            address += 4;
        }
    }
    // Thumb halfwords from address on.
    void thumb(std::uint32_t address, std::initializer_list<std::uint16_t> halves) {
        for (std::uint16_t h : halves) {
            half(address, h);
            address += 2;
        }
    }
};

// Common encodings.
inline constexpr std::uint32_t kArmNop = 0xE1A00000;     // mov r0, r0
inline constexpr std::uint32_t kArmBxLr = 0xE12FFF1E;    // bx lr
inline constexpr std::uint32_t kArmPushLr = 0xE92D4010;  // push {r4, lr}
inline constexpr std::uint16_t kThumbNop = 0x46C0;       // mov r8, r8
inline constexpr std::uint16_t kThumbBxLr = 0x4770;      // bx lr
inline constexpr std::uint16_t kThumbPushLr = 0xB510;    // push {r4, lr}

// ARM B or BL from `from` to `to` under condition `cond` (14: always).
inline std::uint32_t arm_b(std::uint32_t from, std::uint32_t to, bool link = false, std::uint32_t cond = 14) {
    return cond << 28 | (link ? 0x0B000000u : 0x0A000000u) | (((to - from - 8) >> 2) & 0xFFFFFF);
}

// Thumb conditional branch (condition 0-13) from `from` to `to`.
inline std::uint16_t thumb_b_cond(std::uint32_t cond, std::uint32_t from, std::uint32_t to) {
    return static_cast<std::uint16_t>(0xD000 | cond << 8 | (((to - from - 4) >> 1) & 0xFF));
}

// Thumb unconditional branch from `from` to `to`.
inline std::uint16_t thumb_b(std::uint32_t from, std::uint32_t to) {
    return static_cast<std::uint16_t>(0xE000 | (((to - from - 4) >> 1) & 0x7FF));
}

// Thumb long branch with link from `from` to `to`: the two halves.
inline std::uint16_t thumb_bl_hi(std::uint32_t from, std::uint32_t to) {
    return static_cast<std::uint16_t>(0xF000 | (((to - from - 4) >> 12) & 0x7FF));
}
inline std::uint16_t thumb_bl_lo(std::uint32_t from, std::uint32_t to) {
    return static_cast<std::uint16_t>(0xF800 | (((to - from - 4) >> 1) & 0x7FF));
}

// Condition codes.
inline constexpr std::uint32_t kEq = 0, kNe = 1, kCs = 2, kCc = 3, kHi = 8, kLs = 9;

inline const Function* find_function(const FunctionFinder& finder, std::uint32_t start, CpuMode mode) {
    for (const Function& f : finder.functions) {
        if (f.start == start && f.mode == mode) return &f;
    }
    return nullptr;
}

}  // namespace halvex::test
