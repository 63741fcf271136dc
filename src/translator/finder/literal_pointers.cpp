// Code pointers in literal pools: a word that an LDR from the pc loads and
// that points at plausible code (in the image, or in a code copy) becomes a
// speculative seed.

#include "translator/finder/function_finder.h"

namespace halvex {

void FunctionFinder::harvest_literal(std::uint32_t value) {
    if (harvest_literals) {
        ++stats.literal_loads;
        bool candidate = true;
        CpuMode mode = CpuMode::Arm;
        std::uint32_t target = value;
        if ((value & 1) != 0) {
            mode = CpuMode::Thumb;
            target = value & ~1u;
        } else if ((value & 3) != 0) {
            candidate = false;
        }
        // In the image, or in work RAM the program copies code of the image to.
        bool copied = false;
        for (const CodeCopy& c : code_copies) copied = copied || target - c.dest < c.length;
        std::uint32_t mapped = 0;
        if (candidate && ((target >= image_base && target - image_base < image_size) || copied) &&
            !addr_in_data_range(target) && map_addr_to_source(target, &mapped) &&
            decodes_cleanly(target, mode, 6) && (mode == CpuMode::Thumb || is_arm_func_prologue(target))) {
            ++stats.literal_seeds_added;
            literal_seeds.push_back({target, mode, {}, 0, true, false});
        }
    }
    harvest_aot_pointer_table(value);
}

}  // namespace halvex
