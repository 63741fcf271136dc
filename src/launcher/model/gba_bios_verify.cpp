/*
 * Turns the yes-or-no answer of one process-wide loader hook, and the reason it gives, into the
 * validity flag and message for a BIOS path.
 */
#include "launcher/model/gba_bios_verify.h"

#include <cstring>

#include "launcher/model/model_text.h"

namespace halvex_seam {
namespace {

GbaBiosLoadFn s_loader = nullptr;

}  // namespace

void set_gba_bios_loader(GbaBiosLoadFn loader) {
    s_loader = loader;
}

int verify_retail_gba_bios(const char* path, VantryLauncherCBiosVerify* out) {
    using halvex::launcher::copy_text;
    if (out == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    if (path == nullptr || path[0] == '\0') {
        copy_text(out->message, "Retail Game Boy Advance BIOS required (16 KB).");
        return 1;
    }
    std::string reason;
    // Without a loader the && stops before the call, so reason stays empty and the general refusal
    // text below is used.
    if (s_loader != nullptr && s_loader(path, &reason)) {
        out->valid = 1;
        copy_text(out->message, "Retail Game Boy Advance BIOS verified (16 KB).");
        return 1;
    }
    copy_text(out->message, reason.empty() ? "Invalid Game Boy Advance BIOS." : reason.c_str());
    return 1;
}

}  // namespace halvex_seam
