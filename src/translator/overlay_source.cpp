#include "translator/overlay_source.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "translator/finder/function_finder.h"
#include "translator/function_body_emitter.h"

namespace halvex {

namespace {

// Export markings for both compilers and both languages: the Tiny C
// Compiler builds the source as C, the gcc back end as C++.
constexpr const char kExportBlock[] =
    "#ifdef _WIN32\n"
    "#define OVL_DLLEXPORT __declspec(dllexport)\n"
    "#else\n"
    "#define OVL_DLLEXPORT __attribute__((visibility(\"default\")))\n"
    "#endif\n"
    "#ifdef __cplusplus\n"
    "#define OVL_EXPORT extern \"C\" OVL_DLLEXPORT\n"
    "#else\n"
    "#define OVL_EXPORT OVL_DLLEXPORT\n"
    "#endif\n"
    "\n";
static_assert(sizeof kExportBlock - 1 == 242, "the export block is one fixed text");

}  // namespace

std::string emit_overlay_c(std::uint32_t pc, bool thumb, const std::uint8_t* image, std::uint64_t image_size,
                           std::uint32_t image_base, std::uint32_t* end_out) {
    const CpuMode mode = thumb ? CpuMode::Thumb : CpuMode::Arm;
    FunctionFinder finder(image, image_size, image_base);
    finder.add_seed(FunctionSeed(pc, mode, std::string(), 0, false, false));
    finder.run(kOverlayFinderLimit);

    const Function* found = nullptr;
    for (const Function& f : finder.functions) {
        if (f.start == pc && f.mode == mode) {
            found = &f;
            break;
        }
    }
    if (found == nullptr) return {};
    if (end_out != nullptr) *end_out = found->end;

    const std::unordered_map<std::uint64_t, std::string> names;
    const std::unordered_set<std::uint64_t> mod_hook_keys{seed_key(found->start, found->mode)};
    const std::string body =
        emit_function_body_str(*found, image, image_size, image_base, names, nullptr, &mod_hook_keys);

    char line[96];
    std::string text;
    text.reserve(body.size() + 600);
    text += "// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.\n";
    std::snprintf(line, sizeof line, "// function 0x%08X mode=%s end=0x%08X\n", pc, thumb ? "thumb" : "arm",
                  found->end);
    text += line;
    text += "#include \"overlay_runtime_arm.h\"\n";
    text += "\n";
    text += kExportBlock;
    text += "const GbaOverlayCallbacks* g_ovl = 0;\n";
    std::snprintf(line, sizeof line, "OVL_EXPORT uint32_t overlay_abi(void) { return %uu; }\n",
                  static_cast<unsigned>(kOverlayAbiVersion));
    text += line;
    text += "OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) { g_ovl = cb; }\n";
    text += "\n";
    std::snprintf(line, sizeof line, "OVL_EXPORT void func_%08X(void) {\n", pc);
    text += line;
    text += body;
    text += "}\n";
    return text;
}

}  // namespace halvex
