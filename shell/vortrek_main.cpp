// The game's entry point: the process's set-up, then the Game lifecycle.
#include <string>

#include "shell/game.h"
#include "shell/program_start.h"
#include "shell/quit_request.h"

int main(int argc, char** argv) {
  // First of all, so that a signal during a slow start still ends the game through Exit.
  InstallQuitSignalHandlers();
  PrepareProgram(JoinCommandLine(argc, argv));
  RunGamePhases(GetGame());
  return 0;
}
