// The race weekend walked through the game's own front-end rounds on the demo's screens:
// Options::Setup runs the passes with a scripted player at its input polls, the session's
// frames go through GetNextState and Post ends the session, in the lifecycle's order. A
// quick race starts from MAIN MENU, Back to Main from the monitor ends the event (asking
// first over a changed garage setup), and Exit with its confirmation leaves the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/run_front_end.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/screens/tests/scripted_input.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/options_world.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "shell/game.h"
#include "shell/quit_request.h"
#include "shell/vidman.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_race_weekend_screens.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"

namespace {

namespace dfe = demo_front_end;
using screens_test::ScriptedInput;

constexpr int kScanEscape = 1;
constexpr int kQuickRaceMode = 2;
// The monitor column's Back to Main, under Drive, Garage, Next Session and Finish Session.
constexpr int kBackToMainY = dfe::kMonitorY + 4 * dfe::kMonitorStep;
// Frames one scripted step may take at most (a click takes three).
constexpr int kFrameLimit = 100;

class OptionsRoundsWalk : public screens_test::FrontEndPasses {
 protected:
  OptionsRoundsWalk()
      : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy),
        script_(std::make_unique<ScriptedInput>(fe_)) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    FrontEndPasses::SetUp();
    // The game's own bridge: the passes start the session and end the event through Options.
    SetFrontEndBridge(nullptr);
    savedModified_ = GetVehicleSetup().modified;
    SetOptionsInputFeed([this] { script_->Feed(); });
  }
  void TearDown() override {
    SetOptionsInputFeed(nullptr);
    ClearQuitRequest();
    FrontEndPasses::TearDown();
    // Back to Main loads the paint shop for the menus and the game unloads it only when it
    // shuts down; its composite texture lives on this fixture's graphics device, so it goes
    // before the device does (a later unload would reach the freed device).
    GetCreateACar().Unload();
    GetOptions().Post();
    GetOptions().SetMonitorMode(false);
    GetVehicleSetup().modified = savedModified_;
  }

  // A new script for the next round or the next frames.
  ScriptedInput& Script() {
    script_ = std::make_unique<ScriptedInput>(fe_);
    return *script_;
  }

  // One round of the front end as the lifecycle's Setup runs it; the round must end on the
  // script's last step.
  int SetupRound() {
    GetGame().SetPhase(kPhaseSetup);
    const int result = GetOptions().Setup();
    EXPECT_TRUE(script_->Spent());
    EXPECT_EQ(script_->Overrun(), 0) << "the round waited for more input";
    return result;
  }
  // MAIN MENU's Quick Race, then Continue and Start.
  int QuickRaceRound() {
    Script()
        .Wait()
        .ClickButton(dfe::kQuickRaceX, dfe::kQuickRaceY)
        .ClickButton(dfe::kRightX, dfe::kRowY)
        .ClickButton(dfe::kRightX, dfe::kRowY);
    return SetupRound();
  }

  // The session's start as the lifecycle gives it to Options.
  static void BeginSession() {
    GetGame().SetPhase(kPhaseFrame);
    GetOptions().Restart();
  }
  // Frames as the game loop runs them (the input polled, the next state asked, the clock
  // read) until the script is spent or the state leaves "run"; the last state.
  int RunSessionFrames() {
    int state = Options::kStateRun;
    for (int frame = 0; frame < kFrameLimit && state == Options::kStateRun && !script_->Spent(); ++frame) {
      GetDefaultOptionsWorld().PollInput(GetVidMan().GetFrameTime());
      state = GetOptions().GetNextState();
      GetVidMan().AdvanceClock();
    }
    EXPECT_TRUE(script_->Spent());
    return state;
  }
  static void EndSession() {
    GetGame().SetPhase(kPhasePost);
    GetOptions().Post();
  }

  // The profile's file (its game path's separators are the file system's here).
  static std::filesystem::path ProfileFile() {
    std::string path = GetPlayerFile().GetPath();
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }

  std::unique_ptr<ScriptedInput> script_;
  bool savedModified_ = false;
};

TEST_F(OptionsRoundsWalk, AQuickRaceStartsBackToMainEndsTheEventAndExitLeavesTheGame) {
  // Round one starts the session: the monitor over it.
  ASSERT_EQ(QuickRaceRound(), 0);
  EXPECT_EQ(GetFrontEndExitCode(), kFrontEndExitStartSession);
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), kQuickRaceMode);
  EXPECT_EQ(CurrentPage(), dfe::kSinglePlayerMonitor);
  EXPECT_TRUE(GetOptions().IsMonitorMode());

  // Back to Main from the monitor ends the session and the event.
  BeginSession();
  Script().ClickButton(dfe::kMonitorX, kBackToMainY);
  EXPECT_EQ(RunSessionFrames(), Options::kStateEndSession);
  EXPECT_EQ(GetFrontEndExitCode(), kFrontEndExitEndSession);
  EXPECT_EQ(CurrentPage(), "MAIN MENU");
  EndSession();

  // Round two: Exit and Yes leave the program; the front end goes and the profile is saved.
  const std::filesystem::path profile = ProfileFile();
  ASSERT_TRUE(std::filesystem::remove(profile)) << profile;
  Script().Wait().ClickButton(dfe::kExitX, dfe::kExitY).ClickButton(dfe::kYesX, dfe::kPopupY);
  EXPECT_EQ(SetupRound(), 1);
  EXPECT_EQ(GetFrontEndExitCode(), kFrontEndExitQuit);
  EXPECT_EQ(GetFrontEndManager(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(profile));
}

// Each case is a quick race started from MAIN MENU (where the case before left the front end)
// and left from the monitor.
TEST_F(OptionsRoundsWalk, BackToMainAsksFirstOnlyOverAChangedSetup) {
  enum class Input { kBackToMain, kYes, kEscape };
  struct Leg {
    Input input;
    int state;  // the next state after the leg's last frame
    int exitCode;
    const char* page;
  };
  const Leg backToMainAsks = {Input::kBackToMain, Options::kStateRun, kFrontEndExitNothing, dfe::kBackToMainConfirmPopup};
  const Leg yesEnds = {Input::kYes, Options::kStateEndSession, kFrontEndExitEndSession, "MAIN MENU"};
  const struct {
    const char* what;
    bool modified;
    std::vector<Leg> legs;
  } cases[] = {
      {"setup unchanged: the event ends at once",
       false,
       {{Input::kBackToMain, Options::kStateEndSession, kFrontEndExitEndSession, "MAIN MENU"}}},
      {"setup changed: the confirmation's Yes ends the event", true, {backToMainAsks, yesEnds}},
      {"setup changed: Escape stays in the session, then Back to Main and Yes",
       true,
       {backToMainAsks,
        {Input::kEscape, Options::kStateRun, kFrontEndExitNothing, dfe::kSinglePlayerMonitor},
        backToMainAsks,
        yesEnds}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(QuickRaceRound(), 0);
    ASSERT_EQ(CurrentPage(), dfe::kSinglePlayerMonitor);
    GetVehicleSetup().modified = c.modified;
    BeginSession();
    for (size_t i = 0; i < c.legs.size(); ++i) {
      const Leg& leg = c.legs[i];
      ScriptedInput& s = Script();
      switch (leg.input) {
        case Input::kBackToMain:
          s.ClickButton(dfe::kMonitorX, kBackToMainY);
          break;
        case Input::kYes:
          s.ClickButton(dfe::kYesX, dfe::kPopupY);
          break;
        case Input::kEscape:
          s.Key(kScanEscape);
          break;
      }
      EXPECT_EQ(RunSessionFrames(), leg.state) << "leg " << i;
      EXPECT_EQ(GetFrontEndExitCode(), leg.exitCode) << "leg " << i;
      EXPECT_EQ(CurrentPage(), leg.page) << "leg " << i;
    }
    EndSession();
  }
}

}  // namespace
