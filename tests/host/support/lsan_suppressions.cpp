// Leaks the checker finds in system libraries that SDL loads, not in our code (the host layer
// never calls them directly): the D-Bus client (screensaver and input-method services) keeps one
// buffer for the life of the process, and Xlib's text conversion behind the window title loses a
// few bytes now and then.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\n";
}
