#pragma once
// Report paths may name the null device as "NUL" (any letter case), the name
// the shipped defaults use on every platform: output sent there is discarded
// without creating a file of that name.

#include <string_view>

namespace halvex::platform {

inline constexpr const char* kNullDevice = "/dev/null";

bool is_null_device_path(std::string_view path);

}  // namespace halvex::platform
