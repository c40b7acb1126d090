// The application's push buttons: a click does what the screen description's actions cannot
// (start a session, leave the event, change the game mode, walk the championship).
//
// The click is the release hook: it runs when the mouse is released over the enabled
// button, and a non-zero answer (-1 for these buttons) makes the release return -1, so the
// description's RELEASE actions and the release sound do not run. The press hook may refuse
// the CLICK actions the same way. The update state runs once a frame from the button's
// frame step and recomputes whether the button is shown and enabled.
//
// One class serves every name of the family; its role is the name's type index. A click
// whose precondition fails answers 0 and changes nothing.
#pragma once

#include "frontend/toolkit/buttons.h"

class AppButton : public Generic_Button_Normal {
 public:
  // The role comes from the type index's name; a name of no application button leaves a
  // button whose click and update state do nothing.
  explicit AppButton(int typeIndex);

  int BeforeClickActions() override;
  int BeforeReleaseActions() override { return Click(); }
  int AfterFrame() override;

  int TypeIndex() const { return typeIndex_; }
  int Param() const { return param_; }

  // What a click does; 0 when nothing happened (the description's actions then run), -1
  // after the button navigated or handed the front end on.
  int Click();
  // The per-frame update state.
  void RefreshState();

 private:
  int NextSession();
  int ChampionshipClick();
  int GameModeClick(int mode, bool selectSettings, bool toTeamDriver);
  int PostRaceNavigation();
  void SimulateSkippedQualifying();

  int typeIndex_;
  int role_ = -1;
  // The member's parameter: the setup-checking flag of the drive buttons, the game mode of
  // the championship's mode button, the session the finish-session button was used in.
  int param_ = 0;
  // The next-session walk passed over qualifying: the race is simulated one on arrival.
  bool qualifyingSkipped_ = false;
};

// An application button for the type name (its row's type index), or null for names this
// family does not build.
Gizmo* CreateAppButton(const char* typeName, int typeIndex);

// The sessions the "Run Sessions" setting leaves out after practice: 0 "All" none,
// 1 "Qualify & Race" practice 4 and the warm-up, 2 "Race" qualifying too. Practice 1-3 are
// always passed over by the next-session walk.
bool NextSessionSkips(int sessionType, int runSessions);
