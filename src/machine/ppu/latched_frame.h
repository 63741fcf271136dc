#pragma once
// The picture latched at the start of VBlank. The latch itself copies
// nothing: it notes that the working frame's rows are the latched picture,
// and a row is taken over only when a renderer is about to draw over it in
// the working frame, the rest when something reads the latched picture. A
// game redraws few lines of most frames and most latched pictures are never
// read before the next VBlank replaces them, so the full-frame copy is
// seldom made. Readers see it as the vector it stands for.
//
// The working frame the rows come from must outlive the pending latch and
// change only through rows announced with before_row_write first (or after
// settle()).

#include <bitset>
#include <cstddef>
#include <vector>

#include "machine/ppu/ppu_types.h"

namespace gba {

class LatchedFrame {
public:
    LatchedFrame(std::size_t bytes, u8 fill) : bytes_(bytes, fill) {}
    // A copy is the picture as it stands, with nothing pending.
    LatchedFrame(const LatchedFrame& other) : bytes_(other.bytes()) {}
    LatchedFrame& operator=(const LatchedFrame& other) {
        if (this != &other) {
            const std::vector<u8>& picture = other.bytes();
            drop();
            bytes_ = picture;
        }
        return *this;
    }

    // The first `rows` rows of `row_bytes` at `working` are the latched
    // picture from now on; the bytes after them keep what they held.
    void latch(const u8* working, std::size_t row_bytes, u32 rows) {
        source_ = working;
        row_bytes_ = row_bytes;
        taken_.reset();
        pending_ = rows;
        rows_ = rows;
    }
    // Row `row` of the working frame is about to change.
    void before_row_write(u32 row) {
        if (pending_ != 0 && row < rows_ && !taken_[row]) take_row(row);
    }
    void before_rows_write(u32 first, u32 count) {
        for (u32 row = first; pending_ != 0 && row < first + count; ++row) before_row_write(row);
    }
    // Takes over every row still pending: the working frame may change
    // anywhere after it.
    void settle() const {
        if (pending_ != 0) take_rest();
    }
    // Forgets the pending rows: the latched bytes are about to be replaced.
    void drop() { pending_ = 0; }

    // The picture, as the vector it stands for.
    const std::vector<u8>& bytes() const {
        settle();
        return bytes_;
    }
    std::vector<u8>& bytes() {
        settle();
        return bytes_;
    }
    operator const std::vector<u8>&() const { return bytes(); }

    std::size_t size() const { return bytes_.size(); }
    const u8* data() const { return bytes().data(); }
    u8* data() { return bytes().data(); }
    std::vector<u8>::const_iterator begin() const { return bytes().begin(); }
    std::vector<u8>::const_iterator end() const { return bytes().end(); }
    std::vector<u8>::iterator begin() { return bytes().begin(); }
    std::vector<u8>::iterator end() { return bytes().end(); }
    u8 operator[](std::size_t i) const { return bytes()[i]; }
    u8& operator[](std::size_t i) { return bytes()[i]; }
    u8 front() const { return bytes().front(); }
    u8 back() const { return bytes().back(); }
    void assign(std::size_t count, u8 value) {
        drop();
        bytes_.assign(count, value);
    }

    friend bool operator==(const LatchedFrame& a, const std::vector<u8>& b) { return a.bytes() == b; }

private:
    void take_row(u32 row) const;
    void take_rest() const;

    mutable std::vector<u8> bytes_;
    const u8* source_ = nullptr;
    std::size_t row_bytes_ = 0;
    u32 rows_ = 0;
    mutable u32 pending_ = 0;  // rows of the latch not taken over yet
    mutable std::bitset<kMaxFrameHeight> taken_;
};

}  // namespace gba
