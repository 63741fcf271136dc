#pragma once
// Sets or clears one environment variable for the lifetime of a test scope
// (ScopedEnv), or puts several back as they were at the end of a test that
// changes them freely (EnvGuard). The catalogue of switches forgets what it
// has read whenever a variable changes here, so the code under test sees the
// value of the scope.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env_catalogue.h"

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        halvex::platform::env_reset();
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
        halvex::platform::env_reset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Saves the named variables (set or unset) and restores them at the end;
// set() and unset() change one in between.
class EnvGuard {
public:
    explicit EnvGuard(std::vector<std::string> names) {
        for (std::string& n : names) {
            const char* v = std::getenv(n.c_str());
            saved_.emplace_back(std::move(n), v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        halvex::platform::env_reset();
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void set(const char* name, const char* value) {
        setenv(name, value, 1);
        halvex::platform::env_reset();
    }
    void unset(const char* name) {
        unsetenv(name);
        halvex::platform::env_reset();
    }
    void unset_all() {
        for (const auto& entry : saved_) unsetenv(entry.first.c_str());
        halvex::platform::env_reset();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
