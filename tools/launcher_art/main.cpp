// halvex-launcher-art FOLDER: writes the launcher's pictures into FOLDER.

#include <cstdio>
#include <string>

#include "launcher_art/launcher_art.h"

int main(int argc, char** argv) {
    // Exactly one argument is accepted. Wrong usage ends with status 2, a failed write with 1 and
    // its message on stderr, success with 0.
    if (argc != 2) {
        std::fprintf(stderr, "usage: halvex-launcher-art FOLDER\n");
        return 2;
    }
    std::string error;
    if (!halvex::tools::write_launcher_art(argv[1], &error)) {
        std::fprintf(stderr, "[halvex-launcher-art] %s\n", error.c_str());
        return 1;
    }
    return 0;
}
