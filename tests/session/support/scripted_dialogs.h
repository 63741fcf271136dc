#pragma once
// A dialog provider that answers from a script and records what it was shown.

#include <deque>
#include <string>
#include <vector>

#include "platform/file_dialog.h"

namespace halvex::test {

class ScriptedDialogs : public platform::DialogProvider {
public:
    struct Message {
        platform::MessageKind kind;
        std::string caption;
        std::string text;
    };

    // Answers in order; once the script is used up every pick is cancelled.
    void pick(const std::string& path) { picks_.push_back({platform::PickStatus::picked, path}); }
    void cancel() { picks_.push_back({platform::PickStatus::cancelled, {}}); }

    platform::PickResult pick_open_file(const std::string& title,
                                        const std::vector<platform::FileFilter>& filters) override {
        titles.push_back(title);
        last_filters = filters;
        if (picks_.empty()) return {platform::PickStatus::cancelled, {}};
        platform::PickResult r = picks_.front();
        picks_.pop_front();
        return r;
    }
    void show_message(platform::MessageKind kind, const std::string& caption,
                      const std::string& text) override {
        messages.push_back({kind, caption, text});
    }

    std::vector<std::string> titles;  // one per dialog shown
    std::vector<platform::FileFilter> last_filters;
    std::vector<Message> messages;

private:
    std::deque<platform::PickResult> picks_;
};

}  // namespace halvex::test
