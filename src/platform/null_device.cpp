/*
 * Matches exactly three characters against NUL in any letter case: "nul" passes, "NUL.txt" and
 * "/dev/null" do not.
 */
#include "platform/null_device.h"

#include <cctype>

namespace halvex::platform {

bool is_null_device_path(std::string_view path) {
    if (path.size() != 3) return false;
    static constexpr char kName[] = "NUL";
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(path[i])) != kName[i]) return false;
    }
    return true;
}

}  // namespace halvex::platform
