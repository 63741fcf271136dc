#pragma once
// Modal file dialogs (open a file, choose a folder, name a file to save) and
// message boxes, for the few moments the game or the launcher has to ask the
// user (a missing or rejected dump, a start that failed, a file to pick).
//
// The system providers run a helper program as a child process through the
// platform's process runner: zenity, or KDE's kdialog. An argument vector,
// never a shell, so no file name or message text is ever interpreted. Without
// a display (neither DISPLAY nor WAYLAND_DISPLAY set) or without the program
// nothing is shown and nothing waits: a pick reports `unavailable` and a
// message goes to standard error instead. Code that asks takes a
// DialogProvider, so tests hand it a scripted one.

#include <string>
#include <utility>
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
    // Blocks until the user picks an existing folder or closes the dialog. A
    // provider without folder dialogs reports `unavailable`.
    virtual PickResult pick_folder(const std::string& title);
    // Blocks until the user names a file to write (an existing one only after
    // confirming) or closes the dialog. A provider without save dialogs
    // reports `unavailable`.
    virtual PickResult pick_save_file(const std::string& title, const std::vector<FileFilter>& filters);
};

// A provider that runs a dialog program. `program` is looked up on PATH at
// every call (a name without '/') or used as given (a path). It must answer
// as zenity and kdialog do: exit status 0 with the chosen path and a line end
// on standard output, 1 when closed without a choice.
class HelperProgramDialogs : public DialogProvider {
public:
    PickResult pick_open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
    PickResult pick_folder(const std::string& title) override;
    PickResult pick_save_file(const std::string& title, const std::vector<FileFilter>& filters) override;
    void show_message(MessageKind kind, const std::string& caption, const std::string& text) override;

    // The program to run, or empty when there is no display or no such
    // executable: then nothing is started.
    std::string usable_program() const;

protected:
    explicit HelperProgramDialogs(std::string program) : program_(std::move(program)) {}

    // The argument vectors of this program's dialect (element 0 is its name).
    virtual std::vector<std::string> open_args(const std::string& title,
                                               const std::vector<FileFilter>& filters) const = 0;
    virtual std::vector<std::string> folder_args(const std::string& title) const = 0;
    virtual std::vector<std::string> save_args(const std::string& title,
                                               const std::vector<FileFilter>& filters) const = 0;
    virtual std::vector<std::string> message_args(MessageKind kind, const std::string& caption,
                                                  const std::string& text) const = 0;

private:
    PickResult run_pick(std::vector<std::string> args) const;

    std::string program_;
};

// GNOME's zenity (or a program that takes its arguments).
class ZenityDialogs : public HelperProgramDialogs {
public:
    explicit ZenityDialogs(std::string program = "zenity") : HelperProgramDialogs(std::move(program)) {}

    static std::vector<std::string> open_file_arguments(const std::string& title,
                                                        const std::vector<FileFilter>& filters);
    static std::vector<std::string> folder_arguments(const std::string& title);
    static std::vector<std::string> save_file_arguments(const std::string& title,
                                                        const std::vector<FileFilter>& filters);
    static std::vector<std::string> message_arguments(MessageKind kind, const std::string& caption,
                                                      const std::string& text);

protected:
    std::vector<std::string> open_args(const std::string& title,
                                       const std::vector<FileFilter>& filters) const override {
        return open_file_arguments(title, filters);
    }
    std::vector<std::string> folder_args(const std::string& title) const override {
        return folder_arguments(title);
    }
    std::vector<std::string> save_args(const std::string& title,
                                       const std::vector<FileFilter>& filters) const override {
        return save_file_arguments(title, filters);
    }
    std::vector<std::string> message_args(MessageKind kind, const std::string& caption,
                                          const std::string& text) const override {
        return message_arguments(kind, caption, text);
    }
};

// KDE's kdialog (or a program that takes its arguments). Its file dialogs
// start in `start_folder` (a path ending in '/'; empty: the working
// directory at the time of the call).
class KdialogDialogs : public HelperProgramDialogs {
public:
    explicit KdialogDialogs(std::string program = "kdialog") : HelperProgramDialogs(std::move(program)) {}

    static std::vector<std::string> open_file_arguments(const std::string& title,
                                                        const std::vector<FileFilter>& filters,
                                                        const std::string& start_folder);
    static std::vector<std::string> folder_arguments(const std::string& title,
                                                     const std::string& start_folder);
    static std::vector<std::string> save_file_arguments(const std::string& title,
                                                        const std::vector<FileFilter>& filters,
                                                        const std::string& start_folder);
    static std::vector<std::string> message_arguments(MessageKind kind, const std::string& caption,
                                                      const std::string& text);

protected:
    std::vector<std::string> open_args(const std::string& title,
                                       const std::vector<FileFilter>& filters) const override {
        return open_file_arguments(title, filters, {});
    }
    std::vector<std::string> folder_args(const std::string& title) const override {
        return folder_arguments(title, {});
    }
    std::vector<std::string> save_args(const std::string& title,
                                       const std::vector<FileFilter>& filters) const override {
        return save_file_arguments(title, filters, {});
    }
    std::vector<std::string> message_args(MessageKind kind, const std::string& caption,
                                          const std::string& text) const override {
        return message_arguments(kind, caption, text);
    }
};

// The provider the game uses outside tests (zenity).
DialogProvider& system_dialogs();

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool display_available();

}  // namespace halvex::platform
