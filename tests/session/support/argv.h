/*
 * Owns the strings and a null-terminated array of pointers into them, for code that takes main's
 * argc and argv.
 */
#pragma once
// An argv built from strings, with the program name in front.

#include <string>
#include <vector>

namespace halvex::test {

class Argv {
public:
    Argv(std::initializer_list<std::string> args) : strings_{"halvex"} {
        strings_.insert(strings_.end(), args.begin(), args.end());
        // Taken only once strings_ is complete, as a later insertion could move the characters.
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    // Adds no program name; `all` has to begin with it.
    explicit Argv(const std::vector<std::string>& all) : strings_(all) {
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    // A copied pointers_ would still point into the source's strings.
    Argv(const Argv&) = delete;
    Argv& operator=(const Argv&) = delete;

    int argc() const { return static_cast<int>(strings_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

}  // namespace halvex::test
