#pragma once
// What the composition's kernels share. The kernel (compose_kernel.inc) is
// compiled for two widths of lanes: SSE2's, which every x86-64 processor has
// (or plain code elsewhere), and AVX2's in kernels_avx2.cpp, taken where the
// processor has AVX2. Both give the same pixels.

#include "machine/ppu/row_job.h"

namespace gba::compose_detail {

// BLDCNT bits 6-7, and kFront for a row on which no effect can change a
// pixel: without a colour effect only a semi-transparent object blends, so
// with none on the row each column shows its front pixel.
enum class BlendMode : u32 { kNone = 0, kAlpha = 1, kBrighten = 2, kDarken = 3, kFront = 4 };

struct BlendParams {
    u16 eva, evb, evy;
    u16 obj_second;  // kFlagSecond when BLDCNT bit 12 names objects a second target
};

// A mask bit no window clears: the test of a layer that judged the window
// itself.
inline constexpr u32 kAlwaysShown = 0x40;

// Where composition takes the layers from: their palette indices (with the
// colour words beside them, or looked up), their line-buffer entries, or
// top/second as the foreign stages left them.
enum class Source : u32 { kIndices, kColors, kWords, kArrays };

// The drawn background layers from the back to the front (by their keys:
// priority, then layer number), with what turns a line-buffer entry into a
// pixel word where the window shows it (entry & keep | add), and a palette
// index into a 16-bit lane of the pixel's flags and index (lane | index).
struct LayerStack {
    struct Layer {
        const u32* px;
        const u8* index;
        const u16* color;  // the colour words beside the indices (Source::kColors)
        u32 keep;          // the colour, and the first-target bit where BLDCNT names the layer
        u32 add;           // the second-target bit and the priority
        u32 shown;         // the window mask bit that shows the layer
        u32 judged;        // ~0 when the layer judged where effects are allowed, else ~kPxFirst
        u16 lane;          // its flags and priority (the high half of its pixel words) << 8
    };
    Layer layer[4];  // the first `count` filled in (made once a line: not cleared first)
    u32 count = 0;
    u32 backdrop = 0;        // its pixel word without the first-target bit
    u16 backdrop_first = 0;  // kFlagFirst where BLDCNT names the backdrop a first target
    u16 backdrop_lane = 0;   // the backdrop's flags and priority << 8, first-target bit included
    u16 backdrop_color = 0;  // palette word 0
    u16 empty_lane = 0;      // no pixel's

    explicit LayerStack(const RowJob& job);
};

}  // namespace gba::compose_detail

// The kernels: the RGB888 bytes of columns [0, columns) into `out`, or
// without `out` their colour words into job.color; and the front two of
// every column painted from the line-buffer entries into top/second.
#define HALVEX_COMPOSE_KERNEL_DECLARATIONS                                                                 \
    void compose(RowJob& job, const compose_detail::LayerStack& st, const compose_detail::BlendParams& bp, \
                 compose_detail::BlendMode mode, compose_detail::Source source, u32 columns, u8* out);     \
    void fill_front_two(RowJob& job, const compose_detail::LayerStack& st);

namespace gba::kernels_narrow {
HALVEX_COMPOSE_KERNEL_DECLARATIONS
}  // namespace gba::kernels_narrow

namespace gba::kernels_avx2 {
// False where the build or the processor has no AVX2; the kernel is then
// not to be called.
bool available();
HALVEX_COMPOSE_KERNEL_DECLARATIONS
}  // namespace gba::kernels_avx2

#undef HALVEX_COMPOSE_KERNEL_DECLARATIONS
