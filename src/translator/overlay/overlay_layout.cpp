#include "translator/overlay/overlay_layout.h"

#include <cstddef>

#include "runtime/abi/overlay_layout.h"

namespace halvex {

namespace {

// The digest's field list must name every field of its structures, in
// order: then a field added, removed, moved or resized changes an offset or
// a size the digest folds in. Checked here, when the program is built.
struct LayoutField {
    const char* type;
    std::size_t offset;
    std::size_t size;
    std::size_t align;
};
struct LayoutType {
    const char* name;
    std::size_t size;
    std::size_t align;
};

#define HALVEX_LAYOUT_FIELD(T, m) {#T, offsetof(T, m), sizeof(T::m), alignof(decltype(T::m))},
constexpr LayoutField kFields[] = {HALVEX_OVERLAY_LAYOUT_FIELDS(HALVEX_LAYOUT_FIELD)};
#undef HALVEX_LAYOUT_FIELD
#define HALVEX_LAYOUT_TYPE(T) {#T, sizeof(T), alignof(T)},
constexpr LayoutType kTypes[] = {HALVEX_OVERLAY_LAYOUT_TYPES(HALVEX_LAYOUT_TYPE)};
#undef HALVEX_LAYOUT_TYPE

constexpr bool same_name(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr std::size_t round_up(std::size_t v, std::size_t align) {
    return (v + align - 1) / align * align;
}

// Each structure's listed fields follow one another with nothing but
// alignment padding between them, and the last one ends the structure.
constexpr bool lists_cover_every_field() {
    for (const LayoutType& t : kTypes) {
        std::size_t end = 0;
        for (const LayoutField& f : kFields) {
            if (!same_name(f.type, t.name)) continue;
            if (f.offset != round_up(end, f.align)) return false;
            end = f.offset + f.size;
        }
        if (end == 0 || round_up(end, t.align) != t.size) return false;
    }
    return true;
}
static_assert(lists_cover_every_field(),
              "a structure overlays read has a field the layout digest does not list "
              "(runtime/abi/overlay_layout.h)");

}  // namespace

std::uint32_t overlay_layout_digest() {
    static const std::uint32_t digest = halvex_overlay_layout_digest();
    return digest;
}

}  // namespace halvex
