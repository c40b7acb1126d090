// The front-end pass: building the application object, the first start's profile pages, the
// exit codes and what each leads to, the round's first pass, and the menus' keyboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/toolkit/layer.h"
#include "net/netcomm.h"
#include "platform/window/cursor.h"
#include "replay/replay.h"
#include "shell/hwinput.h"
#include "shell/input_devices.h"
#include "tests/unit_support/test_files.h"

namespace {

using screens_test::FrontEndPasses;

// A registered gizmo that sets the exit code on the frame it is armed for, and notes the
// exit code it finds when it runs.
class ExitCodeGizmo : public Gizmo {
 public:
  void Update() override {
    seen = GetFrontEndExitCode();
    if (code != 0) SetFrontEndExitCode(code);
    code = 0;
  }
  int code = 0;
  int seen = kFrontEndExitUnset;
};

// The game's menus in small: the main page, the players' page and the new-profile popup.
osc::Description MenusDescription() {
  osc::Layer main;
  main.name = "MAIN";
  osc::Page menu;
  menu.name = "MAIN MENU";
  osc::Page players;
  players.name = "2003_PLAYERS_GENERAL";
  main.pages = {menu, players};
  osc::Layer popups;
  popups.type = "MODAL";
  popups.name = "POPUPS";
  osc::Page add;
  add.name = "PROFILE ADD";
  popups.pages = {add};
  osc::Description d;
  d.layers = {main, popups};
  d.doPage = "MAIN MENU";
  return d;
}

class RunFrontEndTest : public FrontEndPasses {
 protected:
  void SetUp() override {
    FrontEndPasses::SetUp();
    PutDescription(MenusDescription());
  }
  void TearDown() override {
    GetNetComm().SetDedicatedStartAnswerForTest(false);
    GetReplay().SetState(Replay::kStateOff);
    FrontEndPasses::TearDown();
  }
  // A profile "Tester" on disk holding only these lines.
  void PutProfile(const std::string& lines) {
    const std::filesystem::path folder = fe_.Folder() / "Save/Tester";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Tester.PLR") << lines;
  }
  std::filesystem::path TesterFile() const { return fe_.Folder() / "Save/Tester/Tester.PLR"; }
  // The gizmo that sets `code` in the next pass.
  ExitCodeGizmo& Setter() {
    if (setter_ == nullptr) {
      setter_ = new ExitCodeGizmo;
      GetFrontEndManager()->RegisterGizmo(setter_, "SETTER");
    }
    return *setter_;
  }

  ExitCodeGizmo* setter_ = nullptr;
};

TEST_F(RunFrontEndTest, AQuitOnTheFirstPassBuildsSavesAndTheNextPassBuildsAgain) {
  PutProfile("[ Options ]\nPage Transitions=\"0\"\n");
  EXPECT_EQ(Pass(0, true), kFrontEndExitQuit);
  EXPECT_EQ(GetFrontEndManager(), nullptr);
  EXPECT_EQ(GetScreenManager(), nullptr);
  EXPECT_TRUE(Called("NetComm::DedicatedStartQuery"));
  // The profile was loaded, then written whole.
  const std::string saved = test_files::ReadText(TesterFile());
  EXPECT_NE(saved.find("Page Transitions=\"0\""), std::string::npos);
  EXPECT_NE(saved.find("Key Repeat Rate="), std::string::npos);
  EXPECT_EQ(Pass(0), kFrontEndExitNothing);
  ASSERT_NE(GetFrontEndManager(), nullptr);
  EXPECT_EQ(GetScreenManager(), GetFrontEndManager());
  EXPECT_STREQ(GetFrontEndManager()->GetCurrentPageName(), "MAIN MENU");
  EXPECT_TRUE(GetFrontEndManager()->IsInSession());
}

TEST_F(RunFrontEndTest, ADedicatedStartQuitsWithoutBuilding) {
  GetNetComm().SetDedicatedStartAnswerForTest(true);
  EXPECT_EQ(Pass(0), kFrontEndExitQuit);
  EXPECT_EQ(GetFrontEndManager(), nullptr);
  EXPECT_EQ(GetScreenManager(), nullptr);
  EXPECT_FALSE(Called("NetComm::RunAutoStart"));
}

TEST_F(RunFrontEndTest, AFirstStartOpensProfileCreationOverThePlayersPage) {
  EXPECT_EQ(Pass(0), kFrontEndExitNothing);
  AppGizmoFactory* manager = GetFrontEndManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->LayerStack().size(), 2u);
  EXPECT_STREQ(manager->LayerStack()[0]->CurrentPage()->Name().c_str(), "2003_PLAYERS_GENERAL");
  EXPECT_STREQ(manager->GetCurrentPageName(), "PROFILE ADD");
  EXPECT_FALSE(GetPlayerFile().IsNewProfile(0));
  EXPECT_TRUE(GetPlayerFile().IsNewProfile(1));
  EXPECT_TRUE(std::filesystem::exists(fe_.Folder() / "Save/Player/Player.PLR"));
  EXPECT_TRUE(Called("NetComm::RunAutoStart"));
}

TEST_F(RunFrontEndTest, AnExistingProfileStaysOnTheMainMenuWithItsEffectsVolume) {
  PutProfile("[ Sound Options ]\nSoundFX Volume=\"0.25000\"\n");
  EXPECT_EQ(Pass(0), kFrontEndExitNothing);
  EXPECT_STREQ(GetFrontEndManager()->GetCurrentPageName(), "MAIN MENU");
  EXPECT_EQ(GetFrontEndManager()->LayerStack().size(), 1u);
  EXPECT_FLOAT_EQ(GetFrontEndSoundVolume(), 0.25f);
}

// A pass that took no input lets the device leave its frame undrawn when the frame repeats
// the one shown; a pass with input (the pointer moved, a button, the wheel, a key) is always
// drawn, so what the player does shows at once and an F12 picture holds the frame drawn.
TEST_F(RunFrontEndTest, OnlyAPassWithoutInputMayRepeatTheFrameShown) {
  PutProfile("[ Options ]\nPage Transitions=\"0\"\n");
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  Pass(1);  // the pointer's first reading
  const struct {
    const char* what;
    std::function<void()> input;
    bool allowed;
  } rows[] = {
      {"nothing", [] {}, true},
      {"the pointer moved", [this] { fe_.MouseMove(300, 200); }, false},
      {"nothing after the move", [] {}, true},
      {"the button pressed", [this] { fe_.MousePress(300, 200); }, false},
      {"the button held", [] {}, false},
      {"the button released", [this] { fe_.MouseRelease(300, 200); }, false},
      {"the wheel", [this] { fe_.MouseWheel(300, 200, 1); }, false},
      {"nothing after the wheel", [] {}, true},
      {"a key", [this] { fe_.PressKey(57); }, false},
      {"nothing at the end", [] {}, true},
  };
  gpu::CallLog& log = fe_.Graphics().Log();
  int pass = 2;
  for (const auto& row : rows) {
    log.Clear();
    row.input();
    Pass(pass++);
    EXPECT_EQ(log.Count(gpu::Op::kAllowRepeatedFrame), row.allowed ? 1u : 0u) << row.what;
  }
}

// What each exit code set during a pass leads to; the next pass starts from 5 again.
TEST_F(RunFrontEndTest, EachExitCodeLeadsToItsStep) {
  struct Case {
    int code;
    bool cursorHidden;
    const char* call;  // the bridge step the pass takes, or null
  };
  const Case cases[] = {
      {kFrontEndExitEndSession, false, nullptr},
      {kFrontEndExitRestart, false, nullptr},
      {kFrontEndExitStartSession, true, "Options::ShowSessionMonitor"},
      {kFrontEndExitResume, false, "Options::PlayEventMovies"},
  };
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ShowMouseCursor();
    GetCallLog().Clear();
    Setter().code = c.code;
    EXPECT_EQ(Pass(1), c.code);
    EXPECT_EQ(wnd::IsCursorShown(), !c.cursorHidden);
    for (const char* call : {"Options::ShowSessionMonitor", "Options::PlayEventMovies"}) {
      EXPECT_EQ(Called(call), c.call != nullptr && std::string(c.call) == call) << call;
    }
    ASSERT_NE(GetFrontEndManager(), nullptr);
    EXPECT_EQ(Pass(2), kFrontEndExitNothing);
    EXPECT_EQ(Setter().seen, kFrontEndExitRunning);
  }
}

// The first pass of a later round: the menus after a session, or the monitor over one.
TEST_F(RunFrontEndTest, ARoundsFirstPassTakesTheBridgeStepOfThePhase) {
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  struct Case {
    int phase;
    const char* call;
    const char* notCalled;
  };
  const Case cases[] = {
      {kPhaseSetup, "Options::ReturnToRealtime", "Options::EnterMonitorFrame"},
      {kPhaseFrame, "Options::EnterMonitorFrame", "Options::ReturnToRealtime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    GetGame().SetPhase(c.phase);
    GetFrontEndManager()->SetInSession(false);
    SetFrontEndInputMode(0);
    GetCallLog().Clear();
    EXPECT_EQ(Pass(0), kFrontEndExitNothing);
    EXPECT_TRUE(Called(c.call));
    EXPECT_FALSE(Called(c.notCalled));
    EXPECT_TRUE(GetFrontEndManager()->IsInSession());
    // Later passes of the round take no step.
    GetCallLog().Clear();
    Pass(1);
    EXPECT_FALSE(Called(c.call));
  }
}

// The menus' keyboard after a first pass: the repeat modes and the timing "Key Repeat
// Rate" chooses.
TEST_F(RunFrontEndTest, TheFirstPassSetsTheMenusKeys) {
  struct Timing {
    const char* setting;
    float delay, interval;
  };
  const Timing timings[] = {{"1", 0.3f, 0.04f}, {"2", 0.2f, 0.02f}, {"3", 0.1f, 0.0f}, {"0", 0.4f, 0.07f},
                            // Written when the key was a fraction: read as 0.
                            {"0.10000", 0.4f, 0.07f}};
  KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  for (const Timing& t : timings) {
    SCOPED_TRACE(t.setting);
    PutProfile(std::string("[ Options ]\nKey Repeat Rate=\"") + t.setting + "\"\n");
    keyboard.SetAllRepeatModes(kRepeatEveryFrame);
    keyboard.SetRepeatTiming(9.0f, 9.0f);
    ASSERT_EQ(Pass(0), kFrontEndExitNothing);
    EXPECT_FLOAT_EQ(keyboard.GetRepeatDelay(), t.delay);
    EXPECT_FLOAT_EQ(keyboard.GetRepeatInterval(), t.interval);
    EXPECT_EQ(GetPlayerFile().options.keyRepeatRate.Get(), std::string(t.setting) == "0.10000" ? 0 : std::stoi(t.setting));
    ASSERT_EQ(Pass(1, true), kFrontEndExitQuit);
  }
  const struct {
    uint8_t mode;
    std::vector<int> keys;
  } modes[] = {
      {kRepeatEveryFrame, {29, 56, 184, 42, 54}},
      {kRepeatOnce, {1, 28}},
      // Backspace, Tab, Space, the arrows, Page Up and Down, 1 and 0, Q, P, A, L, Z, M,
      // - = [ ] ; ' ` \ , . /
      {kRepeatTypematic, {14, 15, 57, 200, 203, 205, 208, 201, 209, 2, 11, 16, 25, 30, 38, 44, 50,
                          12, 13, 26, 27, 39, 40, 41, 43, 51, 52, 53}},
  };
  for (const auto& m : modes) {
    for (int key : m.keys) EXPECT_EQ(keyboard.GetRepeatMode(key), m.mode) << "scan code " << key;
  }
  // Keys the menus leave alone: F1, the keypad's 7, Caps Lock.
  for (int key : {59, 71, 58}) EXPECT_EQ(keyboard.GetRepeatMode(key), kRepeatEveryFrame) << "scan code " << key;
}

// In the frame loop with a replay playing, the monitor keeps the driving keys.
TEST_F(RunFrontEndTest, AReplayPlayingInTheFrameLoopKeepsTheDrivingKeys) {
  KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  struct Case {
    int phase;
    int replay;
    bool menuKeys;
  };
  const Case cases[] = {
      {kPhaseFrame, Replay::kStatePlayingBack, false},
      {kPhaseFrame, Replay::kStateOff, true},
      {kPhaseSetup, Replay::kStatePlayingBack, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase * 10 + c.replay);
    GetGame().SetPhase(c.phase);
    GetReplay().SetState(c.replay);
    keyboard.SetRepeatTiming(9.0f, 9.0f);
    EXPECT_EQ(Pass(0), kFrontEndExitNothing);
    EXPECT_FLOAT_EQ(keyboard.GetRepeatDelay(), c.menuKeys ? 0.4f : 9.0f);
  }
}

}  // namespace
