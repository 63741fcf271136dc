#pragma once
// The patchers' output buffer: owned through malloc/realloc/free, because the
// caller releases the finished image with free().

#include <cstdint>
#include <cstdlib>

namespace halvex::launcher {

class MallocBuffer {
public:
    MallocBuffer() = default;
    ~MallocBuffer() { std::free(data_); }
    MallocBuffer(const MallocBuffer&) = delete;
    MallocBuffer& operator=(const MallocBuffer&) = delete;

    // Grows or shrinks to `bytes` (at least one byte is allocated), keeping
    // the contents up to the smaller size; false, with the old block kept,
    // when memory is exhausted.
    bool resize(std::size_t bytes) {
        void* grown = std::realloc(data_, bytes != 0 ? bytes : 1);
        if (grown == nullptr) return false;
        data_ = static_cast<std::uint8_t*>(grown);
        return true;
    }
    std::uint8_t* data() const { return data_; }
    // Hands the block to the caller, who frees it.
    std::uint8_t* release() {
        std::uint8_t* d = data_;
        data_ = nullptr;
        return d;
    }

private:
    std::uint8_t* data_ = nullptr;
};

}  // namespace halvex::launcher
