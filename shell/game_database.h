// The game database: game.gdb from the season folder with every "*.rcd" and "*.pit" file of
// that folder and its subfolders merged in, looked up by the vehicle, AI, career, front-end
// and network code.
#pragma once

#include "engine/util/record_tree.h"

RecordTree& GetGameDatabase();

// Reads SEASONDIR + GAME_DATABASE, then every "*.rcd", then every "*.pit" of SEASONDIR and
// its subfolders into the game database, in the directory list's order.
void LoadGameDatabase();
