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
    return halvex::game_main(argc, argv, halvex::title_identity(), halvex::run_game);
}
