// The BIOS's decompressors and unfilters: LZ77, Huffman, run length and the
// 8- and 16-bit difference filters. The work-RAM forms write bytes; the
// video-RAM forms write 16 bits at a time, because video RAM ignores byte
// writes to most of its space.

#include <algorithm>
#include <cstdint>

#include "runtime/abi/arm_cpu_state.h"
#include "runtime/abi/bus_access.h"
#include "runtime/bios_hle/bios_hle_services.h"

namespace halvex::runtime::bios_hle {

namespace {

// Output bytes at consecutive addresses. In the halfword form a byte at an
// even address is held until the byte at the following odd address arrives,
// and the pair is written as one halfword (held byte low); a byte left
// unpaired is never written.
class ByteSink {
public:
    ByteSink(std::uint32_t dst, bool halfwords) : dst_(dst), halfwords_(halfwords) {}

    void put(std::uint8_t b) {
        if (!halfwords_) {
            bus_write_u8(dst_, b);
        } else if ((dst_ & 1u) == 0) {
            held_ = b;
            holding_ = true;
        } else if (holding_) {
            bus_write_u16(dst_ - 1, static_cast<std::uint16_t>(held_ | b << 8));
            holding_ = false;
        }
        ++dst_;
    }

    // The byte `back` + 1 places behind the next one, as the BIOS reads it
    // back: the halfword form reads the aligned halfword that holds it.
    std::uint8_t read_back(std::uint32_t back) const {
        const std::uint32_t a = dst_ - back - 1;
        if (!halfwords_) return bus_read_u8(a);
        return static_cast<std::uint8_t>(bus_read_u16(a & ~1u) >> ((a & 1u) * 8));
    }

    // Leaves an unpaired byte behind and moves to the next even address.
    void align_to_halfword() {
        holding_ = false;
        dst_ = (dst_ + 1) & ~1u;
    }

    std::uint32_t address() const { return dst_; }

private:
    std::uint32_t dst_;
    bool halfwords_;
    std::uint8_t held_ = 0;
    bool holding_ = false;
};

// Bits 8-31 of a compression header: the decompressed size in bytes.
std::int64_t declared_size(std::uint32_t header) {
    return header >> 8;
}

}  // namespace

std::uint32_t service_lz77(bool halfwords) {
    const std::uint32_t start = g_cpu.R[0];
    std::int64_t size = declared_size(bus_read_u32(start));
    std::uint32_t src = start + 4;
    std::uint32_t cycles = 20;
    if (size == 0) {
        g_cpu.R[0] = src;
        g_cpu.R[3] = 0;
        return cycles;
    }
    ByteSink out(g_cpu.R[1], halfwords);
    while (size > 0) {
        const std::uint8_t flags = bus_read_u8(src++);
        cycles += 14;
        for (int item = 7; item >= 0 && size > 0; --item) {
            if (((flags >> item) & 1u) == 0) {
                out.put(bus_read_u8(src++));
                --size;
                cycles += 32;
                continue;
            }
            const std::uint32_t b0 = bus_read_u8(src++);
            const std::uint32_t b1 = bus_read_u8(src++);
            const std::uint32_t length = (b0 >> 4) + 3;
            const std::uint32_t back = ((b0 & 0xFu) << 8) | b1;
            // Copied byte by byte, so an overlapping copy repeats data; the
            // whole reference is copied even past the declared size.
            for (std::uint32_t i = 0; i < length; ++i) out.put(out.read_back(back));
            size = std::max<std::int64_t>(0, size - length);
            cycles += halfwords ? 14 * (b0 >> 4) + 74 : 10 * (b0 >> 4) + 62;
        }
    }
    g_cpu.R[0] = src;
    g_cpu.R[1] = out.address();
    g_cpu.R[3] = 0;
    return cycles;
}

std::uint32_t service_huffman() {
    const std::uint32_t header_addr = g_cpu.R[0] & ~3u;
    const std::uint32_t header = bus_read_u32(header_addr);
    std::uint32_t data_bits = header & 0xFu;
    if (data_bits == 0) data_bits = 8;
    if (32 % data_bits != 0 || data_bits == 1) return 45;

    const std::uint32_t root = header_addr + 5;
    std::uint32_t stream = header_addr + 6 + 2 * bus_read_u8(header_addr + 4);
    std::uint32_t dst = g_cpu.R[1];
    std::int64_t remaining = declared_size(header);
    // A tree that keeps walking without reaching data would read forever: no
    // code of a real tree is longer than 256 bits, so the stream is cut
    // there.
    const std::int64_t symbols = (remaining * 8 + data_bits - 1) / data_bits;
    std::int64_t words_left = symbols * 8 + 1;

    const std::uint32_t data_mask = (1u << data_bits) - 1;
    std::uint32_t node = root;
    std::uint32_t value = bus_read_u8(root);
    std::uint32_t acc = 0;
    std::uint32_t acc_bits = 0;
    while (remaining > 0 && words_left-- > 0) {
        const std::uint32_t word = bus_read_u32(stream);
        stream += 4;
        for (int bit = 31; bit >= 0 && remaining > 0; --bit) {
            const std::uint32_t taken = (word >> bit) & 1u;
            const std::uint32_t next = (node & ~1u) + 2 * (value & 0x3Fu) + 2 + taken;
            const bool is_data = (value & (taken ? 0x40u : 0x80u)) != 0;
            if (!is_data) {
                node = next;
                value = bus_read_u8(next);
                continue;
            }
            acc |= (bus_read_u8(next) & data_mask) << acc_bits;
            acc_bits += data_bits;
            node = root;
            value = bus_read_u8(root);
            if (acc_bits == 32) {
                bus_write_u32(dst, acc);
                dst += 4;
                remaining -= 4;
                acc = 0;
                acc_bits = 0;
            }
        }
    }
    g_cpu.R[0] = stream;
    g_cpu.R[1] = dst;
    return 45;
}

std::uint32_t service_run_length(bool halfwords) {
    const std::uint32_t declared = bus_read_u32(g_cpu.R[0] & ~3u) >> 8;
    std::int64_t size = declared;
    std::uint32_t src = g_cpu.R[0] + 4;
    const std::uint32_t start = g_cpu.R[1];
    ByteSink out(start, halfwords);
    while (size > 0) {
        const std::uint32_t flag = bus_read_u8(src++);
        if (flag & 0x80u) {
            const std::uint8_t b = bus_read_u8(src++);
            const std::int64_t n = std::min<std::int64_t>((flag & 0x7Fu) + 3, size);
            for (std::int64_t i = 0; i < n; ++i) out.put(b);
            size -= n;
        } else {
            const std::int64_t n = std::min<std::int64_t>((flag & 0x7Fu) + 1, size);
            for (std::int64_t i = 0; i < n; ++i) out.put(bus_read_u8(src++));
            size -= n;
        }
    }
    // Zero padding up to the next multiple of 4 of the declared size.
    const std::uint32_t end = start + ((declared + 3u) & ~3u);
    if (!halfwords) {
        while (out.address() != end) out.put(0);
    } else {
        out.align_to_halfword();
        for (std::uint32_t a = out.address(); a < end; a += 2) bus_write_u16(a, 0);
    }
    g_cpu.R[0] = src;
    g_cpu.R[1] = end;
    return 45;
}

std::uint32_t service_diff8(bool halfwords) {
    const std::uint32_t header_addr = g_cpu.R[0] & ~3u;
    std::int64_t remaining = declared_size(bus_read_u32(header_addr));
    std::uint32_t src = header_addr + 4;
    std::uint32_t dst = g_cpu.R[1];
    std::uint8_t sum = 0;
    while (remaining > 0) {
        sum = static_cast<std::uint8_t>(sum + bus_read_u8(src++));
        if (!halfwords) {
            bus_write_u8(dst++, sum);
            --remaining;
            continue;
        }
        // Two sums per halfword; an odd size takes one more source byte.
        const std::uint8_t low = sum;
        sum = static_cast<std::uint8_t>(sum + bus_read_u8(src++));
        bus_write_u16(dst, static_cast<std::uint16_t>(low | sum << 8));
        dst += 2;
        remaining -= 2;
    }
    g_cpu.R[0] = src;
    g_cpu.R[1] = dst;
    return 45;
}

std::uint32_t service_diff16() {
    const std::uint32_t header_addr = g_cpu.R[0] & ~3u;
    const std::uint32_t size = bus_read_u32(header_addr) >> 8;
    const std::uint32_t produced = size == 0 ? 0 : ((size - 1) & ~1u) + 2;
    std::uint32_t src = header_addr + 4;
    std::uint32_t dst = g_cpu.R[1];
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < produced; i += 2, src += 2, dst += 2) {
        sum = static_cast<std::uint16_t>(sum + bus_read_u16(src));
        bus_write_u16(dst, sum);
    }
    g_cpu.R[0] = src;
    g_cpu.R[1] = dst;
    return 45;
}

}  // namespace halvex::runtime::bios_hle
