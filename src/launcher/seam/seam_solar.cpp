#include "launcher/seam/seam_solar.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "launcher/seam/ini_lines.h"

namespace halvex_seam {
namespace {

using detail::first_non_blank;
using detail::trim_blanks;

constexpr std::string_view kHeader = "[Solar]";

bool is_owned(std::string_view key) {
    return std::any_of(kSolarKeys.begin(), kSolarKeys.end(), [&](const char* k) { return key == k; });
}

}  // namespace

void seam_solar_load(const std::string& path, SeamSolar* solar) {
    if (solar == nullptr) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    bool in_section = false;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::size_t begin = first_non_blank(raw);
        if (begin == std::string::npos) continue;
        std::size_t end = raw.size();
        while (end > begin && (detail::is_blank(raw[end - 1]) || raw[end - 1] == '\r')) --end;
        const std::string_view line(raw.data() + begin, end - begin);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            in_section = line.substr(0, kHeader.size()) == kHeader;
            continue;
        }
        if (!in_section) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim_blanks(line.substr(0, eq));
        const std::string value(trim_blanks(line.substr(eq + 1)));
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
    }
}

void seam_solar_save(const std::string& path, const SeamSolar& solar) {
    std::vector<std::string> kept;
    std::vector<std::string> extra;
    bool in_section = false;
    for (std::string& line : detail::read_lines(path)) {
        const std::size_t first = first_non_blank(line);
        if (first != std::string::npos && line[first] == '[') {
            in_section = std::string_view(line).substr(first, kHeader.size()) == kHeader;
            if (!in_section) kept.push_back(std::move(line));
            continue;
        }
        if (!in_section) {
            kept.push_back(std::move(line));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // comments and blank lines of the section go
        const std::size_t key_begin = first == std::string::npos ? line.size() : first;
        std::string_view key(line.data() + key_begin, eq > key_begin ? eq - key_begin : 0);
        while (!key.empty() && detail::is_blank(key.back())) key.remove_suffix(1);
        if (!is_owned(key)) extra.push_back(std::move(line));
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();

    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    if (!kept.empty()) text += "\n";
    text += std::string(kHeader) + "\n";
    text += "zip = " + solar.zip + "\n";
    text += "country = " + solar.country + "\n";
    text += std::string("source = ") + (solar.source != 0 ? "manual" : "live") + "\n";
    text += "manual_step = " + std::to_string(solar.manual_step) + "\n";
    text += "full_sun = " + std::to_string(solar.full_sun) + "\n";
    for (const std::string& line : extra) text += line + "\n";
    detail::replace_file(path, text);
}

}  // namespace halvex_seam
