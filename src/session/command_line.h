#pragma once
// The game's command line, applied over the configuration: every option, its
// value and its exact error message.

#include <string>

#include "session/args.h"

namespace halvex {

// Walks argv from element 1; a later option overrides an earlier one.
// Positional arguments are passed over (the configuration-path pre-scan took
// them). The first bad argument stops the walk with its message in *err
// ("invalid --steps value") and, for an option whose message does not say
// what its value should be, a line that does in *hint; fields set before it
// keep their new values.
bool parse_cli(int argc, char** argv, Args* args, std::string* err, std::string* hint = nullptr);

// The option takes the next argument as its value ("--scale", "--config").
bool option_takes_value(const char* arg);

// "--help" or "-h" among the options (not as the value of one).
bool help_requested(int argc, char** argv);

// The options for "--help", one per line.
const char* usage_text();

}  // namespace halvex
