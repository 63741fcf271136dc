#pragma once
// Frame dumps of a window session: each presented frame from a chosen frame
// number on, as "<dir>/f_NNNNNN.png", until a count of files is written; the
// session then ends. Switched by HALVEX_FRAMEDUMP_DIR (the folder, used as
// given and not created), HALVEX_FRAMEDUMP_START and HALVEX_FRAMEDUMP_COUNT.

#include <cstdint>
#include <string>

namespace halvex {

class FrameDumps {
public:
    // Reads the three switches.
    static FrameDumps from_environment();

    // Writes the frame when it is due. True when the count has just been
    // reached (the session then ends). A failed write counts as written; the
    // first failure is reported once on standard error, later ones are not.
    bool on_presented_frame(std::uint64_t frame, const std::uint8_t* rgb, std::uint32_t width,
                            std::uint32_t height);

    std::int32_t written() const { return written_; }
    std::int32_t failures() const { return failures_; }

    // The settings, as read (or set by a test).
    bool enabled = false;
    std::string dir;
    std::uint64_t start = 0;
    std::int32_t count = 200;

private:
    std::int32_t written_ = 0;
    std::int32_t failures_ = 0;
};

}  // namespace halvex
