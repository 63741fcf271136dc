#pragma once
// The folder of the running program's executable file, where a program
// keeps the files that belong to it whatever the working directory is.

#include <string>

namespace halvex::platform {

// The absolute folder of the executable without a trailing separator; empty
// when the system cannot tell it.
std::string executable_folder();

}  // namespace halvex::platform
