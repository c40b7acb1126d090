// RunFrontEnd: one pass of the front end. The first pass makes the game's screen manager,
// reads the screen description into it and binds its gizmos; every pass updates and draws
// one frame and returns the front end's exit code (gizmo_action.h): 0 when nothing
// happened, -1 to quit (the manager is then shut down and destroyed), others from the
// screens.
#pragma once

class AppScreenManager;

int RunFrontEnd(int frameCounter, bool autoExit);
// The manager the passes run (null before the first pass and after a quit).
AppScreenManager* GetFrontEndManager();
