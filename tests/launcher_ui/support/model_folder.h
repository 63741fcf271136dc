#pragma once
// A scratch folder that is the working folder and the launcher's program
// folder while it lives. The model reads and writes its setup sidecars
// ("rom.cfg", "disc.cfg", "bios.cfg") in both, so a window-less test that
// initialises a model, finishes setup or commits a ROM touches nothing
// beside the test executable.

#include <filesystem>

#include "launcher/model/sidecars.h"
#include "support/scratch_folder.h"

namespace halvex::launcher_ui::test {

class ModelFolder {
public:
    ModelFolder() {
        std::filesystem::current_path(dir.path());
        halvex::launcher::set_program_folder(dir.path().c_str());
    }
    ~ModelFolder() { halvex::launcher::set_program_folder(nullptr); }
    ModelFolder(const ModelFolder&) = delete;
    ModelFolder& operator=(const ModelFolder&) = delete;

    halvex::test::ScratchDir dir;

private:
    halvex::test::CwdGuard cwd_;  // after `dir`: the old folder is back before `dir` goes
};

}  // namespace halvex::launcher_ui::test
