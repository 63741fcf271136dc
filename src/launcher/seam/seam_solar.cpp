/*
 * Loads and saves the solar sensor settings in their own section of the ini file, using the same
 * section reader and rewriter as the launcher settings. The load sets members one key at a time,
 * so a key that is absent keeps the value the caller passed in.
 */
#include "launcher/seam/seam_solar.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "launcher/seam/ini_lines.h"

namespace halvex_seam {
namespace {

constexpr std::string_view kHeader = "[Solar]";

}  // namespace

void seam_solar_load(const std::string& path, SeamSolar* solar) {
    if (solar == nullptr) return;
    detail::read_section(path, kHeader, [solar](std::string_view key, std::string_view text) {
        const std::string value(text);
        if (key == "zip")
            solar->zip = value;
        else if (key == "country")
            solar->country = value;
        else if (key == "source")
            solar->source = value == "manual" ? 1 : 0;
        else if (key == "manual_step")
            solar->manual_step = std::atoi(value.c_str());
        else if (key == "full_sun")
            solar->full_sun = std::atoi(value.c_str());
    });
}

// Any nonzero source is written as "manual" and loads again as 1, so a source of 2 does not
// survive a round trip as 2.
void seam_solar_save(const std::string& path, const SeamSolar& solar) {
    detail::rewrite_section(path, kHeader,
                            {{"zip", solar.zip},
                             {"country", solar.country},
                             {"source", solar.source != 0 ? "manual" : "live"},
                             {"manual_step", std::to_string(solar.manual_step)},
                             {"full_sun", std::to_string(solar.full_sun)}});
}

}  // namespace halvex_seam
