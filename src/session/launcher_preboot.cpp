#include "session/launcher_preboot.h"

#include <algorithm>

int game_launcher_preboot(std::vector<std::string>& args, const halvex::RunOptions& /*options*/) {
    if (args.size() > 1) {
        args.erase(
            std::remove_if(args.begin() + 1, args.end(),
                           [](const std::string& a) { return a == "--launcher" || a == "--no-launcher"; }),
            args.end());
    }
    return 0;
}
