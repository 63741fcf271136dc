#pragma once
// The [Solar] section of "config.ini": the light settings of a cartridge's
// solar sensor, for a title that has one. Same dialect as [Launcher]
// (seam_config.h).

#include <string>

namespace halvex_seam {

struct SeamSolar {
    std::string zip;             // postal code whose live sunlight is used
    std::string country = "us";  // country code of the postal code
    int source = 0;              // 0 live sunlight, 1 a fixed level
    int manual_step = 0;         // the fixed level
    int full_sun = 900;          // irradiance in W/m2 that reads as a full gauge
};

// Reads the section (a line starting, after blanks, with "[Solar]") into
// *solar: "zip" and "country" as text, "source" 1 only for exactly "manual",
// the numbers as atoi reads them; nothing is clamped. A file that does not
// open leaves *solar untouched.
void seam_solar_load(const std::string& path, SeamSolar* solar);

// Rewrites `path` with every line outside the section kept, one empty line,
// then "[Solar]", the five keys "zip", "country", "source", "manual_step" and
// "full_sun", and the section's other key lines; the section's comments and
// blank lines are dropped. Written through "<path>.tmp" and a rename; a
// failure leaves the file as it was. A zip or country holding a carriage
// return or line feed is refused: the file is left as it was and a tagged
// line on standard error says why.
void seam_solar_save(const std::string& path, const SeamSolar& solar);

}  // namespace halvex_seam
