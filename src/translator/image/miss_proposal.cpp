/*
 * Reads the [[extra_func]] tables of a miss proposal into seeds and lists the proposal files a
 * path stands for. The parser goes line by line: each line is trimmed, then handled as a comment,
 * a table header or a key with its value. The table being read is held in one record and becomes
 * an entry only when the next header or the end of the text closes it, so addr and mode may come
 * in either order. The lister returns paths only and opens none of the files.
 */
#include "translator/image/miss_proposal.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string_view>

namespace halvex {

namespace {

std::string trim(const std::string& text) {
    const std::size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const std::size_t b = text.find_last_not_of(" \t\r");
    return text.substr(a, b - a + 1);
}

// "key = value" with the value's quotes removed; false for other lines.
bool key_value(const std::string& line, std::string* key, std::string* value) {
    // The first '=' splits the line, so a later one stays part of the value.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    *key = trim(line.substr(0, eq));
    *value = trim(line.substr(eq + 1));
    if (value->size() >= 2 && value->front() == '"' && value->back() == '"')
        *value = value->substr(1, value->size() - 2);
    return !key->empty();
}

// The table being read; `line` is where its header stood, for the message when addr never comes.
struct Table {
    bool open = false;
    bool has_addr = false;
    std::uint32_t addr = 0;
    CpuMode mode = CpuMode::Arm;
    std::size_t line = 0;
};

}  // namespace

bool parse_miss_proposal(const std::string& text, MissProposal* out, std::string* error) {
    *out = MissProposal{};
    std::set<std::uint64_t> seen;
    Table table;
    // Ends the current table and stores its entry. With no table open it succeeds and does
    // nothing, so it can run at every header and once more at the end.
    auto close = [&]() {
        if (!table.open) return true;
        table.open = false;
        if (!table.has_addr) {
            *error = "line " + std::to_string(table.line) + ": an [[extra_func]] without its addr";
            return false;
        }
        // A repeat of an address and mode already stored is dropped without an error, and the
        // first one keeps its place.
        if (seen.insert(seed_key(table.addr, table.mode)).second)
            out->entries.push_back({table.addr, table.mode, {}});
        return true;
    };
    std::size_t pos = 0;
    std::size_t number = 0;
    bool in_extra_func = false;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = trim(text.substr(pos, end - pos));
        // Without a final newline `end` is the text's size, so `pos` goes one past it and the loop
        // ends.
        pos = end + 1;
        ++number;
        if (line.empty()) continue;
        if (line[0] == '#') {
            // The header's "# sha1:  <40 hex digits>".
            const std::string rest = trim(line.substr(1));
            // The first usable sha1 comment wins, wherever it stands in the text; "(unknown)"
            // leaves the field empty.
            if (rest.compare(0, 5, "sha1:") == 0 && out->sha1.empty()) {
                const std::string sha1 = trim(rest.substr(5));
                if (sha1 != "(unknown)") out->sha1 = sha1;
            }
            continue;
        }
        if (line[0] == '[') {
            if (!close()) return false;
            // Under any other header, keys are skipped until the next [[extra_func]].
            in_extra_func = line == "[[extra_func]]";
            if (in_extra_func) table = Table{true, false, 0, CpuMode::Arm, number};
            continue;
        }
        std::string key, value;
        if (!in_extra_func || !key_value(line, &key, &value)) continue;
        if (key == "addr") {
            char* stop = nullptr;
            const unsigned long long v = std::strtoull(value.c_str(), &stop, 0);
            // Base 0 takes 0x-prefixed hex as well as decimal. An empty value needs its own test,
            // because there `stop` also points at the terminator; a number too large for strtoull
            // comes back as its maximum and fails the range test.
            if (value.empty() || *stop != '\0' || v > 0xFFFFFFFFull) {
                *error = "line " + std::to_string(number) + ": addr \"" + value + "\" is not an address";
                return false;
            }
            // Bit 0 is cleared, so 0x08000101 becomes 0x08000100; it does not select Thumb, which
            // only the mode key does.
            table.addr = static_cast<std::uint32_t>(v) & ~1u;
            table.has_addr = true;
        } else if (key == "mode") {
            if (value != "arm" && value != "thumb") {
                *error =
                    "line " + std::to_string(number) + ": mode \"" + value + "\" is neither arm nor thumb";
                return false;
            }
            table.mode = value == "thumb" ? CpuMode::Thumb : CpuMode::Arm;
        }
    }
    // No header follows the last table, so it is closed here.
    return close();
}

std::vector<std::string> miss_proposal_files(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        if (!fs::is_regular_file(path, ec)) {
            *error = path + " is neither a proposal file nor a folder of them";
            return files;
        }
        files.push_back(path);
        return files;
    }
    constexpr std::string_view kSuffix = ".toml.frag";
    for (fs::directory_iterator it(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code type_ec;
        // The name must be longer than the suffix, so a file called just ".toml.frag" is passed
        // over.
        if (!it->is_regular_file(type_ec) || name.size() <= kSuffix.size() ||
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
            continue;
        }
        files.push_back(it->path().string());
    }
    // A listing that breaks off still returns the files found so far, so the caller has to look at
    // `error`, which is left untouched on success.
    if (ec) *error = "cannot list " + path + ": " + ec.message();
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace halvex
