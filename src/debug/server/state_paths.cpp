#include "debug/server/state_paths.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/file_reader.h"

namespace halvex::debug {

namespace fs = std::filesystem;

namespace {

// Longer names than any file system takes are refused before they are split.
constexpr std::size_t kMaxNameBytes = 4096;

std::string refused(const std::string& name, const fs::path& folder) {
    return "path refused: " + name + " (names are relative to the state folder " + folder.string() +
           " and stay inside it)";
}

// The components of a relative name without "" and "."; false for an
// absolute name or one with a ".." component or a NUL byte.
bool split_relative(const std::string& name, std::vector<std::string>& parts) {
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == '/' ||
        name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return !parts.empty();
}

// `p` is `root` or lies below it; both are canonical.
bool inside(const fs::path& p, const fs::path& root) {
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return true;
}

// Whether the regular file at `path` starts with `magic`.
bool starts_with_magic(const fs::path& path, std::string_view magic) {
    platform::FileReader in;
    if (!in.open(path.string())) return false;
    std::string head(magic.size(), '\0');
    return in.read(head.data(), head.size()) == head.size() && head == magic;
}

// The owned file that `at` (canonical, inside the folder; `exists` when
// something is there) is: the same file (a hard link or a link's target
// counts), or, for a file not made yet, the same path once its folder's
// links are resolved.
const OwnedFile* owned_file_at(const fs::path& at, bool exists, const std::vector<OwnedFile>& owned) {
    for (const OwnedFile& file : owned) {
        if (file.path.empty()) continue;
        std::error_code ec;
        if (exists && fs::exists(file.path, ec) && fs::equivalent(at, file.path, ec) && !ec) return &file;
        const fs::path mine = fs::weakly_canonical(file.path, ec);
        if (!ec && mine == at) return &file;
    }
    return nullptr;
}

}  // namespace

bool resolve_state_path(const std::string& folder, const std::string& name, FileUse use, const FileKind& kind,
                        std::string& resolved, std::string& error, const std::vector<OwnedFile>& owned) {
    if (folder.empty()) {
        error = "state folder unavailable: the session has none";
        return false;
    }
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) {
        error = "state folder unavailable: " + folder + ": " + ec.message();
        return false;
    }
    std::vector<std::string> parts;
    if (!split_relative(name, parts)) {
        error = refused(name, root);
        return false;
    }

    // Component by component from the folder, so a link is resolved where it
    // stands and nothing outside the folder is looked at: whatever a link
    // leads to outside, the answer is the same refusal.
    fs::path at = root;
    fs::file_status status;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        fs::path next = at / parts[i];
        status = fs::symlink_status(next, ec);
        if (status.type() == fs::file_type::not_found) {
            if (!last) {
                error = "no such folder in the state folder: " + name;
                return false;
            }
            at = next;
            break;
        }
        if (ec) {
            error = "cannot examine " + name + ": " + ec.message();
            return false;
        }
        if (fs::is_symlink(status)) {
            next = fs::canonical(next, ec);  // fails for a dangling link or a loop
            if (ec || !inside(next, root)) {
                error = refused(name, root);
                return false;
            }
            status = fs::status(next, ec);
            if (ec) {
                error = refused(name, root);
                return false;
            }
        }
        if (!last && !fs::is_directory(status)) {
            error = "no such folder in the state folder: " + name;
            return false;
        }
        at = next;
    }

    const bool exists = status.type() != fs::file_type::not_found;
    if (const OwnedFile* mine = owned_file_at(at, exists, owned)) {
        error = "path refused: " + name + " is the session's " + mine->what;
        return false;
    }
    if (exists) {
        if (!fs::is_regular_file(status)) {
            error = "not a file: " + name;
            return false;
        }
        if (use == FileUse::replace && !starts_with_magic(at, kind.magic)) {
            error = "not a " + std::string(kind.noun) + ", left as it is: " + name;
            return false;
        }
    }
    resolved = at.string();
    return true;
}

}  // namespace halvex::debug
