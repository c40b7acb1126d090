// GizmoAction: one scripted action a gizmo carries in one of its four trigger lists (go to
// a page, drop the popups, go back, quit, press another gizmo). Also the front end's exit
// code, which a quit action sets, and its input-mode word.
#pragma once

#include <cstdint>
#include <string>

class Gizmo;

// The front end's exit code: what a front-end pass returns to the game.
inline constexpr int kFrontEndExitUnset = -2;  // at program start
inline constexpr int kFrontEndExitQuit = -1;
inline constexpr int kFrontEndExitNothing = 0;
inline constexpr int kFrontEndExitStartSession = 1;
inline constexpr int kFrontEndExitResume = 2;
inline constexpr int kFrontEndExitEndSession = 3;
inline constexpr int kFrontEndExitRestart = 4;
inline constexpr int kFrontEndExitRunning = 5;  // while a pass runs
int GetFrontEndExitCode();
void SetFrontEndExitCode(int code);
// The input-mode word (2 while the manager's update runs; the runner sets it when a round
// re-enters). No toolkit operation reads it.
int GetFrontEndInputMode();
void SetFrontEndInputMode(int mode);

struct GizmoAction {
  enum Type : int32_t {
    kNone = 0,
    kDoPage = 1,
    kDoLayer = 2,
    kDropPopups = 4,
    kExitGame = 5,
    kSimulateClick = 6,
    kDoLastPage = 7,
  };

  int32_t type = kNone;
  std::string targetName;  // the page of DO_PAGE, the layer of DO_LAYER
  std::string gizmoName;   // the gizmo SIMULATECLICK presses

  // Runs the action for the gizmo that carries it: DO_PAGE shows the page (recorded in the
  // history), DROP_POPUPS closes the popups, EXIT_GAME sets the exit code to quit,
  // SIMULATECLICK presses and releases the named gizmo (made the text-input gizmo between,
  // no sounds), DO_LAST_PAGE goes back; DO_LAYER and other types do nothing.
  void Execute(Gizmo& gizmo) const;
};
