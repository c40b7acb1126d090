// Settings presets: each selector's group of keys as one table, the hardware presets of a
// new profile, and the controls preset Load applies before reading.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "platform/input/input_layer.h"
#include "player/plrfile.h"
#include "shell/game.h"

namespace {

// A key's value as a number (a binding as device * 1000 + code), or its text.
std::string ValueOf(const PlayerFile& p, const std::string& name) {
  // Turns any key into text, so one table can hold expectations for numbers, bindings and strings
  // alike. The casts pick the record's type at run time, and a type without a branch of its own
  // falls through to the entry's own value text.
  const KeyValueEntry* e = p.FindKey(name.c_str());
  // A key that is not registered gives a text no expectation contains, so a misspelt name in a
  // table fails its check and shows the name instead of crashing.
  if (e == nullptr) return "<no key " + name + ">";
  char text[64];
  if (auto* i = dynamic_cast<const KeyValueInt*>(e)) return std::to_string(i->Get());
  if (auto* b = dynamic_cast<const KeyValueBool*>(e)) return std::to_string(b->Get());
  // Four decimals hide the difference between float and double: 0.3f and 0.3 are not equal as
  // numbers, but both print as "0.3000".
  if (auto* f = dynamic_cast<const KeyValueFloat*>(e)) {
    std::snprintf(text, sizeof text, "%.4f", f->Get());
    return text;
  }
  // A pair keeps both its numbers, for example "(0, 205)", which is how the tables below write
  // bindings.
  if (auto* pair = dynamic_cast<const KeyValueIntPair*>(e)) {
    return "(" + std::to_string(pair->GetFirst()) + ", " + std::to_string(pair->GetSecond()) + ")";
  }
  return e->GetValueText();
}

// Lists every entry as "key=value" in list order. Two snapshots of one profile therefore line up
// index by index, and a difference at an index names the key that changed.
std::vector<std::string> Snapshot(const PlayerFile& p) {
  std::vector<std::string> all;
  const KeyValueList& keys = p.GetKeyList();
  for (int i = 0; i < keys.GetCount(); ++i) all.push_back(keys.GetEntry(i)->GetKey() + std::string("=") + ValueOf(p, keys.GetEntry(i)->GetKey()));
  return all;
}

// Expected values in the form ValueOf gives them.
using Expect = std::vector<std::pair<std::string, std::string>>;

// Must use the same format as the float branch of ValueOf, since expected and actual values are
// compared as text.
std::string F(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

// The base machine for the display cases. They copy it and lower one or two ratings, so a changed
// result can be traced to those ratings. Fields not set here keep the defaults of Machine.
PlayerFile::Machine FastMachine() {
  PlayerFile::Machine m;
  m.objectDetail = 3;
  m.textureDetail = 3;
  m.cpuRating = 3;
  m.systemRam = 512;
  return m;
}

// One run of one preset: a fresh profile is reset, start adjusts it, apply runs the preset, and
// then the listed keys are compared. Keys left out of expect are not checked unless unchanged is
// set.
struct Case {
  const char* name;
  // May be null, in which case the profile goes to apply with its plain defaults.
  std::function<void(PlayerFile&)> start;  // the starting profile (after the defaults)
  std::function<void(PlayerFile&)> apply;
  Expect expect;
  // Left out of most rows, where it stays false. The rows for level 0 set it to show that such a
  // level writes nothing.
  bool unchanged = false;  // every key as it started (the selector aside)
};

TEST(PresetsTest, EachPresetWritesItsGroupClamped) {
  // Builds the apply step for a level. The inner lambda captures the level by value because it
  // runs later from the table, after this call has returned. The selector is stored first, since
  // ApplyDifficultyPreset takes no argument and reads the level from the profile.
  const auto difficulty = [](int level) {
    return [level](PlayerFile& p) {
      p.game.difficulty.Set(level);
      p.ApplyDifficultyPreset();
    };
  };
  // Starts away from 100, so a reset to 100 can be told from a value never touched: level 1 must
  // give 100, level 0 must leave 50.
  const auto halfDamage = [](PlayerFile& p) { p.game.damageMultiplier.Set(50); };
  const auto rules = [](int level) {
    return [level](PlayerFile& p) {
      p.game.basicRules.Set(level);
      p.ApplyRulesPreset();
    };
  };
  // Gives every mode the same values, chosen to differ from what the presets write. After level 1
  // the grand-prix fuel multiplier has gone from 3 to 1, while the career one must still be 3,
  // which shows that the preset stayed within its modes.
  const auto rulesStart = [](PlayerFile& p) {
    for (int m = 0; m < PlayerFile::kGameModes; ++m) {
      p.game.fuelConsumptionMultiplier[m].Set(3);
      p.game.tireWearMultiplier[m].Set(4);
      p.mechanicalFailures.failureRate[m].Set(0);
      p.game.raceLength[m].Set(0.3f);
      p.raceConditions.flagRules[m].Set(1);
    }
  };
  // Here the preset number is an argument and not a stored selector; ApplyControlsPreset stores it
  // in "Basic Controls" itself. Number 5 ends up as 3 there.
  const auto controls = [](int kind) { return [kind](PlayerFile& p) { p.ApplyControlsPreset(kind); }; };
  const auto controlsStart = [](PlayerFile& p) {
    // Index 3 is "Control - Steer Right". Its odd pair (1, 99) must give way to the preset's, such
    // as (0, 205) for preset 1, and must survive preset 0.
    p.controls.bindings[3].Set(1, 99);
    p.controls.bindings[18].Set(1, 98);
    p.drivingAids.speedSensitiveSteering.Set(0.9f);
  };
  // The machine is copied into the closure as well, because the level alone does not decide the
  // result: level 4 gives "Track Detail" 3 on the fast machine but 0 with a CPU rating of 2.
  const auto display = [](int level, PlayerFile::Machine m) {
    return [level, m](PlayerFile& p) {
      p.game.basicDisplay.Set(level);
      p.ApplyDisplayPreset(m);
    };
  };
  PlayerFile::Machine cpu2 = FastMachine();
  cpu2.cpuRating = 2;
  PlayerFile::Machine cpu1 = FastMachine();
  cpu1.cpuRating = 1;
  // Varies memory and texture detail only. At 128 MB both texture settings end at "Texture Detail"
  // 2, and "Rearview" tells them apart: 0 for a setting of 1, 1 for a setting of 3.
  const auto ram = [](int megabytes, int texture) {
    PlayerFile::Machine m = FastMachine();
    m.systemRam = megabytes;
    m.textureDetail = texture;
    return m;
  };
  const auto audio = [](int level) {
    return [level](PlayerFile& p) {
      p.game.basicAudio.Set(level);
      p.ApplyAudioPreset();
    };
  };
  // The device type selects the table, so it has to be in the profile before the preset runs.
  const auto ffb = [](int type) {
    return [type](PlayerFile& p) {
      p.controls.deviceType.Set(type);
      p.ApplyForceFeedbackPreset();
    };
  };
  // Two kinds of starting values: gain, strength and effects level must come through unchanged,
  // while the spring coefficient of 0.7 must be overwritten. A preset that skipped that spring
  // would leave "0.7000" where the rows expect 0 or 0.5.
  const auto ffbStart = [](PlayerFile& p) {
    p.controls.gain.Set(0.3f);
    p.controls.strength.Set(0.4f);
    p.controls.effectsLevel.Set(0);
    p.controls.springCoefficientNeg[1][4].Set(0.7f);
  };
  // Expects the same saturation and coefficient in both directions at three sample places.
  // Joystick 1, axis 4 is among them because ffbStart changes a coefficient there.
  const auto springs = [](const std::string& saturation, const std::string& coefficient) {
    Expect e;
    for (const char* at : {"FFB Joy[00] Axis[00] ", "FFB Joy[01] Axis[04] ", "FFB Joy[02] Axis[07] "}) {
      e.push_back({std::string(at) + "Spring Saturation Pos", saturation});
      e.push_back({std::string(at) + "Spring Coefficient Pos", coefficient});
      e.push_back({std::string(at) + "Spring Saturation Neg", saturation});
      e.push_back({std::string(at) + "Spring Coefficient Neg", coefficient});
    }
    return e;
  };
  // Takes the first list by value and appends to that copy, so the calls can be nested: device
  // keys, then springs, then the untouched keys.
  const auto with = [](Expect a, const Expect& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The values ffbStart sets, and so tied to it: changing a number there means changing it here.
  const Expect ffbUntouched = {{"FFB Gain", F(0.3)}, {"FFB strength", F(0.4)}, {"FFB Effects Level", "0"}};

  // Each row names only the keys that tell its preset from its neighbours or show a clamp, not the
  // whole group. For instance "AI Driver Strength" climbs 80, 85, 95, 100 over difficulty 1 to 4.
  const Case cases[] = {
      // Difficulty: the aids after their 0..2 clamp, and the damage multiplier back to 100.
      {"difficulty 1", halfDamage, difficulty(1),
       {{"Steering Help", "2"}, {"Opposite Lock", "1"}, {"Brake Help", "2"}, {"Stability Control", "2"},
        {"Spin Recovery", "1"}, {"Invulnerability", "1"}, {"Shift Mode", "3"}, {"Throttle Control", "2"},
        {"Antilock Brakes", "2"}, {"Autopit", "1"}, {"Auto Pace Lap", "1"}, {"Auto Clutch", "1"},
        {"AI Driver Strength", "80"}, {"AI Realism", F(0.25)}, {"Damage Multiplier", "100"}}},
      {"difficulty 2", halfDamage, difficulty(2),
       {{"Steering Help", "1"}, {"Brake Help", "1"}, {"AI Driver Strength", "85"}, {"Damage Multiplier", "100"}}},
      {"difficulty 3", halfDamage, difficulty(3),
       {{"Steering Help", "0"}, {"Invulnerability", "0"}, {"Stability Control", "2"}, {"AI Driver Strength", "95"}}},
      {"difficulty 4", halfDamage, difficulty(4),
       {{"Stability Control", "1"}, {"Shift Mode", "3"}, {"AI Driver Strength", "100"}, {"AI Realism", F(0.25)}}},
      {"difficulty 5", halfDamage, difficulty(5),
       {{"Stability Control", "0"}, {"Shift Mode", "0"}, {"Throttle Control", "1"}, {"Antilock Brakes", "1"},
        {"Auto Clutch", "0"}, {"AI Realism", F(0.5)}, {"Damage Multiplier", "100"}}},
      {"difficulty 0", halfDamage, difficulty(0), {{"Damage Multiplier", "50"}}, true},

      // Rules: the practice, quick-race and grand-prix keys only.
      {"rules 0", rulesStart, rules(0), {}, true},
      {"rules 1", rulesStart, rules(1),
       {{"PRACT Flag Rules", "0"}, {"QUICK Flag Rules", "0"}, {"GPRIX Flag Rules", "0"},
        {"QUICK Race Length", F(0.05)}, {"Private Test Day", "1"}, {"GPRIX Fuel Consumption Multiplier", "1"},
        {"PRACT Tire Wear Multiplier", "1"}, {"QUICK Failure Rate", "2"}, {"Quick Race Starting Pos", "43"},
        {"CHAMP Race Length", F(0.3)}, {"CURNT Flag Rules", "1"}, {"CHAMP Failure Rate", "0"},
        {"CAREER Fuel Consumption Multiplier", "3"}}},
      {"rules 2", rulesStart, rules(2),
       {{"PRACT Flag Rules", "2"}, {"GPRIX Race Length", F(0.5)}, {"Private Test Day", "0"},
        {"QUICK Tire Wear Multiplier", "1"}, {"Quick Race Starting Pos", "43"}, {"CHAMP Race Length", F(0.3)},
        {"CHAMP Flag Rules", "1"}}},

      // Controls.
      {"controls 0", controlsStart, controls(0), {{"Basic Controls", "0"}}, true},
      {"controls 1", controlsStart, controls(1),
       {{"Basic Controls", "1"}, {"Control - Steer Right", "(0, 205)"}, {"Control - Accelerate", "(0, 200)"},
        {"Control - Pit Menu Up", "(0, 23)"}, {"Control - Clutch In", "(0, 16)"}, {"Control - Rear Look", "(0, 47)"},
        {"Control - Realtime Chat", "(0, 20)"}, {"Control - Quick Chat #1", "(0, 2)"},
        {"Control - Quick Chat #12", "(0, 13)"}, {"Speed Sensitive Steering", F(0.75)}}},
      {"controls 2", controlsStart, controls(2),
       {{"Basic Controls", "2"}, {"Control - Steer Right", "(1, 1)"}, {"Control - Brake", "(1, 3)"},
        {"Control - Shift Down", "(1, 14)"}, {"Control - Pit Menu Dec", "(0, 203)"}, {"Control - Pause", "(0, 25)"},
        {"Speed Sensitive Steering", F(0.25)}}},
      {"controls 3", controlsStart, controls(3),
       {{"Basic Controls", "3"}, {"Control - Steer Right", "(1, 30)"}, {"Control - Accelerate", "(1, 33)"},
        {"Control - Pit Menu Up", "(0, 200)"}, {"Speed Sensitive Steering", F(0.25)}}},
      {"controls 5", controlsStart, controls(5), {{"Basic Controls", "3"}, {"Control - Steer Left", "(1, 31)"}}},

      // Display on a fast machine: the table, "Max Visible Vehicles" and "Pitcrew Detail"
      // clamped.
      {"display 1", nullptr, display(1, FastMachine()),
       {{"Special FX", "1"}, {"In Car Dash", "0"}, {"Rearview", "0"}, {"Track Detail", "0"}, {"Player Detail", "1"},
        {"Skid Detail", "0"}, {"Shadows", "1"}, {"Skybox Detail", "0"}, {"Page Transitions", "0"},
        {"Pitcrew Detail", "0"}, {"Max Visible Vehicles", "10"}, {"UI Background Animation", "0"},
        {"Play Movies", "1"}, {"ToolTip Delay", F(1.05)}, {"Texture Detail", "3"}}},
      {"display 2", nullptr, display(2, FastMachine()),
       {{"Special FX", "2"}, {"Skybox Detail", "2"}, {"Dynamic Lighting", "1"}, {"Max Visible Vehicles", "10"}}},
      {"display 3", nullptr, display(3, FastMachine()),
       {{"Rearview", "1"}, {"Specular", "1"}, {"Environment Map", "0"}, {"Opponent Detail", "2"},
        {"Max Visible Vehicles", "10"}, {"UI Background Animation", "1"}}},
      {"display 4", nullptr, display(4, FastMachine()),
       {{"Special FX", "4"}, {"In Car Dash", "2"}, {"Rearview Particles", "1"}, {"Track Detail", "3"},
        {"Particle Detail", "4"}, {"Dust Detail", "4"}, {"Environment Map", "1"}, {"Pitcrew Detail", "2"},
        {"Dynamic Lighting", "3"}, {"Max Visible Vehicles", "10"}, {"Automap", "1"}}},
      {"display 4, CPURATING 2", nullptr, display(4, cpu2), {{"Track Detail", "0"}, {"Max Visible Vehicles", "10"}}},
      {"display 4, CPURATING 1", nullptr, display(4, cpu1), {{"UI Background Animation", "0"}, {"Track Detail", "3"}}},
      {"128 MB, TEXDETAIL 1", nullptr, display(4, ram(128, 1)), {{"Texture Detail", "2"}, {"Rearview", "0"}}},
      {"128 MB, TEXDETAIL 3", nullptr, display(4, ram(128, 3)), {{"Texture Detail", "2"}, {"Rearview", "1"}}},
      {"512 MB, TEXDETAIL 3", nullptr, display(4, ram(512, 3)), {{"Texture Detail", "3"}}},

      // Audio.
      {"audio 1", nullptr, audio(1), {{"Sound Detail", "0"}, {"Commentary Detail", "1"}, {"Maximum Effects", "8"}}},
      {"audio 2", nullptr, audio(2), {{"Sound Detail", "1"}, {"Commentary Detail", "2"}, {"Maximum Effects", "12"}}},
      {"audio 3", nullptr, audio(3), {{"Sound Detail", "2"}, {"Commentary Detail", "3"}, {"Maximum Effects", "16"}}},

      // Force feedback: the device's table, the springs, and gain, effects level and
      // strength untouched.
      {"ffb 0", ffbStart, ffb(0),
       with(with({{"FFB Throttle FX on steer axis", "0"}, {"FFB steer force input max", F(11500)},
                  {"FFB steer force exponent", F(0)}, {"FFB rumble strip pull factor", F(1.25)}},
                 springs(F(0), F(0))),
            ffbUntouched)},
      {"ffb 1", ffbStart, ffb(1),
       with(with({{"FFB Throttle FX on steer axis", "1"}, {"FFB Brake FX on steer axis", "1"},
                  {"FFB steer vibe zero magnitude", F(0.035)}, {"FFB steer force input max", F(18000)},
                  {"FFB steer damper saturation", F(0.15)}, {"FFB jolt magnitude", F(2)}},
                 springs(F(1), F(0.5))),
            ffbUntouched)},
      {"ffb 2", ffbStart, ffb(2),
       with(with({{"FFB steer vibe freq mult", F(0.5)}, {"FFB steer force output max", F(2.25)},
                  {"FFB steer damper coefficient", F(1)}, {"FFB rumble strip pull factor", F(1.55)},
                  {"FFB jolt magnitude", F(0.75)}},
                 springs(F(1), F(0.5))),
            ffbUntouched)},
      {"ffb 3", ffbStart, ffb(3),
       with(with({{"FFB Brake FX on steer axis", "1"}, {"FFB steer force input max", F(0)},
                  {"FFB steer update thresh", F(0.1)}, {"FFB throttle vibe zero magnitude", F(0.5)},
                  {"FFB rumble strip magnitude", F(1)}, {"FFB rumble strip pull factor", F(0)}},
                 springs(F(0), F(0))),
            ffbUntouched)},
  };

  for (const Case& c : cases) {
    // A new profile for each row, so no row sees what an earlier preset wrote.
    auto p = std::make_unique<PlayerFile>();
    p->ResetToDefaults();
    // Calling an empty std::function throws, so rows with a null start must be skipped here.
    if (c.start) c.start(*p);
    // Taken after start and before apply, so the comparison below sees the preset's changes and
    // not those of the setup.
    const std::vector<std::string> before = Snapshot(*p);
    c.apply(*p);
    for (const auto& [key, value] : c.expect) EXPECT_EQ(ValueOf(*p, key), value) << c.name << ": " << key;
    if (!c.unchanged) continue;
    const std::vector<std::string> after = Snapshot(*p);
    // Stops the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
      // The selector itself is stored.
      const std::string& key = before[i];
      // The apply step stores the selector after the first snapshot, so that entry may differ even
      // when the preset does nothing. rfind with position 0 tests for a prefix; the "=" keeps
      // longer key names that begin the same way from being skipped too.
      if (key.rfind("Basic Controls=", 0) == 0 || key.rfind("Basic Rules=", 0) == 0 || key.rfind("Difficulty=", 0) == 0) {
        continue;
      }
      EXPECT_EQ(after[i], before[i]) << c.name;
    }
  }
}

// Runs ApplyHardwarePresets on one machine with different controllers, and checks that it chooses
// the controls, display and audio levels and then applies all the groups.
TEST(PresetsTest, HardwarePresetsFollowTheMachine) {
  struct HardwareCase {
    const char* name;
    // Passed as the first argument. When false, the controllers are ignored and the bindings stay
    // as they were, even with both flags true.
    bool detect;
    bool first, second;
    Expect expect;
  };
  const HardwareCase cases[] = {
      {"no controller", true, false, false, {{"Basic Controls", "1"}, {"Control - Steer Right", "(0, 205)"}}},
      {"controller in JOY1", true, true, true, {{"Basic Controls", "2"}, {"Control - Steer Right", "(1, 1)"}}},
      {"controller in JOY2 only", true, false, true, {{"Basic Controls", "3"}, {"Control - Steer Right", "(1, 30)"}}},
      {"no detection", false, true, true, {{"Basic Controls", "1"}, {"Control - Steer Right", "(1, 77)"}}},
  };
  for (const HardwareCase& c : cases) {
    auto p = std::make_unique<PlayerFile>();
    p->ResetToDefaults();
    // Steer Right gets a pair that no preset expected here uses. Only the row without detection
    // may still show (1, 77) afterwards.
    p->controls.bindings[3].Set(1, 77);
    // Difficulty, rules and device type are not derived from the machine, so they are chosen here.
    // The checks after the loop over expect then look for one telling key from each of their
    // groups.
    p->game.difficulty.Set(5);
    p->game.basicRules.Set(1);
    p->controls.deviceType.Set(1);
    PlayerFile::Machine m;
    m.objectDetail = 7;  // clamped to 3: "Basic Display" 4
    m.textureDetail = 3;
    m.cpuRating = 1;     // "Basic Audio" 2
    m.systemRam = 512;
    m.firstController = c.first;
    m.secondController = c.second;
    // One call does it all: object detail 7 is clamped to 3 and gives display level 4, CPU rating
    // 1 gives audio level 2, and the presets for those levels then write their keys.
    p->ApplyHardwarePresets(c.detect, m);
    for (const auto& [key, value] : c.expect) EXPECT_EQ(ValueOf(*p, key), value) << c.name << ": " << key;
    // Then the other presets, in their order.
    EXPECT_EQ(ValueOf(*p, "Basic Display"), "4") << c.name;
    EXPECT_EQ(ValueOf(*p, "Basic Audio"), "2") << c.name;
    EXPECT_EQ(ValueOf(*p, "FFB jolt magnitude"), F(2)) << c.name;                // device 1
    EXPECT_EQ(ValueOf(*p, "Shift Mode"), "0") << c.name;                         // difficulty 5
    EXPECT_EQ(ValueOf(*p, "Private Test Day"), "1") << c.name;                   // rules 1
    EXPECT_EQ(ValueOf(*p, "Special FX"), "4") << c.name;                         // display 4
    EXPECT_EQ(ValueOf(*p, "UI Background Animation"), "0") << c.name;            // CPURATING 1
    EXPECT_EQ(ValueOf(*p, "Maximum Effects"), "12") << c.name;                   // audio 2
  }

  // A selector at 0 stays 0.
  auto p = std::make_unique<PlayerFile>();
  p->ResetToDefaults();
  p->game.basicDisplay.Set(0);
  p->game.basicAudio.Set(0);
  // On this machine an object detail of 3 would give display level 4, so a 0 afterwards means the
  // selector was respected and not merely that the machine was slow.
  p->ApplyHardwarePresets(true, FastMachine());
  EXPECT_EQ(p->game.basicDisplay.Get(), 0);
  EXPECT_EQ(p->game.basicAudio.Get(), 0);
}

// Load applies the controls preset of the connected controller before reading: bindings
// the file does not hold keep the preset's values.
TEST(PresetsTest, LoadStartsFromTheConnectedControllersBindings) {
  GetGame().SetPhase(kPhaseEnter);
  // The rest needs a working input layer to attach a joystick to, so a failure here ends the test.
  ASSERT_TRUE(input::Open());
  TempFolder tmp;
  const std::string bare = tmp / "Bare.PLR";
  const std::string own = tmp / "Own.PLR";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before Load opens it. This profile has no bindings; the next one has exactly one.
  std::ofstream(bare) << "Race Laps=\"3\"\n";
  std::ofstream(own) << "Control - Steer Right=\"(0, 77)\"\n";

  // Loads a file into a fresh profile, so the three results cannot influence each other. The check
  // inside is an EXPECT because the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  auto load = [](const std::string& path) {
    auto p = std::make_unique<PlayerFile>();
    p->ResetToDefaults();
    p->SetPath(path.c_str());
    EXPECT_EQ(p->Load(), 0);
    return p;
  };
  // The first half depends on no controller being connected; on a machine with a real one in the
  // first place this check fails before the bindings are looked at.
  EXPECT_FALSE(PlayerFile::Machine::Current().firstController);
  EXPECT_EQ(ValueOf(*load(bare), "Control - Steer Right"), "(0, 205)");

  input::VirtualJoystick* joystick = input::AttachVirtualJoystick(6, 16, 1);
  ASSERT_NE(joystick, nullptr);
  EXPECT_TRUE(PlayerFile::Machine::Current().firstController);
  // The same file as before, so the change from (0, 205) to (1, 1) can only come from the
  // joystick.
  auto withController = load(bare);
  EXPECT_EQ(ValueOf(*withController, "Control - Steer Right"), "(1, 1)");
  EXPECT_EQ(ValueOf(*withController, "Control - Accelerate"), "(1, 4)");
  // The pair in the file wins over the preset's (1, 1), which holds only if the preset is applied
  // before the file is read.
  EXPECT_EQ(ValueOf(*load(own), "Control - Steer Right"), "(0, 77)");
  // The joystick belongs to the input layer and not to this test, so it is removed before later
  // tests ask for the current machine.
  input::DetachVirtualJoystick(joystick);
}

}  // namespace
