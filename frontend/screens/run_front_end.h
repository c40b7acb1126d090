// RunFrontEnd: one pass of the front end, called once a frame while the menus or the monitor
// are up. The first pass builds the application object (AppGizmoFactory), reads the screen
// descriptions into it, loads the first profile (a new one opens profile creation) and binds
// the gizmos; every pass runs and draws one frame of screens and turns the front end's exit
// code (gizmo_action.h) into the game's next step:
//   -1  quit: the manager is taken down and destroyed and the profile saved;
//    1  start a session: the field's cars and the track choice made valid, the monitor shown;
//    2  go driving: the event's movies and the hand-over;
//   others (0 a frame drawn, 3, 4) returned as they are.
// `passIndex` counts the passes of this round of the front end (0 on its first); `quit`
// forces a quit.
#pragma once

class AppGizmoFactory;

int RunFrontEnd(int passIndex, bool quit);
// Over a replay that plays under the monitor the pass runs the screens but draws nothing:
// the replay's scene is drawn after it, and the screens are drawn over that scene here, by
// the frame's overlay step (pages without a background show the scene round their gizmos).
// Nothing when the last pass left no such drawing.
void DrawFrontEndOverScene();
// The application object the passes run (null before the first pass and after a quit).
AppGizmoFactory* GetFrontEndManager();

// The Options bridge's steps the pass takes (the running game's Options unless a test puts
// its own in place; null restores them).
struct FrontEndBridge {
  int (*returnToRealtime)();
  int (*enterMonitorFrame)();
  int (*showSessionMonitor)(bool reset);
  int (*playEventMovies)();
};
void SetFrontEndBridge(const FrontEndBridge* bridge);

// Before a session: every car of the field whose vehicle file no loaded definition has
// (case ignored) gets definition 0; nothing when no definitions are loaded. The vehicle
// list's current definition stays as it was.
void MakeVehicleSlotsValid();
// Before a session: when no scene of the scene list names the profile's "Scene Description"
// (each non-empty scene name compared, case ignored, with as many leading characters of
// the description), the list's current scene is applied.
void MakeTrackChoiceValid();
