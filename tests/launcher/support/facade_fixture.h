#pragma once
// A launcher model in a scratch working folder with every binding store at
// program start, for the bindings facade: the model's profile is chosen per
// test, and the files of the folder are read back whole.

#include <SDL.h>

#include <cstring>
#include <string>

#include "launcher/binds/store_reset.h"
#include "launcher/facade/binds_facade.h"
#include "support/model_fixture.h"

namespace halvex::launcher::test {

class FacadeTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        binds::reset_binding_stores();
    }
    void TearDown() override {
        binds::reset_binding_stores();
        ModelTest::TearDown();
    }

    void use(const SystemProfile& profile) { m().profile = &profile; }
    // Player p (0-based) on a gamepad with this controller.
    void give_pad(int p, const char* guid, const char* name = "Pad", int instance = 0) {
        launcher_model_set_source(mp(), p, 2, instance, name, guid);
    }
    std::string text(const std::string& name) const { return halvex::testing::read_text(file(name)); }
    void write(const std::string& name, const std::string& bytes) const {
        halvex::testing::write_text(file(name), bytes);
    }
};

inline LauncherGamepad connected(int instance, const char* name, const char* guid) {
    LauncherGamepad pad{};
    pad.instance_id = instance;
    std::strncpy(pad.name, name, sizeof pad.name - 1);
    std::strncpy(pad.guid, guid, sizeof pad.guid - 1);
    return pad;
}

}  // namespace halvex::launcher::test
