// halvex: the game. The translated routines and their dispatch tables come
// from generated/, which only this program links; they are installed before
// anything runs, then the game's entry takes over.

#include "runtime/abi/dispatch.h"
#include "runtime/core/dispatch_tables.h"
#include "session/game_entry.h"
#include "session/run_game.h"
#include "session/title_identity.h"

int main(int argc, char** argv) {
    halvex::runtime::install_dispatch_tables(kDispatchTable, kDispatchTableLen, kBiosDispatchTable,
                                             kBiosDispatchTableLen);
    halvex::TitleIdentity identity = halvex::title_identity();
#if HALVEX_TEST_CARTRIDGE_TITLE
    // A build without a translated title plays the project's test cartridge.
    // Its save is kept apart from the title's ("tdw.sav"), so that the
    // player's own dumps, once translated, never start on the test
    // cartridge's save bytes.
    identity.save_long_name = halvex::kTestCartridgeSaveName;
    identity.save_short_name = halvex::kTestCartridgeSaveName;
#endif
    return halvex::game_main(argc, argv, identity, halvex::run_game);
}
