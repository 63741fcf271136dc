#pragma once
// Little-endian byte writer and bounds-checked reader for save-state payloads.
// Every component's serialize/deserialize goes through these two classes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvex::debug {

class SnapshotWriter {
public:
    void u8(std::uint8_t v) { buf_.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void boolean(bool v) { buf_.push_back(v ? 1 : 0); }
    void bytes(const void* p, std::size_t n);
    // u32 element count, then the bytes.
    void blob(const std::vector<std::uint8_t>& v);

    const std::vector<std::uint8_t>& buffer() const { return buf_; }
    std::vector<std::uint8_t> take() { return std::move(buf_); }

private:
    std::vector<std::uint8_t> buf_;
};

// A cursor over bytes it does not own. A read that runs past the end yields
// zeros (partial scalars keep the bytes that were there), clears ok() for
// good, and never reads beyond end.
class SnapshotReader {
public:
    SnapshotReader() = default;
    SnapshotReader(const void* data, std::size_t size)
        : cursor_(static_cast<const std::uint8_t*>(data)),
          end_(static_cast<const std::uint8_t*>(data) + (data ? size : 0)) {}
    explicit SnapshotReader(const std::vector<std::uint8_t>& v) : SnapshotReader(v.data(), v.size()) {}

    std::uint8_t u8();
    std::uint16_t u16() { return static_cast<std::uint16_t>(scalar(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(scalar(4)); }
    std::uint64_t u64() { return scalar(8); }
    bool boolean() { return u8() != 0; }
    // All or nothing: on a shortfall dst is zero-filled and the cursor stays.
    void bytes(void* dst, std::size_t n);
    // Reads what SnapshotWriter::blob wrote, also after an earlier read
    // failed. A declared length larger than what remains yields an empty
    // vector and clears ok(), so a damaged length never drives a large
    // allocation.
    void blob(std::vector<std::uint8_t>& v);

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - cursor_); }
    bool at_end() const { return cursor_ == end_; }
    bool ok() const { return ok_; }
    // Lets a payload reader reject a value it has validated as impossible.
    void fail() { ok_ = false; }

private:
    std::uint64_t scalar(int n);

    const std::uint8_t* cursor_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool ok_ = true;
};

}  // namespace halvex::debug
