/*
 * Returns the binding stores to their start-up state by calling the reset of each in turn. A new
 * store needs its own call here, or its state leaks from one test into the next.
 */
#include "launcher/binds/store_reset.h"

#include "launcher/binds/gb_binds.h"
#include "launcher/binds/genesis_binds.h"
#include "launcher/binds/n64_binds.h"
#include "launcher/binds/nes_binds.h"
#include "launcher/binds/pad_binds.h"
#include "launcher/binds/psx_binds.h"
#include "launcher/binds/two_player_keybinds.h"

namespace halvex::launcher::binds {

void reset_binding_stores() {
    reset_two_player_keybinds();
    reset_pad_binds();
    reset_psx_binds();
    reset_n64_binds();
    reset_nes_binds();
    reset_genesis_binds();
    reset_gb_binds();
}

}  // namespace halvex::launcher::binds
