#include "launcher/seam/toml_path.h"

#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

#include "launcher/seam/ini_lines.h"
#include "platform/regular_file.h"

namespace halvex_seam {
namespace {

namespace fs = std::filesystem;

// Both a root name and a root directory: a drive-qualified absolute path on
// the platform the configuration files come from; on POSIX a path with a
// root directory.
bool is_absolute_path(const fs::path& p) {
#ifdef _WIN32
    return p.has_root_name() && p.has_root_directory();
#else
    return p.has_root_directory();
#endif
}

}  // namespace

std::string toml_path_value(const std::string& path, const std::string& section, const std::string& key) {
    // Only a regular file is read: a named pipe would wait for a writer.
    std::string text;
    if (!halvex::platform::read_regular_file(path, &text, nullptr)) return {};
    std::istringstream in(text);
    std::string current;
    bool in_any_section = false;
    std::string value;
    bool found = false;
    std::string raw;
    while (!found && std::getline(in, raw)) {
        const std::size_t first = detail::first_non_blank(raw);
        if (first == std::string::npos) continue;
        const std::string_view line = std::string_view(raw).substr(first);
        if (line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::size_t close = line.find(']', 1);
            if (close != std::string_view::npos) {
                current = std::string(line.substr(1, close - 1));
                in_any_section = true;
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || !in_any_section || current != section) continue;
        std::string_view k = line.substr(0, eq);
        while (!k.empty() && detail::is_blank(k.back())) k.remove_suffix(1);
        if (k != key) continue;
        const std::string_view rest = line.substr(eq + 1);
        const std::size_t open = rest.find('"');
        const std::size_t close = rest.rfind('"');
        if (open == std::string_view::npos || close == open) continue;  // unquoted: a later line may match
        value = std::string(rest.substr(open + 1, close - open - 1));
        found = true;
    }
    if (value.empty()) return {};
    const fs::path p(value);
    if (is_absolute_path(p)) return value;
    const fs::path joined = fs::path(path).parent_path() / p;
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(joined, ec);
    return ec ? joined.string() : canonical.string();
}

}  // namespace halvex_seam
