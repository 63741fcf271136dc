#pragma once
// Sets or clears one environment variable for the lifetime of a test scope.
// The catalogue of switches forgets what it has read both when the variable
// is changed and when it is put back, so the code under test sees the value
// of the scope.

#include <cstdlib>
#include <optional>
#include <string>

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
