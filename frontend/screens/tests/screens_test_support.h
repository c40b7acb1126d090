// What the tests of the game's screens share: a screen description that uses every type
// name of the application's table, and the headless front end made ready for front-end
// passes (quick starts, a private save folder, the globals a pass changes put back).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/util/ascii.h"
#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/screens/run_front_end.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "player/plrfile.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/osc_writer.h"

namespace screens_test {

// The name with its letter case changed by position: as written, upper or lower case.
inline std::string MixedCase(const char* name, int index) {
  std::string s = name;
  if (index % 3 == 1) AsciiUpperInPlace(s.data());
  if (index % 3 == 2) AsciiLowerInPlace(s.data());
  return s;
}

// The gizmo name the description gives table entry i.
inline std::string TypeGizmoName(int i) { return "TYPE" + std::to_string(i); }

// Unique names the description uses a second time, and the toolkit's own names it uses.
inline const std::vector<std::string>& RepeatedUniqueNames() {
  static const std::vector<std::string> names = {"APP_Unique_SelBox_RaceGrid", "app_unique_selbox_multiplayer_chatoutput_host"};
  return names;
}
inline const std::vector<std::string>& GenericNames() {
  static const std::vector<std::string> names = {"Generic_Slider", "GENERIC_BUTTON_NORMAL", "generic_static_picture"};
  return names;
}

// One layer "TYPES" with one page "ALL TYPES": every name of the table once (gizmo
// TYPE<index>, letter case mixed), the repeated unique names (REPEAT<n>) and the generic
// names (GENERIC<n>).
inline osc::Description AllTypesDescription() {
  osc::Page page;
  page.name = "ALL TYPES";
  auto add = [&page](const std::string& type, const std::string& name) {
    page.gizmos.push_back(demo_front_end::PlacedGizmo(type.c_str(), name.c_str(), 10, 10, 100, 20));
  };
  for (int i = 0; i < kAppTypeCount; ++i) add(MixedCase(kAppTypes[i].name, i), TypeGizmoName(i));
  for (size_t n = 0; n < RepeatedUniqueNames().size(); ++n) add(RepeatedUniqueNames()[n], "REPEAT" + std::to_string(n));
  for (size_t n = 0; n < GenericNames().size(); ++n) add(GenericNames()[n], "GENERIC" + std::to_string(n));
  osc::Layer layer;
  layer.name = "TYPES";
  layer.pages = {page};
  osc::Description d;
  d.layers = {layer};
  d.doPage = "ALL TYPES";
  return d;
}

// The bridge's steps noted in the call log ("Options::ReturnToRealtime" ...), nothing else.
inline const FrontEndBridge* RecordingBridge() {
  static const FrontEndBridge bridge = {
      [] {
        LogCall("Options::ReturnToRealtime");
        return 0;
      },
      [] {
        LogCall("Options::EnterMonitorFrame");
        return 0;
      },
      [](bool) {
        LogCall("Options::ShowSessionMonitor");
        return 0;
      },
      [] {
        LogCall("Options::PlayEventMovies");
        return 0;
      },
  };
  return &bridge;
}

// The headless front end for front-end passes: the title, movies and reading floor off,
// the bridge's steps recorded; the exit code, the game's phase, the widget sound volume, the
// bridge, the call log and the profile put back at the end, and a pass left running destroyed with a quit.
class FrontEndPasses : public ::testing::Test {
 protected:
  explicit FrontEndPasses(HeadlessFrontEnd::Installation installation = HeadlessFrontEnd::Installation::kEmpty,
                          int width = 800, int height = 600)
      : fe_(width, height, installation), quick_(fe_.Folder().Path() + "/") {}
  void SetUp() override {
    savedPhase_ = GetGame().GetPhase();
    savedVolume_ = GetFrontEndSoundVolume();
    GetGame().SetPhase(kPhaseSetup);
    GetCallLog().Clear();
    GetCallLog().SetEnabled(true);
    SetFrontEndBridge(RecordingBridge());
    fe_.SetFrame([this] { code_ = RunFrontEnd(pass_++, quit_); });
  }
  void TearDown() override {
    if (GetFrontEndManager() != nullptr) {
      GetGame().SetPhase(kPhaseSetup);
      quit_ = true;
      fe_.Step();
    }
    fe_.SetFrame(nullptr);
    SetFrontEndBridge(nullptr);
    GetCallLog().SetEnabled(false);
    GetCallLog().Clear();
    GetGame().SetPhase(savedPhase_);
    SetFrontEndSoundVolume(savedVolume_);
    for (int i = 0; i < PlayerFile::kNewProfileFlags; ++i) GetPlayerFile().TakeNewProfileFlag(i);
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().SetPath("");
  }
  // Writes the screen description of the installation.
  void PutDescription(const osc::Description& d) {
    const std::string text = osc::Write(d);
    fe_.Put("Options/optionsLayout.osc", std::vector<uint8_t>(text.begin(), text.end()));
  }
  // One pass with this index (the next passes count on from it).
  int Pass(int index, bool quit = false) {
    pass_ = index;
    quit_ = quit;
    fe_.Step();
    return code_;
  }
  // A press and a release at (cx, cy), a pass each (indices 1 to 3) after the pointer moved
  // there; the last pass's code.
  int ClickAt(int cx, int cy) {
    fe_.MouseMove(cx, cy);
    Pass(1);
    fe_.MousePress(cx, cy);
    Pass(2);
    fe_.MouseRelease(cx, cy);
    return Pass(3);
  }
  // The same at the middle of a demo menu button whose top-left corner is (x, y).
  int ClickDemoButton(int x, int y) {
    return ClickAt(x + demo_front_end::kButtonWidth / 2, y + demo_front_end::kButtonHeight / 2);
  }
  // The live front end's current page ("" without one).
  static std::string CurrentPage() {
    const char* name = GetFrontEndManager() != nullptr ? GetFrontEndManager()->GetCurrentPageName() : nullptr;
    return name != nullptr ? name : "";
  }
  // True when the call log holds the call.
  static bool Called(const char* call) {
    for (const CallLogEntry& e : GetCallLog().Entries()) {
      if (std::string(e.call) == call) return true;
    }
    return false;
  }

  HeadlessFrontEnd fe_;
  QuickFrontEndStarts quick_;
  int pass_ = 0;
  bool quit_ = false;
  int code_ = kFrontEndExitUnset;
  int savedPhase_ = 0;
  float savedVolume_ = 1.0f;
};

}  // namespace screens_test
