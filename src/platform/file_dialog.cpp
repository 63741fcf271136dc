/*
 * Asks the user through a child process: an argument builder writes the command line, run_dialog
 * runs it and waits, and the exit status and captured output become the answer. The picks of
 * HelperProgramDialogs take their arguments from the subclass's virtual builders, then share
 * run_pick for the program lookup and for reading the result. show_message shares the lookup but
 * keeps no output and falls back to standard error. Filters travel from a NUL-separated list into
 * FileFilter entries, and from there into each program's own filter text.
 */
#include "platform/file_dialog.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/env_catalogue.h"
#include "platform/process.h"

namespace halvex::platform {

namespace {

// The exit status of zenity and kdialog when the user closed the dialog
// without choosing.
constexpr int kDialogCancelled = 1;

// Runs the dialog program and waits for the user: its standard error (toolkit
// chatter) is discarded, its standard output collected into *out when given.
ProcessResult run_dialog(const std::string& exe, std::vector<std::string> args, std::string* out) {
    // Element 0 arrives as the builder's fixed program name and is replaced by the executable that
    // was looked up, so a provider made with another program runs that one. The vector must not be
    // empty.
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

// kdialog's filter text: "Label (*.a *.b)" per filter, one per line.
std::string kdialog_filter(const std::vector<FileFilter>& filters) {
    std::string s;
    for (const FileFilter& f : filters) {
        if (!s.empty()) s += '\n';
        s += f.label + " (" + join_patterns(f.patterns, ' ') + ")";
    }
    return s;
}

// The working directory gets a '/' at its end to read as a folder rather than a file name: /home/u
// becomes /home/u/. If it cannot be read, ec takes the error without an exception and "./" is
// used.
std::string kdialog_start(const std::string& start_folder) {
    if (!start_folder.empty()) return start_folder;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string("./") : cwd.string() + "/";
}

}  // namespace

// At the top of each turn p stands on a label or on the final empty string. A list of "ROM",
// "*.gba;*.*" and the terminator gives one filter, "ROM" with the patterns "*.gba" and "*". The
// terminator must be there, since nothing else bounds the walk.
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
            // With an empty pattern string p already stands on the terminator, and a step further
            // could leave the list. The filter still gets "*" below before the loop ends.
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
    // A list that starts with its terminator also ends up here, so the result holds at least one
    // filter.
    if (filters.empty()) filters.push_back(FileFilter{"All Files", {"*"}});
    return filters;
}

bool display_available() {
    return env_text(Env::kDisplay) != nullptr || env_text(Env::kWaylandDisplay) != nullptr;
}

PickResult DialogProvider::pick_folder(const std::string&) {
    return {PickStatus::unavailable, {}};
}

PickResult DialogProvider::pick_save_file(const std::string&, const std::vector<FileFilter>&) {
    return {PickStatus::unavailable, {}};
}

std::string HelperProgramDialogs::usable_program() const {
    if (!display_available()) return {};
    return find_executable(program_);
}

// Exit status 0 with "/home/u/a.bin" and a line end gives picked and the bare path; status 1 gives
// cancelled; another status, or a program that did not exit normally, gives unavailable. The
// outcome is tested first because the exit code counts only for a normal exit.
PickResult HelperProgramDialogs::run_pick(std::vector<std::string> args) const {
    const std::string exe = usable_program();
    if (exe.empty()) return {PickStatus::unavailable, {}};
    std::string out;
    const ProcessResult r = run_dialog(exe, std::move(args), &out);
    if (r.outcome != ProcessOutcome::Exited) return {PickStatus::unavailable, {}};
    if (r.exit_code == kDialogCancelled) return {PickStatus::cancelled, {}};
    if (r.exit_code != 0) return {PickStatus::unavailable, {}};  // it could not show the dialog
    // One path followed by a line end.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // A line end left inside the text means more than one line, which is not taken as a path.
    if (out.empty() || out.find('\n') != std::string::npos) return {PickStatus::cancelled, {}};
    return {PickStatus::picked, out};
}

PickResult HelperProgramDialogs::pick_open_file(const std::string& title,
                                                const std::vector<FileFilter>& filters) {
    return run_pick(open_args(title, filters));
}

PickResult HelperProgramDialogs::pick_folder(const std::string& title) {
    return run_pick(folder_args(title));
}

PickResult HelperProgramDialogs::pick_save_file(const std::string& title,
                                                const std::vector<FileFilter>& filters) {
    return run_pick(save_args(title, filters));
}

// Standard error gets the text when there is no usable program, when it did not exit normally, and
// when its status is neither 0 nor 1, so a failed dialog does not swallow the message.
void HelperProgramDialogs::show_message(MessageKind kind, const std::string& caption,
                                        const std::string& text) {
    const std::string exe = usable_program();
    if (!exe.empty()) {
        const ProcessResult r = run_dialog(exe, message_args(kind, caption, text), nullptr);
        // Acknowledged or closed: the user has seen it.
        if (r.outcome == ProcessOutcome::Exited && (r.exit_code == 0 || r.exit_code == kDialogCancelled))
            return;
    }
    // Nobody could see a box: the text still reaches the user.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

std::vector<std::string> ZenityDialogs::open_file_arguments(const std::string& title,
                                                            const std::vector<FileFilter>& filters) {
    std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title};
    for (const FileFilter& f : filters) {
        // Zenity splits label from patterns at the bar: "--file-filter=ROM | *.gba *.bin".
        args.push_back("--file-filter=" + f.label + " | " + join_patterns(f.patterns, ' '));
    }
    return args;
}

std::vector<std::string> ZenityDialogs::folder_arguments(const std::string& title) {
    return {"zenity", "--file-selection", "--directory", "--title=" + title};
}

std::vector<std::string> ZenityDialogs::save_file_arguments(const std::string& title,
                                                            const std::vector<FileFilter>& filters) {
    std::vector<std::string> args = open_file_arguments(title, filters);
    // Position 2 is just behind "zenity" and "--file-selection", so this relies on the order in
    // which open_file_arguments starts its vector. The title and filters move back unchanged.
    args.insert(args.begin() + 2, {"--save", "--confirm-overwrite"});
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

std::vector<std::string> KdialogDialogs::open_file_arguments(const std::string& title,
                                                             const std::vector<FileFilter>& filters,
                                                             const std::string& start_folder) {
    // The start folder and the filter are positional arguments of --getopenfilename, in that
    // order. The folder is therefore present even when the caller gave none; without it the filter
    // would be read as the folder.
    std::vector<std::string> args{"kdialog", "--title=" + title, "--getopenfilename",
                                  kdialog_start(start_folder)};
    if (!filters.empty()) args.push_back(kdialog_filter(filters));
    return args;
}

std::vector<std::string> KdialogDialogs::folder_arguments(const std::string& title,
                                                          const std::string& start_folder) {
    return {"kdialog", "--title=" + title, "--getexistingdirectory", kdialog_start(start_folder)};
}

std::vector<std::string> KdialogDialogs::save_file_arguments(const std::string& title,
                                                             const std::vector<FileFilter>& filters,
                                                             const std::string& start_folder) {
    std::vector<std::string> args{"kdialog", "--title=" + title, "--getsavefilename",
                                  kdialog_start(start_folder)};
    if (!filters.empty()) args.push_back(kdialog_filter(filters));
    return args;
}

std::vector<std::string> KdialogDialogs::message_arguments(MessageKind kind, const std::string& caption,
                                                           const std::string& text) {
    const char* kind_option = kind == MessageKind::error     ? "--error"
                              : kind == MessageKind::warning ? "--sorry"
                                                             : "--msgbox";
    // The text is the value of the kind option and has to follow it directly.
    return {"kdialog", "--title=" + caption, kind_option, text};
}

// Built on the first call and shared by all callers; the reference stays good until static objects
// are destroyed at exit.
DialogProvider& system_dialogs() {
    static ZenityDialogs s_dialogs;
    return s_dialogs;
}

}  // namespace halvex::platform
