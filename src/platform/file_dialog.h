#pragma once
// Modal open-file dialogs and message boxes, for the few moments the game has
// to ask the user (a missing or rejected dump, a start that failed).
//
// The system provider runs zenity as a child process through the platform's
// process runner: an argument vector, never a shell, so no file name or
// message text is ever interpreted. Without a display (neither DISPLAY nor WAYLAND_DISPLAY set)
// or without zenity on PATH nothing is shown and nothing waits: a pick reports
// `unavailable` and a message goes to standard error instead. Code that asks
// takes a DialogProvider, so tests hand it a scripted one.

#include <string>
#include <vector>

namespace halvex::platform {

struct FileFilter {
    std::string label;                  // "GBA BIOS (*.bin;*.BIN)"
    std::vector<std::string> patterns;  // "*.bin", "*.BIN"
};

// A filter list in the Windows form: label and pattern strings, each ended by
// a NUL, the list ended by an empty string; several patterns of one filter are
// separated by ';'. Null gives the one filter "All Files" / "*". The pattern
// "*.*" means any name and becomes "*" (names need not contain a dot here).
std::vector<FileFilter> filters_from_list(const char* list);

enum class PickStatus {
    picked,       // `path` names the chosen file
    cancelled,    // the user closed the dialog, or it returned no name
    unavailable,  // no dialog could be shown; nothing waited
};

struct PickResult {
    PickStatus status = PickStatus::cancelled;
    std::string path;
};

enum class MessageKind { info, warning, error };

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    // Blocks until the user picks an existing file or closes the dialog.
    virtual PickResult pick_open_file(const std::string& title, const std::vector<FileFilter>& filters) = 0;
    // Blocks until the user dismisses the box.
    virtual void show_message(MessageKind kind, const std::string& caption, const std::string& text) = 0;
};

class ZenityDialogs : public DialogProvider {
public:
    // `program` is looked up on PATH at every call (a name without '/') or used
    // as given (a path). It must behave as zenity: exit status 0 with the
    // chosen path on standard output, 1 when closed without a choice.
    explicit ZenityDialogs(std::string program = "zenity");

    PickResult pick_open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
    void show_message(MessageKind kind, const std::string& caption, const std::string& text) override;

    // The program to run, or empty when there is no display or no such
    // executable: then nothing is started.
    std::string usable_program() const;

    // The argument vectors handed to the program (element 0 is its name).
    static std::vector<std::string> open_file_arguments(const std::string& title,
                                                        const std::vector<FileFilter>& filters);
    static std::vector<std::string> message_arguments(MessageKind kind, const std::string& caption,
                                                      const std::string& text);

private:
    std::string program_;
};

// The provider the game uses outside tests (zenity).
DialogProvider& system_dialogs();

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool display_available();

}  // namespace halvex::platform
