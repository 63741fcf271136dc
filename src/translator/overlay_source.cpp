#include "translator/overlay_source.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// The texts already emitted in this process. The search walks everything
// the function reaches, which on a whole cartridge takes far longer than
// comparing the image with a kept copy. An image is known by its exact bytes
// and base, never by where the caller keeps it: a changed byte is another
// image. The last few images are kept (the cartridge, the BIOS, work-RAM
// copies come and go), and the texts are bounded in total so a long session
// cannot grow the process without end.
struct KeptImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t base = 0;
    std::uint64_t id = 0;
};

struct Emitted {
    std::string text;
    std::uint32_t end = 0;
};

using EmittedKey = std::tuple<std::uint64_t, std::uint32_t, bool>;  // image id, pc, Thumb

constexpr std::size_t kKeptImages = 4;
constexpr std::size_t kKeptTextBytes = std::size_t{64} << 20;

std::mutex s_emitted_mtx;
std::vector<KeptImage> s_images;  // oldest first
std::uint64_t s_next_image_id = 1;
std::map<EmittedKey, Emitted> s_emitted;
std::size_t s_emitted_bytes = 0;
std::atomic<std::uint64_t> s_searches{0};

bool same_image(const KeptImage& k, const std::uint8_t* image, std::uint64_t size, std::uint32_t base) {
    return k.base == base && k.bytes.size() == size && std::memcmp(k.bytes.data(), image, size) == 0;
}

// The id of the image, kept from now on when it is new. Under the lock.
std::uint64_t image_id_locked(const std::uint8_t* image, std::uint64_t size, std::uint32_t base) {
    for (const KeptImage& k : s_images) {
        if (same_image(k, image, size, base)) return k.id;
    }
    if (s_images.size() == kKeptImages) {
        const std::uint64_t old = s_images.front().id;
        for (auto it = s_emitted.begin(); it != s_emitted.end();) {
            if (std::get<0>(it->first) != old) {
                ++it;
                continue;
            }
            s_emitted_bytes -= it->second.text.size();
            it = s_emitted.erase(it);
        }
        s_images.erase(s_images.begin());
    }
    s_images.push_back({std::vector<std::uint8_t>(image, image + size), base, s_next_image_id++});
    return s_images.back().id;
}

bool image_kept_locked(std::uint64_t id) {
    for (const KeptImage& k : s_images) {
        if (k.id == id) return true;
    }
    return false;
}

std::string search_and_emit(std::uint32_t pc, bool thumb, const std::uint8_t* image, std::uint64_t image_size,
                            std::uint32_t image_base, std::uint32_t* end_out,
                            const std::atomic<bool>* cancel);

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

// Transfers after which a function goes on at the next instruction once the
// callee returns: BL (in Thumb its second half), SWI, and writes of r15
// through a register other than the link (BX, MOV or LDR of pc), which are
// calls when the link was set before them.
bool resumes_after(const armv4t::Instr& in) {
    using armv4t::IrOp;
    if (in.is_undefined) return false;
    switch (in.op) {
        case IrOp::BL:
        case IrOp::BL_LO:
        case IrOp::SWI:
            return true;
        case IrOp::BX:
            return in.rm != 14 && in.rm != 15;
        default: {
            const bool alu = in.op >= IrOp::AND && in.op <= IrOp::MVN && in.op != IrOp::TST &&
                             in.op != IrOp::TEQ && in.op != IrOp::CMP && in.op != IrOp::CMN;
            // MOV pc, lr is a return, not a call.
            const bool return_move = in.op == IrOp::MOV && in.op2.is_reg && in.op2.rm == 14;
            return (alu || in.op == IrOp::LDR) && in.rd == 15 && !return_move;
        }
    }
}

}  // namespace

std::vector<std::uint32_t> overlay_resume_points(const FunctionFinder& finder, const Function& fn) {
    std::vector<std::uint32_t> points;
    const std::uint32_t width = instruction_size(fn.mode);
    for (std::uint32_t at = fn.start; at + width < fn.end; at += width) {
        armv4t::Instr in;
        if (!finder.fetch_instr(fn, at, &in)) break;
        if (resumes_after(in)) points.push_back(at + width);
    }
    return points;
}

std::uint64_t overlay_source_searches() {
    return s_searches.load();
}

std::string emit_overlay_c(std::uint32_t pc, bool thumb, const std::uint8_t* image, std::uint64_t image_size,
                           std::uint32_t image_base, std::uint32_t* end_out,
                           const std::atomic<bool>* cancel) {
    if (image == nullptr || image_size == 0) {
        return search_and_emit(pc, thumb, image, image_size, image_base, end_out, cancel);
    }
    EmittedKey key;
    {
        std::lock_guard<std::mutex> lock(s_emitted_mtx);
        key = {image_id_locked(image, image_size, image_base), pc, thumb};
        if (const auto it = s_emitted.find(key); it != s_emitted.end()) {
            if (end_out != nullptr && !it->second.text.empty()) *end_out = it->second.end;
            return it->second.text;
        }
    }
    Emitted e;
    e.text = search_and_emit(pc, thumb, image, image_size, image_base, &e.end, cancel);
    if (cancelled(cancel)) return {};  // maybe cut short: neither returned nor kept
    if (end_out != nullptr && !e.text.empty()) *end_out = e.end;
    std::lock_guard<std::mutex> lock(s_emitted_mtx);
    // Another thread may have dropped the image meanwhile, or emitted the
    // same text first.
    if (!image_kept_locked(std::get<0>(key)) || s_emitted.count(key) != 0) return e.text;
    if (s_emitted_bytes + e.text.size() > kKeptTextBytes) {
        s_emitted.clear();
        s_emitted_bytes = 0;
    }
    s_emitted_bytes += e.text.size();
    return s_emitted.emplace(key, std::move(e)).first->second.text;
}

namespace {

std::string search_and_emit(std::uint32_t pc, bool thumb, const std::uint8_t* image, std::uint64_t image_size,
                            std::uint32_t image_base, std::uint32_t* end_out,
                            const std::atomic<bool>* cancel) {
    s_searches.fetch_add(1);
    const CpuMode mode = thumb ? CpuMode::Thumb : CpuMode::Arm;
    FunctionFinder finder(image, image_size, image_base);
    finder.stop_request = cancel;
    finder.add_seed(FunctionSeed(pc, mode, std::string(), 0, false, false));
    finder.run(kOverlayFinderLimit);
    if (finder.stopped) return {};

    const Function* found = nullptr;
    for (const Function& f : finder.functions) {
        if (f.start == pc && f.mode == mode) {
            found = &f;
            break;
        }
    }
    if (found == nullptr) return {};
    if (end_out != nullptr) *end_out = found->end;

    // Where the function goes on after a call (a BL, a software interrupt, a
    // transfer through a register with the link set): dispatch comes back
    // there when the callee returns to a caller no longer on the host stack
    // (after a yield), so each is an entry of the overlay's routine of its
    // own, exported as a routine that resumes the function there.
    Function fn = *found;
    fn.extra_entries = overlay_resume_points(finder, fn);

    const std::unordered_map<std::uint64_t, std::string> names;
    const std::unordered_set<std::uint64_t> mod_hook_keys{seed_key(fn.start, fn.mode)};
    const std::string body =
        emit_function_body_str(fn, image, image_size, image_base, names, nullptr, &mod_hook_keys);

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
    if (!fn.extra_entries.empty()) {
        // The resume points: a routine each, and their list for the loader.
        text += "\n";
        for (const std::uint32_t at : fn.extra_entries) {
            std::snprintf(line, sizeof line,
                          "OVL_EXPORT void func_%08X(void) { g_runtime_resume_pc = 0x%08Xu; func_%08X(); }\n",
                          at, at, pc);
            text += line;
        }
        text +=
            "OVL_EXPORT const uint32_t* overlay_resumes(void) {\n    static const uint32_t kResumes[] = {";
        for (const std::uint32_t at : fn.extra_entries) {
            std::snprintf(line, sizeof line, "0x%08Xu, ", at);
            text += line;
        }
        text += "0u};\n    return kResumes;\n}\n";
    }
    return text;
}

}  // namespace

}  // namespace halvex
