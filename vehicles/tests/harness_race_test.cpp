// Races run by the headless harness: the lifecycle around DynMan, the rates at which the
// cars step, the clock's caps and one race per seed. Each test starts its own game (one
// harness at a time; each leaves the game's globals as a fresh process has them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "player/plrfile.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/random.h"
#include "shell/vidman.h"
#include "ai/ai_db.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kTen[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};

SessionPlan TenCars() { return SessionPlan{std::vector<int>(std::begin(kTen), std::end(kTen))}; }

// Entries of the call log by call name and slot.
int Count(const char* call, int slot = -1) {
  int n = 0;
  for (const CallLogEntry& e : GetCallLog().Entries()) {
    if (std::strcmp(e.call, call) == 0 && (slot < 0 || e.slot == slot)) ++n;
  }
  return n;
}

std::vector<std::string> StepNamesOf(GameTable table) {
  std::vector<std::string> names;
  for (const GameStep& step : GetGameSteps(table)) names.push_back(step.name);
  return names;
}

void Append(std::vector<std::string>* to, const std::vector<std::string>& names) {
  to->insert(to->end(), names.begin(), names.end());
}

TEST(HarnessRace, TenCarsAndThePaceCarThroughTwoSessions) {
  harness::HarnessOptions options;
  options.recordStepNames = true;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  DynMan& dyn = GetDynMan();
  for (int id = 0; id < DynMan::kSlots; ++id) {
    EXPECT_EQ(dyn.GetSlotById(id)->GetSlotId(), id);
    EXPECT_EQ(dyn.GetSlotById(id)->GetVehicle().GetControlMode(), kModeUnused);
  }
  // Every step the game ran, in the lifecycle's order: Enter, then per session Setup,
  // Init, Restart, thirty frames and the frame that ends it, Post; the last Setup stops at
  // the front end's "quit", then Exit.
  std::vector<std::string> expected = StepNamesOf(GameTable::kEnter);
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    ASSERT_TRUE(h.BeginSession(TenCars()));
    VehicleSlot* pace = dyn.GetPaceCar(0);
    ASSERT_NE(pace, nullptr);
    EXPECT_EQ(pace->GetSlotId(), 10);
    EXPECT_EQ(pace->GetVehicle().GetControlMode(), kModeSimplified);
    EXPECT_EQ(pace->GetPitSpotIndex(), 43);
    EXPECT_EQ(pace->GetPaceCarFlag(), 1);
    EXPECT_EQ(dyn.GetVehicleCount(), 10);
    EXPECT_EQ(dyn.GetPlayerSlot(), dyn.GetSlotById(0));
    h.RunFrames(30);
    EXPECT_GT(dyn.GetPhysicsTick(), 0);
    // trace.txt is the per-user folder's; the session's part starts at its Setup.
    const std::string sessionTrace = h.ReadSessionTrace();
    EXPECT_NE(sessionTrace.find("Entered DynMan::Init()"), std::string::npos);
    EXPECT_EQ(sessionTrace.find("Entered DynMan::Enter()"), std::string::npos);
    h.EndSession();
    for (int id = 0; id < DynMan::kSlots; ++id) {
      const VehicleSlot& slot = *dyn.GetSlotById(id);
      EXPECT_EQ(slot.GetVehicle().GetControlMode(), kModeUnused) << id;
      EXPECT_STREQ(slot.GetDriverName(), "") << id;
      EXPECT_EQ(slot.GetPitSpotIndex(), -1) << id;
    }
    Append(&expected, StepNamesOf(GameTable::kSetup));
    Append(&expected, StepNamesOf(GameTable::kInit));
    Append(&expected, StepNamesOf(GameTable::kRestart));
    for (int f = 0; f < 31; ++f) {
      expected.push_back("VidMan::BeginScene");
      expected.push_back("NetComm::IsDedicatedServer");
      expected.push_back("Options::GetNextState");
      expected.push_back("Options::IsPaused");
      if (f == 30) break;  // the frame that ends the session
      Append(&expected, StepNamesOf(GameTable::kFrameSimulation));
      Append(&expected, StepNamesOf(GameTable::kFramePresentation));
      Append(&expected, StepNamesOf(GameTable::kFrameEnd));
    }
    Append(&expected, StepNamesOf(GameTable::kPost));
  }
  h.Finish();
  // The trace lies in the harness's per-user data folder, not in the installation.
  EXPECT_EQ(std::string(GetConfig().GetLogDir()).rfind(h.GetDataFolder(), 0), 0u) << GetConfig().GetLogDir();
  const std::vector<std::string> setup = StepNamesOf(GameTable::kSetup);
  expected.insert(expected.end(), setup.begin(), setup.begin() + 4);  // up to "Options::Setup"
  Append(&expected, StepNamesOf(GameTable::kExit));
  EXPECT_EQ(h.GetStepNames(), expected);
  // The six DynMan lines in lifecycle order, two sessions between Enter and Exit (the last
  // Setup stops at the front end before DynMan's).
  const std::string trace = h.ReadTrace();
  std::vector<std::string> lines;
  for (size_t at = trace.find("Entered DynMan::"); at != std::string::npos; at = trace.find("Entered DynMan::", at + 1)) {
    lines.push_back(trace.substr(at + 16, trace.find('(', at) - at - 16));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Enter", "Setup", "Init", "Restart", "Post", "Setup", "Init",
                                             "Restart", "Post", "Exit"}));
}

// Rates over ten simulated seconds of 1/60 s frames, against floor(clock x 320).
TEST(HarnessRace, CarsStepAtTheirRatesOverTenSeconds) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  DynMan& dyn = GetDynMan();
  const struct {
    const char* name;
    bool halfRate;
    bool playerActive;
  } cases[] = {{"full rate", false, true}, {"half rate", true, true}, {"player not physics-active", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GetPlayerFile().drivingAids.halfRate.Set(c.halfRate ? 1 : 0);
    // Player, a simplified car, a replay car; slot 3 stays unused.
    ASSERT_TRUE(h.BeginSession(SessionPlan{{kModeFullModel, kModeSimplified, kModeReplay}}));
    h.SetCallLogging(true);
    dyn.GetSlotById(0)->SetPhysicsActive(c.playerActive);
    dyn.GetSlotById(2)->GetVehicle().SetVelocity(Vec3f(10, 0, 0));
    const Vec3f replayStart = dyn.GetSlotById(2)->GetVehicle().GetPosition();
    const long passesBefore = dyn.GetSlotById(1)->GetVehicle().GetPassCount();
    h.RunSeconds(10.0);
    const int ticks = dyn.GetPhysicsTick();
    EXPECT_EQ(ticks, static_cast<int>(std::floor(h.GetSimulationClock() * 320)));
    EXPECT_NEAR(ticks, 3200, 1);
    int field = 0, direct = 0;
    for (int k = 0; k < ticks; ++k) {
      const int counter = k % 320;
      if (counter % 8 == 0) {
        ++field;
      } else if (!c.halfRate || counter % 2 == 0) {
        ++direct;
      }
    }
    if (ticks == 3200) {
      EXPECT_EQ(field, 400);
      EXPECT_EQ(direct, c.halfRate ? 1200 : 2800);
    }
    EXPECT_EQ(Count("RunningOrder::Sort"), field);
    EXPECT_EQ(Count("Vehicle::Step", 0), c.playerActive ? direct : 0);
    EXPECT_EQ(Count("DynObjectManager:Vehicle::Step", 0), c.playerActive ? field : 0);
    for (const CallLogEntry& e : GetCallLog().Entries()) {
      if (std::strcmp(e.call, "Vehicle::Step") == 0 && c.halfRate) {
        EXPECT_EQ(e.counter % 2, 0) << e.counter;
      }
    }
    EXPECT_EQ(Count("DynObjectManager:Vehicle::Step", 1), field);
    // Two passes a field tick, three while the car turns faster than its threshold (as it
    // may while it settles on its springs).
    const long passes = dyn.GetSlotById(1)->GetVehicle().GetPassCount() - passesBefore;
    EXPECT_GE(passes, 2 * field);
    EXPECT_LE(passes, 3 * field);
    EXPECT_EQ(Count("SimpleModel::Integrate", 1), passes);
    EXPECT_EQ(Count("SimpleModel::Integrate", 2), 0);
    EXPECT_EQ(dyn.GetSlotById(2)->GetVehicle().GetPosition(), replayStart);
    EXPECT_EQ(Count("Driver::Update", 3), 0);  // not in use
    h.EndSession();
  }
  GetPlayerFile().drivingAids.halfRate.Reset();

  // During replay playback no tick runs; the dynamic objects are still placed every frame.
  ASSERT_TRUE(h.BeginSession(SessionPlan{{kModeReplay, kModeReplay}}));
  GetReplay().SetState(Replay::kStatePlayingBack);
  const long framesBefore = GetDynObjectManager().GetFrameCount();
  h.RunFrames(60);
  EXPECT_EQ(dyn.GetPhysicsTick(), 0);
  EXPECT_EQ(GetDynObjectManager().GetFrameCount() - framesBefore, 60);
  GetReplay().SetState(Replay::kStateOff);
  h.EndSession();
}

TEST(HarnessRace, VidManHandsTheSimulationAtMostHalfASecondPerFrame) {
  harness::HarnessOptions options;
  options.frameStep = 1.0;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(TenCars()));
  h.RunFrames(1);
  int last = GetDynMan().GetPhysicsTick();
  for (int f = 0; f < 4; ++f) {
    h.RunFrames(1);
    EXPECT_DOUBLE_EQ(GetVidMan().GetFrameTime(), 0.5);
    EXPECT_EQ(GetDynMan().GetPhysicsTick() - last, 160);
    last = GetDynMan().GetPhysicsTick();
  }
}

// A frame step of 8/320 s gives one whole-field tick per frame.
TEST(HarnessRace, RunTicksAtOneFieldTickPerFrame) {
  harness::HarnessOptions options;
  options.frameStep = 8.0 / 320;
  options.recordStepNames = true;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(TenCars()));
  h.SetCallLogging(true);
  int frames = 0;
  h.RunTicks(80, [&frames](RaceHarness&) {
    ++frames;
    return RaceHarness::kGoOn;
  });
  const int ticks = GetDynMan().GetPhysicsTick();
  EXPECT_GE(ticks, 80);
  EXPECT_LT(ticks, 80 + 9);
  EXPECT_EQ(Count("RunningOrder::Sort"), (ticks + 7) / 8);
  EXPECT_NEAR(Count("RunningOrder::Sort"), frames - 1, 1);  // the first frame runs at clock 0

  // A front end that holds the race paused: the frame runs only the effects of the
  // presentation, the simulation goes on with the frame clock.
  h.SetPaused(true);
  const size_t before = h.GetStepNames().size();
  h.RunFrames(2);
  const std::vector<std::string> names = h.GetStepNames();
  const std::vector<std::string> frame(names.begin() + static_cast<long>(before), names.end());
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "SpecialFX::Update"), 2);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "CameraManager::Update"), 0);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "DynMan::Update"), 2);
  h.SetPaused(false);
}

std::vector<float> RandomTable() {
  std::vector<float> table;
  for (int i = 0; i < Random::kTableSize; ++i) table.push_back(GetRandom().GetUniform(i));
  return table;
}

TEST(HarnessRace, OneSeedGivesOneRace) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  struct Run {
    std::vector<CallLogEntry> log;
    harness::Snapshot snapshot;
    std::vector<float> table;
    std::vector<uint32_t> draws;
  };
  auto script = [&h](uint32_t seed) {
    h.SetSeed(seed);
    EXPECT_TRUE(h.BeginSession(TenCars()));
    h.SetCallLogging(true);
    Run run;
    run.table = RandomTable();
    GetDynMan().GetSlotById(3)->GetVehicle().SetVelocity(Vec3f(0, 0, -20));
    h.RunSeconds(2.0, [&run](RaceHarness& harness) {
      if (harness.GetFrame() % 30 == 0) run.draws.push_back(GetRandom().Next());
      return RaceHarness::kGoOn;
    });
    run.log = GetCallLog().Entries();
    run.snapshot = h.TakeSnapshot();
    h.EndSession();
    return run;
  };
  const Run first = script(7);
  const Run second = script(7);
  const Run other = script(8);
  EXPECT_FALSE(first.log.empty());
  EXPECT_TRUE(first.log == second.log);
  EXPECT_TRUE(first.snapshot == second.snapshot);
  EXPECT_EQ(first.table, second.table);
  EXPECT_EQ(first.draws, second.draws);
  EXPECT_NE(first.table, other.table);
  EXPECT_NE(first.draws, other.draws);
  EXPECT_EQ(first.snapshot.cars.size(), 11u);
}

}  // namespace

namespace {

// Keys go down on one frame and up on the next; the virtual controller's axes reach the
// driving controls through the profile's bindings.
TEST(HarnessRace, KeysAndTheVirtualControllerReachHWInput) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(TenCars()));
  constexpr int kKeyP = 25;
  std::vector<int> keyStates;
  std::vector<float> throttle, brake, steering;
  h.RunFrames(6, [&](RaceHarness& harness) {
    const HWInput& input = GetHWInput();
    keyStates.push_back(input.GetKeyboard().GetKeyState(kKeyP) != 0);
    throttle.push_back(input.GetControlValue(kControlAccelerate));
    brake.push_back(input.GetControlValue(kControlBrake));
    steering.push_back(input.GetControlValue(kControlSteerRight) - input.GetControlValue(kControlSteerLeft));
    if (harness.GetFrame() == 2) harness.PressKey(kKeyP);
    if (harness.GetFrame() == 3) harness.SetDriving(-1.0f, 1.0f, 0.0f, 0.0f);
    if (harness.GetFrame() == 5) harness.SetDriving(0.0f, 0.0f, 1.0f, 0.0f);
    return RaceHarness::kGoOn;
  });
  // Each callback sees what the previous frame's update read.
  EXPECT_EQ(keyStates, (std::vector<int>{0, 0, 1, 0, 0, 0}));
  EXPECT_LT(throttle[2], 0.1f);
  EXPECT_GT(throttle[3], 0.9f);
  EXPECT_LT(steering[3], -0.9f);
  EXPECT_LT(brake[4], 0.1f);
  EXPECT_GT(brake[5], 0.9f);
  EXPECT_LT(throttle[5], 0.1f);
}

}  // namespace

namespace {

// The harness's spots on the demo oval: two columns behind the start line, 8 m between
// rows, on the racing surface and heading along it; pit and garage spots on the pit road.
TEST(HarnessSpots, GridAndPitSpotsLieOnTheDemoOval) {
  harness::FillSpotsFromDemoTrack();
  const AIDatabase& db = GetAIDatabase();
  const track::TrackDescription track;
  for (int place = 1; place <= 10; ++place) {
    const TrackSpot spot = db.GetGridSpot(place);
    double s = 0.0, t = 0.0;
    track.Project(Vec3d(spot.position.x, spot.position.y, spot.position.z), &s, &t);
    EXPECT_NEAR(track.Wrap(s + 8.0 * ((place - 1) / 2 + 1)), 0.0, 1e-3) << place;  // rows 8 m apart
    EXPECT_NEAR(std::fabs(t), 3.0, 1e-3) << place;
    EXPECT_NEAR(spot.position.y, track.SurfacePoint(s, t).y, 1e-3) << place;  // on the surface
    // The car looks down its -z axis: along the track.
    const Vec3f forward = -spot.orientation.Column(2);
    const Vec3d heading = track.Heading(s);
    EXPECT_NEAR(forward.x, heading.x, 1e-5) << place;
    EXPECT_NEAR(forward.z, heading.z, 1e-5) << place;
  }
  EXPECT_NE(db.GetGridSpot(1).position.z, db.GetGridSpot(2).position.z);  // two columns
  for (int i = 0; i < AIDatabase::kPitSpots; ++i) {
    double s = 0.0, t = 0.0;
    const Vec3f p = db.GetPitSpot(i).position;
    track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
    EXPECT_TRUE(track.HasPitRoad(s)) << i;
    EXPECT_GT(t, track.layout().halfWidth) << i;  // beside the track, on the infield side
    EXPECT_EQ(db.GetGarageSpot(i).position, p) << i;  // a car's garage is its pit stall
  }
  GetAIDatabase().ResetSpots();
}

}  // namespace
