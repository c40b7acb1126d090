// The game's globals made as new between two harnesses in one process, so that the next
// game (or the next test) finds the process as a fresh one has it.
#pragma once

namespace harness {

// Every manager and service the game reaches through its Get... functions, the vehicle slots
// and the cars' and drivers' class-wide settings are destroyed and made again in place, as
// they stand before their first use. Only between games: no game thread may be running.
void RenewGameGlobals();

// The game's NetComm alone made new (a test that gave it a link of its own, while the rest
// of the game, a front end for one, stays as it is).
void RenewNetComm();

}  // namespace harness
