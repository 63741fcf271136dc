/*
 * Starts "xdg-open" on a folder or an http(s) address once the argument has been checked. Both
 * openers build an argument vector and pass it to run(), which picks the installed runner or the
 * detached thread.
 */
#include "launcher_ui/widgets/desktop_open.h"

#include <cctype>
#include <cstdio>
#include <thread>

#include "platform/process.h"

namespace halvex::launcher_ui {

namespace {

DesktopOpenRunner s_runner = nullptr;

// The lambda captures argv by value because the thread outlives this call and the caller's
// temporary vector. Only a failure to start is logged; the program's own exit status is not looked
// at.
void run_detached(const std::vector<std::string>& argv) {
    std::thread([argv] {
        platform::ProcessOptions options;
        options.log_path = "/dev/null";
        const platform::ProcessResult r = platform::run_process(argv, options);
        if (r.outcome == platform::ProcessOutcome::NotStarted)
            std::fprintf(stderr, "[snt] could not start %s: %s\n", argv[0].c_str(), r.error.c_str());
    }).detach();
}

void run(const std::vector<std::string>& argv) {
    (s_runner != nullptr ? s_runner : run_detached)(argv);
}

// `prefix` must be lower case, since only `s` is folded. A shorter `s` stops at its terminator,
// which never equals a prefix character.
bool starts_with_nocase(const char* s, const char* prefix) {
    for (; *prefix != '\0'; ++s, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*s)) != *prefix) return false;
    }
    return true;
}

}  // namespace

bool open_folder_in_desktop(const std::string& folder) {
    if (folder.empty()) return false;
    run({"xdg-open", folder[0] == '-' ? "./" + folder : folder});
    return true;
}

bool web_url_openable(const char* url) {
    if (url == nullptr) return false;
    std::size_t scheme = 0;
    if (starts_with_nocase(url, "https://")) {
        scheme = 8;
    } else if (starts_with_nocase(url, "http://")) {
        scheme = 7;
    } else {
        return false;
    }
    if (url[scheme] == '\0' || url[scheme] == '/') return false;  // no host
    for (const char* p = url; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool open_web_url(const char* url) {
    if (!web_url_openable(url)) {
        std::fprintf(stderr, "[snt] refused to open a link that is not a web address\n");
        return false;
    }
    // A true result means the request was handed to the runner, not that a browser appeared.
    run({"xdg-open", url});
    return true;
}

void set_desktop_open_runner(DesktopOpenRunner runner) {
    s_runner = runner;
}

}  // namespace halvex::launcher_ui
