#include "launcher/seam/ini_lines.h"

#include <fstream>

#include "platform/replacing_file.h"

namespace halvex_seam::detail {

std::size_t first_non_blank(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!is_blank(line[i])) return i;
    }
    return std::string_view::npos;
}

std::string_view trim_blanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

bool replace_file(const std::string& path, const std::string& text) {
    halvex::platform::ReplacingFile out;
    if (!out.open(path, false)) return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out.file()) != text.size()) return false;
    return out.commit();
}

}  // namespace halvex_seam::detail
