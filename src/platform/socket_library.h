#pragma once
// The system's socket library, for systems where it must be started before
// the first socket is made.

namespace halvex::platform {

// 0 on success, else the library's error code. POSIX sockets need no start,
// so this always succeeds here.
int socket_library_start();

}  // namespace halvex::platform
