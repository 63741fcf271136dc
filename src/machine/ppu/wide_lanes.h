#pragma once
// Whether the renderers take AVX2's lanes: where the processor has AVX2
// (decided once) and no test asked for the baseline lanes.

namespace gba {

bool use_wide_lanes();

}  // namespace gba
