// The player's driving-aid keys and car switches, pressed through the harness: Ctrl+F1..F9
// cycle the profile's aids with one message line per aid; the car controls work the full
// model's limiter, brake bias, ignition and starter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "shell/call_log.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/message_log.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

// Scan codes as PressKey takes them. The right Control key has a code of its own, and the aid keys
// must accept either one.
constexpr int kCtrl = 29;
constexpr int kRightCtrl = 157;
constexpr int kF4 = 62;
constexpr int kF7 = 65;
constexpr int kF8 = 66;
constexpr int kF9 = 67;
// Values for the profile's settingsType, which selects the mode whose allowed-aid mask applies.
constexpr int kMultiplayer = 5;
constexpr int kDrivingSchool = 6;

// One frame with `keys` pressed (after `prepare` ran on the game's thread), then one frame
// in which they go up again.
void Press(RaceHarness& h, const std::vector<int>& keys, const std::function<void()>& prepare = {}) {
  // The callback runs in both frames, and this flag keeps the press to the first. `prepare` goes
  // ahead of the keys so that a pause it sets is already in force when the game sees them.
  bool first = true;
  h.RunFrames(2, [&](RaceHarness& harness) {
    if (first) {
      if (prepare) prepare();
      for (int key : keys) harness.PressKey(key);
      first = false;
    }
    return RaceHarness::kGoOn;
  });
}

// Live message lines holding `text`.
int LinesHolding(const std::string& text) {
  int n = 0;
  for (const MessageLine* line : GetMessageLog().LiveLinesOldestFirst()) {
    if (std::string(line->text).find(text) != std::string::npos) ++n;
  }
  return n;
}

// One session serves every row, so each row first sets the message log, the model's switches, the
// aid, the mode and both masks to its own values.
TEST(HarnessAidKeys, CtrlFunctionKeysCycleTheAidsWithOneLineEach) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1}}));
  PlayerFile& profile = GetPlayerFile();
  struct Case {
    const char* what;
    std::vector<int> keys;
    // The aid's index in the profile, which is also its bit in the allowed mask: anti-lock brakes
    // are aid 1 and bit 1 << 1.
    int aid;
    int before;
    int after;
    const char* line;  // the line shown afterwards, null for none
    int settingsType = 0;
    // The default -1 has all bits set and allows every aid; ~(1 << 1) forbids only anti-lock
    // brakes, and 0 forbids everything.
    int allowedMask = -1;  // the mode's allowed-aid mask
    bool paused = false;
  };
  // Most aids step through their levels and wrap, as traction control does with 0, 1, 2, 0. Auto
  // shifting only switches between 0 and 3: from either partial setting, 1 or 2, it goes to 3. A
  // disallowed aid keeps its value but still gets a message line.
  const Case kCases[] = {
      {"F7 from off", {kCtrl, kF7}, 3, 0, 3, "Auto Shifting: On"},
      {"F7 from upshifts", {kCtrl, kF7}, 3, 1, 3, "Auto Shifting: On"},
      {"F7 from downshifts", {kRightCtrl, kF7}, 3, 2, 3, "Auto Shifting: On"},
      {"F7 from on", {kCtrl, kF7}, 3, 3, 0, "Auto Shifting: Off"},
      {"F4 wraps", {kCtrl, kF4}, 9, 1, 0, "Spin Recovery: Off"},
      {"F8 off to low", {kCtrl, kF8}, 0, 0, 1, "Traction Control: Low"},
      {"F8 low to high", {kCtrl, kF8}, 0, 1, 2, "Traction Control: High"},
      {"F8 high to off", {kCtrl, kF8}, 0, 2, 0, "Traction Control: Off"},
      {"F9 in the school", {kCtrl, kF9}, 1, 0, 1, "Anti-lock Brakes: Low", kDrivingSchool, 1 << 1},
      {"F9 disallowed online", {kCtrl, kF9}, 1, 1, 1, "Anti-lock Brakes: Disallowed", kMultiplayer, ~(1 << 1)},
      {"F9 disallowed in the school", {kCtrl, kF9}, 1, 2, 2, "Anti-lock Brakes: Disallowed", kDrivingSchool, 0},
      {"F8 without Control", {kF8}, 0, 1, 1, nullptr},
      {"Control alone", {kCtrl}, 0, 1, 1, nullptr},
      {"F8 while paused", {kCtrl, kF8}, 0, 1, 1, nullptr, 0, -1, true},
  };
  const int savedMode = profile.game.settingsType.Get();
  for (const Case& c : kCases) {
    GetMessageLog().Clear();
    // The refresh count is compared with 1 or 0 for this row alone, so nothing may carry over from
    // the row before.
    GetHDVehicle().ResetSwitches();
    profile.SetDrivingAid(c.aid, c.before);
    profile.game.settingsType.Set(c.settingsType);
    // Both masks get the row's value, so a row need not say which of them its mode reads.
    profile.multiplayer.multiAllowedAids.Set(c.allowedMask);
    profile.game.schoolAllowedAids.Set(c.allowedMask);
    // The pause is set on the game's thread in the same frame as the key, and lifted again once
    // the key is up.
    Press(h, c.keys, [&] {
      if (c.paused) GetGame().SetPaused(1);
    });
    if (c.paused) GetGame().SetPaused(0);
    EXPECT_EQ(profile.GetDrivingAid(c.aid), c.after) << c.what;
    if (c.line != nullptr) {
      EXPECT_NE(GetMessageLog().FindLine(c.line), nullptr) << c.what;
      EXPECT_EQ(GetMessageLog().FindLine(c.line)->level, 3) << c.what;
    } else {
      EXPECT_EQ(GetMessageLog().CountLive(), 0) << c.what;
    }
    // The model takes the aids again only when one changed.
    EXPECT_EQ(GetHDVehicle().GetAidRefreshCount(), c.before != c.after ? 1 : 0) << c.what;
  }
  profile.game.settingsType.Set(savedMode);

  // Three presses in a row leave one line for the aid, beside another aid's line.
  GetMessageLog().Clear();
  profile.SetDrivingAid(0, 0);
  Press(h, {kCtrl, kF7});
  // Starting from 0, three presses pass through Low and High and end at Off. The single remaining
  // line must be the newest one, and the Auto Shifting line from the press before must still be
  // there.
  for (int i = 0; i < 3; ++i) Press(h, {kCtrl, kF8});
  EXPECT_EQ(LinesHolding("Traction Control: "), 1);
  EXPECT_NE(GetMessageLog().FindLine("Traction Control: Off"), nullptr);
  EXPECT_EQ(LinesHolding("Auto Shifting: "), 1);
  h.EndSession();
}

TEST(HarnessAidKeys, CarControlsWorkTheModelsSwitches) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1}}));
  HWInput& input = GetHWInput();
  // Looks the binding up at each call, so keys assigned by the loop below are picked up
  // afterwards.
  auto key = [&](int control) { return input.GetBinding(control).scanCode; };
  // A car control the keyboard preset leaves without a key gets one no control uses.
  for (int control : {kControlRpmLimiter, kControlBrakeBiasFront, kControlBrakeBiasRear, kControlIgnition, kControlStarter}) {
    if (key(control) != kScanNoKey) continue;
    // Searches upwards from scan code 2 for one that no key binding holds. Control is ruled out as
    // well, because it is the modifier of the aid keys and is not looked for among the bindings.
    int free = 2;
    auto used = [&](int code) {
      for (int c = 0; c < kNumControls; ++c) {
        if (input.GetBinding(c).kind == kBindingKey && input.GetBinding(c).scanCode == code) return true;
      }
      return code == kCtrl;
    };
    while (used(free)) ++free;
    // The binding is written to the profile first, and ApplyBinding then brings it into the input
    // layer; the assertion confirms that it arrived.
    GetPlayerFile().controls.bindings[control].Set(kBindingKey, free);
    input.ApplyBinding(control, kRepeatOnce);
    ASSERT_EQ(key(control), free) << control;
  }
  HDVehicle& car = GetHDVehicle();
  struct Case {
    const char* what;
    int control;
    // The state the model is put in before the press: ignition, engine running, Autopit aid, and
    // whether the starter is able to start the engine.
    bool ignition, running, autopit, startable;
    bool limiterAfter, ignitionAfter, runningAfter;
    int biasStep;  // the step asked for, 0 for none
  };
  // The limiter needs ignition and a running engine and refuses under Autopit. The starter needs
  // ignition and a startable engine. Brake bias asks for one step per press, -1 towards the front
  // and +1 towards the rear.
  const Case kCases[] = {
      {"limiter toggles", kControlRpmLimiter, true, true, false, true, true, true, true, 0},
      {"limiter without ignition", kControlRpmLimiter, false, true, false, true, false, false, true, 0},
      {"limiter with the engine off", kControlRpmLimiter, true, false, false, true, false, true, false, 0},
      {"limiter under Autopit", kControlRpmLimiter, true, true, true, true, false, true, true, 0},
      {"bias to the front", kControlBrakeBiasFront, true, true, false, true, false, true, true, -1},
      {"bias to the rear", kControlBrakeBiasRear, true, true, false, true, false, true, true, 1},
      {"ignition on", kControlIgnition, false, false, false, true, false, true, false, 0},
      {"ignition off", kControlIgnition, true, false, false, true, false, false, false, 0},
      {"starter", kControlStarter, true, false, false, true, false, true, true, 0},
      {"starter, cannot start", kControlStarter, true, false, false, false, false, true, false, 0},
      {"starter without ignition", kControlStarter, false, false, false, true, false, false, false, 0},
  };
  for (const Case& c : kCases) {
    // Puts the limiter off and the call counts back to zero, so the counts below belong to this
    // row's single press.
    car.ResetSwitches();
    car.SetIgnition(c.ignition);
    car.SetEngineRunning(c.running);
    car.SetAutopitAid(c.autopit);
    car.SetStartable(c.startable);
    Press(h, {key(c.control)});
    EXPECT_EQ(car.GetSwitch(), c.limiterAfter) << c.what;
    EXPECT_EQ(car.IsIgnitionOn(), c.ignitionAfter) << c.what;
    EXPECT_EQ(car.IsEngineRunning(), c.runningAfter) << c.what;
    EXPECT_EQ(car.GetBrakeBiasCallCount(), c.biasStep != 0 ? 1 : 0) << c.what;
    EXPECT_EQ(car.GetLastBrakeBiasStep(), c.biasStep) << c.what;
    // The limiter clicks and the starter sounds: neither is quiet.
    if (car.GetSwitchCallCount() != 0) {
      EXPECT_FALSE(car.GetLastSwitchQuiet()) << c.what;
    }
    if (car.GetStartCount() != 0) {
      EXPECT_FALSE(car.GetLastStartQuiet()) << c.what;
    }
  }
  // A second press turns the limiter off again.
  car.ResetSwitches();
  car.SetIgnition(true);
  car.SetEngineRunning(true);
  Press(h, {key(kControlRpmLimiter)});
  // Each Press ends with a frame in which the key is up, so this counts as a new press and not as
  // a held key. The call count of 2 shows that the limiter really went on and off, since one that
  // never switched on would also read as off.
  Press(h, {key(kControlRpmLimiter)});
  EXPECT_FALSE(car.GetSwitch());
  EXPECT_EQ(car.GetSwitchCallCount(), 2);
  h.EndSession();
}

// Without a local player the keys do nothing.
TEST(HarnessAidKeys, NothingWithoutAPlayer) {
  HarnessOptions options;
  options.commandLine = "trace=2 playerno";
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{1, 1}}));
  // The rest of the test rests on this: with a player present, unchanged values would prove
  // nothing about ignored keys.
  ASSERT_FALSE(GetDynMan().HasPlayer());
  PlayerFile& profile = GetPlayerFile();
  // Starting at 1 makes a wrongly accepted Ctrl+F8 visible, since it would move traction control
  // on to 2.
  profile.SetDrivingAid(0, 1);
  GetMessageLog().Clear();
  HDVehicle& car = GetHDVehicle();
  car.ResetSwitches();
  Press(h, {kCtrl, kF8, GetHWInput().GetBinding(kControlIgnition).scanCode});
  EXPECT_EQ(profile.GetDrivingAid(0), 1);
  EXPECT_EQ(GetMessageLog().CountLive(), 0);
  EXPECT_FALSE(car.IsIgnitionOn());
  h.EndSession();
}

}  // namespace
