// The game's entry point: the command line to every parser, then the Game lifecycle.
#include <string>

#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/quit_request.h"
#include "shell/trace_log.h"

namespace {

constexpr float kProgramVersion = 1.006f;

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that a signal during a slow start still ends the game through Exit.
  InstallQuitSignalHandlers();

  Game& game = GetGame();
  game.SetVersion(kProgramVersion);
  game.SetRole(kRoleOther);

  // Every parser gets the same, unchanged command line; each looks for its own switches.
  const std::string commandLine = JoinCommandLine(argc, argv);
  const char* line = commandLine.c_str();
  Config& config = GetConfig();
  config.ParseCommandLine(line);
  config.Load();
  GetTraceLog().ParseCommandLine(line);
  GetOptions().ParseCommandLine(line);
  GetPlayerFile().ParseCommandLine(line);
  GetNetComm().ParseCommandLine(line);

  RunGamePhases(game);
  return 0;
}
