// The game's entry point: the process's set-up, then the Game lifecycle. The exit status
// is 0 when the player quit and non-zero when the game ended for a failure.
#include <string>

#include "platform/window/window.h"
#include "shell/game.h"
#include "shell/program_start.h"
#include "shell/quit_request.h"

namespace {

// Post and Exit save and close at their own pace; anywhere else a quit request must be
// taken up within the guard's grace.
bool IsLeavingPhase() {
  const int phase = GetGame().GetPhase();
  return phase == kPhasePost || phase == kPhaseExit;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that a signal during a slow start still ends the game through Exit.
  InstallQuitSignalHandlers();
  QuitWatchdog watchdog(kQuitGraceSeconds, IsLeavingPhase, EndAfterUnansweredQuit);
  if (const int status = PrepareProgram(JoinCommandLine(argc, argv)); status != 0) return status;
  Game& game = GetGame();
  RunGamePhases(game);
  // A game whose display went away ended for a failure, whatever the lifecycle made of it.
  return wnd::IsDisplayLost() ? 1 : game.GetExitStatus();
}
