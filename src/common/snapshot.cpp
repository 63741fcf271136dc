#include "common/snapshot.h"

#include <cstring>

namespace halvex::debug {

void SnapshotWriter::u16(std::uint16_t v) {
    buf_.push_back(static_cast<std::uint8_t>(v));
    buf_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void SnapshotWriter::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void SnapshotWriter::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void SnapshotWriter::bytes(const void* p, std::size_t n) {
    if (n == 0) return;
    const auto* b = static_cast<const std::uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
}

void SnapshotWriter::blob(const std::vector<std::uint8_t>& v) {
    u32(static_cast<std::uint32_t>(v.size()));
    bytes(v.data(), v.size());
}

std::uint8_t SnapshotReader::u8() {
    if (cursor_ == end_) {
        ok_ = false;
        return 0;
    }
    return *cursor_++;
}

std::uint64_t SnapshotReader::scalar(int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(u8()) << (8 * i);
    return v;
}

void SnapshotReader::bytes(void* dst, std::size_t n) {
    if (n == 0) return;
    if (remaining() < n) {
        std::memset(dst, 0, n);
        ok_ = false;
        return;
    }
    std::memcpy(dst, cursor_, n);
    cursor_ += n;
}

void SnapshotReader::blob(std::vector<std::uint8_t>& v) {
    if (at_end()) {
        ok_ = false;
        v.clear();
        return;
    }
    // An earlier failure does not stop this read: like every other read of
    // a failed reader, it still returns what the bytes hold.
    const std::uint32_t n = u32();
    if (n > remaining()) {
        // Too long for what is left (or the length itself was cut short):
        // the contents would be all zero, so nothing is allocated for them.
        ok_ = false;
        v.clear();
        return;
    }
    v.resize(n);
    bytes(v.data(), n);
}

}  // namespace halvex::debug
