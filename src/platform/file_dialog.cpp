#include "platform/file_dialog.h"

#include <cstdio>

#include "platform/env_catalogue.h"
#include "platform/process.h"

namespace halvex::platform {

namespace {

// zenity's exit status when the user closed the dialog without choosing.
constexpr int kZenityCancelled = 1;

// Runs the dialog program and waits for the user: its standard error (toolkit
// chatter) is discarded, its standard output collected into *out when given.
ProcessResult run_dialog(const std::string& exe, std::vector<std::string> args, std::string* out) {
    args[0] = exe;
    ProcessOptions options;
    options.log_path = "/dev/null";
    options.output = out;
    return run_process(args, options);
}

std::string join_patterns(const std::vector<std::string>& patterns, char sep) {
    std::string s;
    for (const std::string& p : patterns) {
        if (!s.empty()) s += sep;
        s += p;
    }
    return s;
}

}  // namespace

std::vector<FileFilter> filters_from_list(const char* list) {
    std::vector<FileFilter> filters;
    if (list != nullptr) {
        const char* p = list;
        while (*p != '\0') {
            FileFilter f;
            f.label = p;
            p += f.label.size() + 1;
            // A label without its pattern string ends the list: the empty
            // string there is the list's terminator.
            const std::string pattern_list = p;
            if (!pattern_list.empty()) p += pattern_list.size() + 1;
            std::size_t start = 0;
            while (start < pattern_list.size()) {
                std::size_t end = pattern_list.find(';', start);
                if (end == std::string::npos) end = pattern_list.size();
                std::string pattern = pattern_list.substr(start, end - start);
                if (pattern == "*.*") pattern = "*";
                if (!pattern.empty()) f.patterns.push_back(pattern);
                start = end + 1;
            }
            if (f.patterns.empty()) f.patterns.push_back("*");
            filters.push_back(std::move(f));
            if (pattern_list.empty()) break;
        }
    }
    if (filters.empty()) filters.push_back(FileFilter{"All Files", {"*"}});
    return filters;
}

bool display_available() {
    return env_text(Env::kDisplay) != nullptr || env_text(Env::kWaylandDisplay) != nullptr;
}

ZenityDialogs::ZenityDialogs(std::string program) : program_(std::move(program)) {}

std::string ZenityDialogs::usable_program() const {
    if (!display_available()) return {};
    return find_executable(program_);
}

std::vector<std::string> ZenityDialogs::open_file_arguments(const std::string& title,
                                                            const std::vector<FileFilter>& filters) {
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title};
    for (const FileFilter& f : filters) {
        args.push_back("--file-filter=" + f.label + " | " + join_patterns(f.patterns, ' '));
    }
    return args;
}

std::vector<std::string> ZenityDialogs::message_arguments(MessageKind kind, const std::string& caption,
                                                          const std::string& text) {
    const char* kind_option = kind == MessageKind::error     ? "--error"
                              : kind == MessageKind::warning ? "--warning"
                                                             : "--info";
    // --no-markup: the text is shown as written, never read as Pango markup.
    return {"zenity", kind_option, "--no-markup", "--title=" + caption, "--text=" + text};
}

PickResult ZenityDialogs::pick_open_file(const std::string& title, const std::vector<FileFilter>& filters) {
    const std::string exe = usable_program();
    if (exe.empty()) return {PickStatus::unavailable, {}};
    std::string out;
    const ProcessResult r = run_dialog(exe, open_file_arguments(title, filters), &out);
    if (r.outcome != ProcessOutcome::Exited) return {PickStatus::unavailable, {}};
    if (r.exit_code == kZenityCancelled) return {PickStatus::cancelled, {}};
    if (r.exit_code != 0) return {PickStatus::unavailable, {}};  // it could not show the dialog
    // One path followed by a line end.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty() || out.find('\n') != std::string::npos) return {PickStatus::cancelled, {}};
    return {PickStatus::picked, out};
}

void ZenityDialogs::show_message(MessageKind kind, const std::string& caption, const std::string& text) {
    const std::string exe = usable_program();
    if (!exe.empty()) {
        const ProcessResult r = run_dialog(exe, message_arguments(kind, caption, text), nullptr);
        // Acknowledged or closed: the user has seen it.
        if (r.outcome == ProcessOutcome::Exited && (r.exit_code == 0 || r.exit_code == kZenityCancelled))
            return;
    }
    // Nobody could see a box: the text still reaches the user.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

DialogProvider& system_dialogs() {
    static ZenityDialogs s_dialogs;
    return s_dialogs;
}

}  // namespace halvex::platform
