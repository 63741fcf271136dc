#pragma once
// Builds IPS, IPS32 and BPS patches byte by byte for the patcher tests, so no
// patch file is ever downloaded or stored.

#include <cstdint>
#include <string>
#include <vector>

#include "common/crc32.h"

namespace halvex::launcher::test {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}

inline void append_be(Bytes& b, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void append_le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// IPS ("PATCH", 3-byte offsets, "EOF") or IPS32 ("IPS32", 4-byte offsets,
// "EEOF"), with or without the end marker.
class IpsBuilder {
public:
    explicit IpsBuilder(bool ips32 = false) : ips32_(ips32) { append(bytes_, ips32 ? "IPS32" : "PATCH"); }

    IpsBuilder& record(std::uint32_t offset, const Bytes& data) {
        append_be(bytes_, offset, ips32_ ? 4 : 3);
        append_be(bytes_, data.size(), 2);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    IpsBuilder& run(std::uint32_t offset, std::uint16_t length, std::uint8_t fill) {
        append_be(bytes_, offset, ips32_ ? 4 : 3);
        append_be(bytes_, 0, 2);
        append_be(bytes_, length, 2);
        bytes_.push_back(fill);
        return *this;
    }
    IpsBuilder& raw(const Bytes& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    Bytes finish(bool end_marker = true) const {
        Bytes b = bytes_;
        if (end_marker) append(b, ips32_ ? "EEOF" : "EOF");
        return b;
    }

private:
    bool ips32_;
    Bytes bytes_;
};

// BPS: header numbers, actions, then the source, target and patch CRC-32s.
class BpsBuilder {
public:
    BpsBuilder(std::uint64_t source_size, std::uint64_t target_size, const std::string& metadata = "") {
        append(bytes_, "BPS1");
        number(source_size);
        number(target_size);
        number(metadata.size());
        append(bytes_, metadata);
    }

    // The variable-length number: seven bits a byte, the last byte marked by
    // bit 7, each continuation worth one more than its bits say.
    BpsBuilder& number(std::uint64_t v) {
        for (;;) {
            const std::uint8_t low = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                bytes_.push_back(low | 0x80);
                return *this;
            }
            bytes_.push_back(low);
            --v;
        }
    }
    BpsBuilder& source_read(std::uint64_t length) { return number(((length - 1) << 2) | 0); }
    BpsBuilder& target_read(const Bytes& data) {
        number(((data.size() - 1) << 2) | 1);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    BpsBuilder& source_copy(std::uint64_t length, std::int64_t relative) {
        number(((length - 1) << 2) | 2);
        return number(signed_offset(relative));
    }
    BpsBuilder& target_copy(std::uint64_t length, std::int64_t relative) {
        number(((length - 1) << 2) | 3);
        return number(signed_offset(relative));
    }
    BpsBuilder& raw(const Bytes& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }

    // Seals with the CRC-32s of `source` and `target`.
    Bytes finish(const Bytes& source, const Bytes& target) const {
        return finish_with(common::crc32(source.data(), source.size()),
                           common::crc32(target.data(), target.size()));
    }
    Bytes finish_with(std::uint32_t source_crc, std::uint32_t target_crc) const {
        Bytes b = bytes_;
        append_le32(b, source_crc);
        append_le32(b, target_crc);
        append_le32(b, common::crc32(b.data(), b.size()));
        return b;
    }

private:
    static std::uint64_t signed_offset(std::int64_t relative) {
        return relative < 0 ? (static_cast<std::uint64_t>(-relative) << 1) | 1
                            : static_cast<std::uint64_t>(relative) << 1;
    }

    Bytes bytes_;
};

// Rewrites a BPS patch's own CRC-32 (its last four bytes) after an edit.
inline void reseal_bps(Bytes& patch) {
    if (patch.size() < 4) return;
    const std::uint32_t crc = common::crc32(patch.data(), patch.size() - 4);
    for (int i = 0; i < 4; ++i) patch[patch.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

}  // namespace halvex::launcher::test
