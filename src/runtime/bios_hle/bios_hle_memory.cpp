// The BIOS's memory services: copies and fills, the affine parameter sets,
// bit unpacking and the sound bias. Every access goes through the guest bus
// entry points with the address as computed.

#include <cmath>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bus_access.h"
#include "runtime/bios_hle/bios_hle_services.h"

namespace halvex::runtime::bios_hle {

namespace {

// Each service reads its arguments from R0-R3, walks guest memory in ascending order and returns a
// cycle figure for dispatch to charge. The two copy services share copy_units, and the two affine
// services build their matrices with rotation and store them through fixed_8_8. Only bit unpacking
// advances R0 and R1; the others leave the registers as they were.
constexpr std::uint32_t kCountMask = 0x1FFFFF;
constexpr std::uint32_t kFillBit = 1u << 24;
constexpr std::uint32_t kWordUnitsBit = 1u << 26;
constexpr float kPi = 3.1415927f;

// Copies or fills n units of 2 or 4 bytes, one read and one write each.
void copy_units(std::uint32_t src, std::uint32_t dst, std::uint32_t n, bool words, bool fill) {
    const std::uint32_t size = words ? 4 : 2;
    for (std::uint32_t i = 0; i < n; ++i) {
        // A fill rereads the same source unit each time. In a copy each unit is written before the
        // next is read, so a destination one unit above the source spreads the first unit over the
        // whole range.
        const std::uint32_t from = fill ? src : src + i * size;
        if (words) {
            bus_write_u32(dst + i * size, bus_read_u32(from));
        } else {
            bus_write_u16(dst + i * size, bus_read_u16(from));
        }
    }
}

// The product times 256, truncated toward zero.
std::uint32_t fixed_8_8(float v) {
    return truncate_to_u32(v * 256.0f);
}

// A 2x2 matrix by rows: pa and pb give x, pc and pd give y.
struct Rotation {
    float pa, pb, pc, pd;
};

// Scales in 8.8 fixed point; the angle's high byte gives 256 steps a turn.
Rotation rotation(std::uint32_t scale_x, std::uint32_t scale_y, std::uint32_t angle) {
    // The cast through int16_t restores the sign lost in the zero-extended bus read: 0xFF00
    // becomes -256, a scale of -1.0.
    const float sx = static_cast<float>(static_cast<std::int16_t>(scale_x)) / 256.0f;
    const float sy = static_cast<float>(static_cast<std::int16_t>(scale_y)) / 256.0f;
    // For example 0x4000 gives step 64, and 64/128 of pi is a quarter turn; 0x40FF gives the same,
    // its low byte being dropped.
    const float theta = static_cast<float>((angle & 0xFFFFu) >> 8) * (1.0f / 128.0f) * kPi;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    return {sx * c, -sx * s, sy * s, sy * c};
}

}  // namespace

std::uint32_t service_cpu_set() {
    const std::uint32_t control = g_cpu.R[2];
    const std::uint32_t n = control & kCountMask;
    copy_units(g_cpu.R[0], g_cpu.R[1], n, (control & kWordUnitsBit) != 0, (control & kFillBit) != 0);
    return 2 * n + 10;
}

// Units are words whatever bit 26 of R2 holds.
std::uint32_t service_cpu_fast_set() {
    const std::uint32_t control = g_cpu.R[2];
    const std::uint32_t n = control & kCountMask;
    copy_units(g_cpu.R[0], g_cpu.R[1], n, true, (control & kFillBit) != 0);
    return 2 * n + 10;
}

// The count is signed, so zero or a negative value writes nothing and costs 10 cycles. Source
// entries are 20 bytes apart, of which 18 are read.
std::uint32_t service_bg_affine_set() {
    const auto count = static_cast<std::int32_t>(g_cpu.R[2]);
    std::uint32_t src = g_cpu.R[0];
    std::uint32_t dst = g_cpu.R[1];
    for (std::int32_t i = 0; i < count; ++i, src += 20, dst += 16) {
        const float cx = static_cast<float>(static_cast<std::int32_t>(bus_read_u32(src))) / 256.0f;
        const float cy = static_cast<float>(static_cast<std::int32_t>(bus_read_u32(src + 4))) / 256.0f;
        const float dx = static_cast<float>(static_cast<std::int16_t>(bus_read_u16(src + 8)));
        const float dy = static_cast<float>(static_cast<std::int16_t>(bus_read_u16(src + 10)));
        const Rotation m = rotation(bus_read_u16(src + 12), bus_read_u16(src + 14), bus_read_u16(src + 16));
        bus_write_u16(dst, static_cast<std::uint16_t>(fixed_8_8(m.pa)));
        bus_write_u16(dst + 2, static_cast<std::uint16_t>(fixed_8_8(m.pb)));
        bus_write_u16(dst + 4, static_cast<std::uint16_t>(fixed_8_8(m.pc)));
        bus_write_u16(dst + 6, static_cast<std::uint16_t>(fixed_8_8(m.pd)));
        // The start point is the centre minus the matrix applied to (dx, dy). With an identity
        // matrix, cx = 100 and dx = 120 give -20, stored as 0xFFFFEC00.
        bus_write_u32(dst + 8, fixed_8_8(cx - (dx * m.pa + dy * m.pb)));
        bus_write_u32(dst + 12, fixed_8_8(cy - (dx * m.pc + dy * m.pd)));
    }
    return count > 0 ? 60 * static_cast<std::uint32_t>(count) + 10 : 10;
}

std::uint32_t service_obj_affine_set() {
    const auto count = static_cast<std::int32_t>(g_cpu.R[2]);
    // Byte distance between the parameters of one set: 2 packs them together, 8 drops them into
    // the gaps between OAM entries, making sets 32 bytes apart.
    const std::uint32_t stride = g_cpu.R[3];
    std::uint32_t src = g_cpu.R[0];
    std::uint32_t dst = g_cpu.R[1];
    for (std::int32_t i = 0; i < count; ++i, src += 8, dst += 4 * stride) {
        const Rotation m = rotation(bus_read_u16(src), bus_read_u16(src + 2), bus_read_u16(src + 4));
        bus_write_u16(dst, static_cast<std::uint16_t>(fixed_8_8(m.pa)));
        bus_write_u16(dst + stride, static_cast<std::uint16_t>(fixed_8_8(m.pb)));
        bus_write_u16(dst + 2 * stride, static_cast<std::uint16_t>(fixed_8_8(m.pc)));
        bus_write_u16(dst + 3 * stride, static_cast<std::uint16_t>(fixed_8_8(m.pd)));
    }
    return count > 0 ? 40 * static_cast<std::uint32_t>(count) + 10 : 10;
}

std::uint32_t service_bit_unpack() {
    const std::uint32_t header = g_cpu.R[2];
    const std::uint32_t length = bus_read_u16(header);
    const std::uint32_t src_width = bus_read_u8(header + 2);
    const std::uint32_t dst_width = bus_read_u8(header + 3);
    const std::uint32_t offset = bus_read_u32(header + 4);
    const bool src_ok = src_width == 1 || src_width == 2 || src_width == 4 || src_width == 8;
    const bool dst_ok = dst_width == 1 || dst_width == 2 || dst_width == 4 || dst_width == 8 ||
                        dst_width == 16 || dst_width == 32;
    // The loops depend on these widths: a source width of 0 would never advance `bit`, and only
    // destination widths that divide 32 make `pos` land exactly on 32. Rejected input leaves R0
    // and R1 unchanged.
    if (!src_ok || !dst_ok || length == 0) return 45;

    const bool zero_data = (offset & 0x80000000u) != 0;
    const std::uint32_t base = offset & 0x7FFFFFFFu;
    const std::uint32_t unit_mask = (1u << src_width) - 1;
    std::uint32_t src = g_cpu.R[0];
    std::uint32_t dst = g_cpu.R[1];
    std::uint32_t acc = 0;
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t byte = bus_read_u8(src++);
        for (std::uint32_t bit = 0; bit < 8; bit += src_width) {
            const std::uint32_t unit = (byte >> bit) & unit_mask;
            // Units are taken from the low bits up, and a zero unit stays zero unless bit 31 of
            // the offset is set. Widening 1 bit to 4 with base 1, byte 0x05 gives 0x00000202, or
            // 0x11111212 with that bit set.
            if (unit != 0 || zero_data) acc |= (unit + base) << pos;
            pos += dst_width;
            // Output leaves in whole words, so bits still short of 32 at the end are not written
            // and R1 does not count them.
            if (pos == 32) {
                bus_write_u32(dst, acc);
                dst += 4;
                acc = 0;
                pos = 0;
            }
        }
    }
    g_cpu.R[0] = src;
    g_cpu.R[1] = dst;
    return 45;
}

std::uint32_t service_sound_bias() {
    bus_write_u16(0x04000088, g_cpu.R[0] != 0 ? 0x0200 : 0x0000);
    return 45;
}

}  // namespace halvex::runtime::bios_hle
