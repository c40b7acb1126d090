// Race control in whole harness races: the start with every start option off (countdown,
// lights, pace lap, the skip), a ten-car race of ten laps on the demo oval scored by the
// Steward, and the results file it leaves. The cars are driven by the harness's scripted
// driver until the AI drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "race/caution_lineup.h"
#include "race/event_record.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/client_run.h"
#include "race/tests/race_control_plan.h"
#include "race/tests/results_check.h"
#include "replay/replay.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tests/harness/scripted_driver.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::ScriptedDriver;
using harness::SessionPlan;

constexpr int kScanSpace = 57;
constexpr int kCars = race_control_plan::kCars;
constexpr int kRetiredCar = 7;
constexpr int kDisqualifiedCar = 8;
constexpr int kSlowCar = 9;
// The slow car runs a lane of its own near the inside edge, out of the way of the field's two
// lanes 3 m either side of the centre line, so the cars lapping it never run into it.
constexpr double kSlowCarLane = 7.0;

HarnessOptions FieldTickFrames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  o.seed = 7;
  return o;
}

// The whole race at two field ticks per frame: the cars' physics and drivers step as often,
// the frame's own work (drawing, sound) half as often.
HarnessOptions RaceFrames() {
  HarnessOptions o = FieldTickFrames();
  o.frameStep = 1.0 / 20.0;
  return o;
}

using race_control_plan::RunUntil;
using race_control_plan::Status;
using race_control_plan::TenCarRace;

std::string ResultsPath() {
  std::string folder = GetConfig().GetUserDataDir();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "Results/2026_12_12_21_05_07.txt";
}

std::tm FixedTime() {
  std::tm t = {};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 12;
  t.tm_hour = 21;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}


// "Flag Rules" 1: the script drives on through a caution, which the pace car leads (the
// caution harness runs those), so no incident brings one out in the milestone race.
SessionPlan MilestonePlan() {
  SessionPlan plan = TenCarRace(10);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    GetPlayerFile().raceConditions.flagRules[0].Set(1);
  };
  return plan;
}

TEST(HarnessRaceControl, StartWithEveryOptionOffThenTheSkip) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(TenCarRace(10)));
  Steward& steward = GetSteward();
  Game& game = GetGame();
  // The demo oval's lights and line polygons are all found (a missing one is traced).
  const std::string trace = h.ReadSessionTrace();
  EXPECT_EQ(trace.find("Could not find"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("poly found"), std::string::npos) << trace;
  const std::pair<const StewardLight*, const char*> sceneLights[] = {
      {&steward.GetStartLights(), "STLITE"}, {&steward.GetPitLight(1), "PTLIT01"}, {&steward.GetPitLight(2), "PTLIT02"}};
  for (const auto& [light, name] : sceneLights) {
    ASSERT_NE(light->GetLight(), nullptr) << name;
    EXPECT_EQ(light->GetLight()->Name(), name);
    EXPECT_TRUE(race_control_plan::ShowsItsState(*light)) << name;
  }
  // Before the race pit road is open at its entry and closed at its exit.
  EXPECT_EQ(steward.GetPitLight(2).GetState(), Steward::kPitOpen);
  EXPECT_EQ(steward.GetPitLight(1).GetState(), Steward::kPitClosed);
  // Restart waits in phase 4 for a countdown nobody has scheduled yet.
  EXPECT_EQ(game.GetSessionPhase(), race::kPhaseCountdown);
  EXPECT_EQ(steward.GetStartLightsTime(), race::kNever);
  // A skip asked for before the countdown is cleared by the countdown event, which race
  // control's first step posts: in the second frame, the first whose clock has reached a
  // tick.
  steward.RequestSkip();
  float scheduledAt = -1.0f;
  h.RunFrames(2, [&](RaceHarness&) {
    scheduledAt = race::Now();
    return RaceHarness::kGoOn;
  });
  const float lights = steward.GetStartLightsTime();
  const float green = steward.GetCountdownGreenTime();
  ASSERT_LT(lights, race::kNever);
  EXPECT_NEAR(lights, scheduledAt + 3.0f, 0.1f);
  EXPECT_GE(green, lights + 1.0f);
  EXPECT_LE(green, lights + 3.0f);
  EXPECT_FALSE(steward.IsSkipRequested());
  EXPECT_EQ(game.GetSessionPhase(), race::kPhaseCountdown);
  // Light n at the lights time + (n - 1) s, all off at the green.
  std::map<int, float> firstSeen;
  RunUntil(h, 10.0, [&] { return game.GetSessionPhase() != race::kPhaseCountdown; }, [&](RaceHarness&) {
    const int state = steward.GetStartLights().GetState();
    if (state > 0 && !firstSeen.count(state)) firstSeen[state] = race::Now();
    EXPECT_TRUE(race_control_plan::ShowsItsState(steward.GetStartLights())) << race::Now();
    return RaceHarness::kGoOn;
  });
  for (const auto& [state, at] : firstSeen) {
    EXPECT_NEAR(at, lights + static_cast<float>(state - 1), 0.1f) << state;
    EXPECT_LT(at, green) << state;
  }
  ASSERT_FALSE(firstSeen.empty());
  EXPECT_EQ(game.GetSessionPhase(), race::kPhaseFormation);
  EXPECT_EQ(steward.GetStartLights().GetState(), 0);
  EXPECT_TRUE(race_control_plan::ShowsItsState(steward.GetStartLights()));
  EXPECT_TRUE(GetPaceCar().IsDeployed());
  EXPECT_TRUE(GetPaceCar().IsPitRequested());
  // The pace lap offers the skip; the skip puts every car on its teleport spot at the
  // formation speed, behind the line, and gives the green.
  h.RunFrames(2);
  EXPECT_NE(GetMessageLog().FindLine("Press SPACE To Skip Pace Lap"), nullptr);
  h.RunFrames(1, [](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(2);
  EXPECT_EQ(game.GetSessionPhase(), race::kPhaseGreen);
  EXPECT_EQ(GetMessageLog().FindLine("Press SPACE To Skip Pace Lap"), nullptr);
  EXPECT_NE(GetMessageLog().FindLine("Green Flag"), nullptr);
  EXPECT_FALSE(GetPaceCar().IsDeployed());
  for (int id = 0; id < kCars; ++id) {
    const VehicleStatus& s = Status(id);
    EXPECT_EQ(s.GetLineState(), 2) << id;
    EXPECT_TRUE(s.HasNotCrossed()) << id;
    EXPECT_EQ(s.GetLapStart(), steward.GetGreenTime()) << id;
    const Vehicle& car = GetDynMan().GetSlotById(id)->GetVehicle();
    const float speed = Length(car.GetVelocity());
    EXPECT_NEAR(speed, steward.GetFormationSpeed(), 2.0f) << id;
    // Rolling: the rear wheels turn at the car's speed and a forward gear is in.
    for (int w : {2, 3}) EXPECT_NEAR(-car.GetWheel(w).spin * car.GetWheel(w).radius, speed, 0.1f * speed) << id << " wheel " << w;
    EXPECT_GT(car.GetGear(), 0) << id;
  }
  h.EndSession();
  h.Finish();
}

// The player's car is at the computer's hands on the pace lap (with the auto-pace-lap aid)
// and given back at the green.
TEST(HarnessRaceControl, ThePlayersCarIsDrivenOnThePaceLapAndGivenBackAtTheGreen) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan = TenCarRace(10);
  plan.modes = {kModeFullModel, kModeSimplified, kModeSimplified};
  plan.definitions.resize(3);
  const auto options = plan.beforeInit;
  plan.beforeInit = [options] {
    options();
    GetPlayerFile().SetDrivingAidAllowed(HDVehicle::kAutoPaceLap, true);
    GetPlayerFile().SetDrivingAid(HDVehicle::kAutoPaceLap, 1);
    GetHDVehicle().RefreshDrivingAids();
  };
  ASSERT_TRUE(h.BeginSession(plan));
  VehicleSlot* player = GetDynMan().GetPlayerSlot();
  ASSERT_NE(player, nullptr);
  Vehicle& car = player->GetVehicle();
  EXPECT_EQ(car.GetControlMode(), kModeFullModel);
  RunUntil(h, 20.0, [&] { return GetGame().GetSessionPhase() == race::kPhaseFormation; });
  h.RunFrames(1);
  ASSERT_EQ(GetGame().GetSessionPhase(), race::kPhaseFormation);
  EXPECT_EQ(car.GetControlMode(), kModeSimplified);
  EXPECT_EQ(car.GetAutoControlReasons(), Vehicle::kAutoControlRaceControl);
  h.RunFrames(1, [](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(2);
  ASSERT_EQ(GetGame().GetSessionPhase(), race::kPhaseGreen);
  EXPECT_EQ(car.GetControlMode(), kModeFullModel);
  EXPECT_EQ(car.GetAutoControlReasons(), 0u);
  // Taking or giving back what is not set changes nothing; the computer cars are left alone.
  EXPECT_EQ(car.SetAutoControl(false, Vehicle::kAutoControlPitLane), 0u);
  EXPECT_EQ(car.SetAutoControl(true, Vehicle::kAutoControlRaceControl), 0u);  // after the green
  EXPECT_EQ(car.GetControlMode(), kModeFullModel);
  Vehicle& computer = GetDynMan().GetSlotById(1)->GetVehicle();
  EXPECT_EQ(computer.SetAutoControl(false, Vehicle::kAutoControlReleaseAll), Vehicle::kAutoControlComputer);
  EXPECT_EQ(computer.GetControlMode(), kModeSimplified);
  h.EndSession();
  h.Finish();
}

// The player's car keeps its order on the pace lap like any car under caution. With the
// formation-lap start it first stands on its grid through the wait for the lights, which is
// where it must be, not driving too slow; behind the pace car it is told whom to follow, and
// held back it is warned and then moved to the end of its line.
TEST(HarnessRaceControl, ThePlayersCarKeepsItsOrderOnThePaceLap) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan = TenCarRace(10);
  // The player starts last, inside, behind car 0.
  plan.modes = {kModeSimplified, kModeSimplified, kModeFullModel};
  plan.definitions.resize(3);
  const auto options = plan.beforeInit;
  plan.beforeInit = [options] {
    options();
    GetPlayerFile().raceConditions.formationLap[0].Set(1);
    GetPlayerFile().SetDrivingAidAllowed(HDVehicle::kAutoPaceLap, true);
    GetPlayerFile().SetDrivingAid(HDVehicle::kAutoPaceLap, 1);
    GetHDVehicle().RefreshDrivingAids();
  };
  ASSERT_TRUE(h.BeginSession(plan));
  VehicleSlot* player = GetDynMan().GetPlayerSlot();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->GetSlotId(), 2);
  Steward& steward = GetSteward();
  Game& game = GetGame();
  MessageLog& log = GetMessageLog();
  // Every line the log showed since the last look, and the player's penalties.
  std::set<std::string> seen;
  int penalties = 0;
  const auto watch = [&](RaceHarness&) {
    for (const MessageLine* line : log.LiveLinesOldestFirst()) seen.insert(line->text);
    for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
      penalties += r.GetClass() == EventRecord::kClassRace && r.GetType() == 23 && r.GetSubIndex() == 2 ? 1 : 0;
    }
    return RaceHarness::kGoOn;
  };
  const auto shown = [&](const char* text) {
    for (const std::string& piece : MessageLog::WrapText(text, log.GetScreenWidth()))
      if (!seen.count(piece)) return false;
    return true;
  };
  // The wait on the grid: well over the pace lap's 9.5 s of driving too slow.
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseFormation);
  RunUntil(h, 60.0, [&] { return steward.GetStartLightsTime() < race::kNever; }, watch);
  ASSERT_LT(steward.GetStartLightsTime(), race::kNever) << "the grid never settled";
  EXPECT_GT(race::Now(), 30.0f);
  EXPECT_FALSE(shown("Warning: Driving Too Slow"));
  EXPECT_EQ(penalties, 0);

  // Behind the pace car: the follow instruction for the inside line.
  RunUntil(h, 20.0, [&] { return game.GetSessionPhase() == race::kPhaseFormation && GetPaceCar().IsDeployed(); },
           watch);
  ASSERT_TRUE(GetPaceCar().IsDeployed());
  // The line-up keeps the grid's order (odd places inside) while the cars of a row run
  // side by side.
  h.RunFrames(1, watch);
  const double lineupSet = GetCautionLineup().GetChangeTime();
  h.RunSeconds(2.0, watch);
  EXPECT_EQ(GetCautionLineup().GetChangeTime(), lineupSet);
  EXPECT_EQ(GetCautionLineup().GetInsideLine().GetCount(), 2);
  EXPECT_EQ(GetCautionLineup().GetInsideLine().GetCar(1), 2);
  const int ahead = GetCautionLineup().GetCarAhead(2);
  ASSERT_TRUE(ahead == 0 || ahead == 1) << ahead;
  char number[16] = {}, follow[96];
  race_control_plan::Slot(ahead).GetNumberText(number, sizeof number);
  std::snprintf(follow, sizeof follow, "Pace Lap: Stay Behind Car #%s On Inside Line", number);
  EXPECT_TRUE(shown(follow)) << follow;
  EXPECT_EQ(penalties, 0);

  // Held to a crawl while the computer drives it (the auto pace lap): what the computer drove
  // is not the player's to answer for, so over more than the 9.5 s of driving too slow it is
  // neither warned nor moved to the end of its line, and not penalised.
  double held = 0.0;
  const char* const kMoved = "Driving Too Slow: Moved To End Of Line";
  RunUntil(
      h, 12.0, [&] { return shown(kMoved); },
      [&](RaceHarness& g) {
        Vehicle& car = player->GetVehicle();
        const Vec3f v = car.GetVelocity();
        const float speed = Length(v);
        if (speed > 3.0f) car.SetMotion(car.GetPosition(), car.GetOrientation(), v * (3.0f / speed));
        held += g.GetFrameStep();
        return watch(g);
      });
  EXPECT_FALSE(shown("Warning: Driving Too Slow"));
  EXPECT_FALSE(shown(kMoved));
  EXPECT_GT(held, 9.0);
  EXPECT_EQ(penalties, 0);
  h.EndSession();
  h.Finish();
}

// The milestone race once its session has begun: to the pace lap, the skip and the green,
// then ten laps under the harness's scripted drivers (car 9 slower), car 7 retired by an
// engine failure 100 s after the green and car 8 disqualified at 150 s, until every running
// car has its flag and the last running order has reached the cars. `each` sees every frame
// from the session's first. False when the race did not reach the green.
struct MilestoneRace {
  float greenTime = 0.0f;
  std::map<int, float> finishedAt;  // session time each car's finish was first seen
};

bool RunMilestoneRace(RaceHarness& h, MilestoneRace* race, const std::function<void()>& each = {}) {
  Game& game = GetGame();
  DynMan& dyn = GetDynMan();
  const auto frame = [&](const harness::FrameCallback& then) {
    return [&each, then](RaceHarness& g) {
      if (each) each();
      return then ? then(g) : RaceHarness::kGoOn;
    };
  };
  // To the pace lap, then the skip.
  RunUntil(h, 20.0, [&] { return game.GetSessionPhase() == race::kPhaseFormation; }, frame({}));
  if (game.GetSessionPhase() != race::kPhaseFormation) return false;
  h.RunFrames(1, frame([](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return RaceHarness::kGoOn;
  }));
  h.RunFrames(2, frame({}));
  if (game.GetSessionPhase() != race::kPhaseGreen) return false;
  race->greenTime = GetSteward().GetGreenTime();

  const track::TrackDescription track;
  std::vector<ScriptedDriver> drivers;
  for (int id = 0; id < kCars; ++id) {
    VehicleSlot& slot = *dyn.GetSlotById(id);
    // Released at the green: the driver heard its status word change (status 9, then 5)
    // and drives (rejoining, then racing).
    EXPECT_TRUE(slot.GetAIMode() == Driver::kModeRejoining || slot.GetAIMode() == Driver::kModeRacing) << id;
    EXPECT_EQ(slot.GetStatus().GetStatusWord(), 5) << id;
    slot.SetScriptedControl(true);
    const Vec3f p = slot.GetVehicle().GetPosition();
    double s, t;
    track.Project(Vec3d(p.x, p.y, p.z), &s, &t);
    if (id == kSlowCar) {
      drivers.emplace_back(track, kSlowCarLane, 0.8);
    } else {
      drivers.emplace_back(track, t > 0 ? 3.0 : -3.0, 1.0);
    }
  }
  const auto drive = [&](RaceHarness& g) {
    for (int id = 0; id < kCars; ++id) {
      VehicleSlot& slot = *dyn.GetSlotById(id);
      drivers[static_cast<size_t>(id)].Drive(slot.GetVehicle(), g.GetFrameStep());
      if (slot.GetStatus().finishState == VehicleStatus::kFinished && !race->finishedAt.count(id)) {
        race->finishedAt[id] = race::Now();
      }
    }
    const float now = race::Now() - race->greenTime;
    // An engine failure takes one car out; another car is disqualified.
    if (now >= 100.0f && Status(kRetiredCar).finishState == VehicleStatus::kRunning) {
      Status(kRetiredCar).PostRetirement(true, 1, false);
    }
    if (now >= 150.0f && Status(kDisqualifiedCar).finishState == VehicleStatus::kRunning) {
      Status(kDisqualifiedCar).Disqualify("Dangerous Driving");
    }
    return RaceHarness::kGoOn;
  };
  // Until every running car has taken the checkered flag (at most 8 minutes of racing).
  RunUntil(h, 480.0, [&] { return GetSteward().AllCarsFinished(); }, frame(drive));
  h.RunFrames(20, frame({}));  // the last running order reaches the cars
  return true;
}

// The computer cars hear the green from their race status like any race, and the harness's
// scripted driver takes their controls (the AI's speed planning is not yet a racing one).
TEST(HarnessRaceControl, TenCarsRaceTenLapsAndLeaveAVerifiedResultsFile) {
  RaceHarness h(RaceFrames());
  ASSERT_TRUE(h.Start());
  GetSteward().SetLocalTimeSource(FixedTime);
  ASSERT_TRUE(h.BeginSession(MilestonePlan()));
  Steward& steward = GetSteward();
  Game& game = GetGame();
  DynMan& dyn = GetDynMan();
  MilestoneRace race;
  ASSERT_TRUE(RunMilestoneRace(h, &race));
  const float greenTime = race.greenTime;
  std::map<int, float>& finishedAt = race.finishedAt;

  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseCheckered);
  // The leader completed 10 laps; every car behind finished at its next crossing.
  int winner = steward.GetVehicleAtPlace(0);
  EXPECT_EQ(Status(winner).laps, 10);
  EXPECT_EQ(Status(winner).GetPlace(), 1);
  int lapsLed = 0;
  std::vector<float> allLaps;
  for (int id = 0; id < kCars; ++id) {
    SCOPED_TRACE(id);
    const VehicleStatus& s = Status(id);
    lapsLed += s.GetLapsLed();
    for (int n = 0; n < s.laps; ++n) {
      if (s.GetLapTime(n) > 0.0f) allLaps.push_back(s.GetLapTime(n));
    }
    if (id == kRetiredCar) {
      EXPECT_EQ(s.finishState, VehicleStatus::kRetired);
      EXPECT_EQ(s.outReason, 1);
      continue;
    }
    if (id == kDisqualifiedCar) {
      EXPECT_EQ(s.finishState, VehicleStatus::kDisqualified);
      EXPECT_EQ(s.GetPlace(), kCars);
      continue;
    }
    EXPECT_EQ(s.finishState, VehicleStatus::kFinished);
    ASSERT_TRUE(finishedAt.count(id));
    // The finish shows a few frames after the crossing it was timed at.
    EXPECT_LE(s.totalRaceTime, finishedAt[id] - greenTime);
    EXPECT_GE(s.totalRaceTime, finishedAt[id] - greenTime - 0.2f);
    if (id == kSlowCar) {
      EXPECT_LT(s.laps, 10);  // lapped
    }
  }
  EXPECT_EQ(lapsLed, 10);
  // The championship reads the laps led and the event's completion from race control.
  const SeasonRaceControl& season = GetSeasonRaceControl();
  EXPECT_TRUE(season.IsEventComplete());
  int mostLed = 0;
  for (int id = 0; id < kCars; ++id) {
    EXPECT_EQ(season.GetLapsLed(id), Status(id).GetLapsLed()) << id;
    mostLed = std::max(mostLed, Status(id).GetLapsLed());
  }
  for (int id = 0; id < kCars; ++id) EXPECT_EQ(season.HasMostLapsLed(id), Status(id).GetLapsLed() == mostLed) << id;
  EXPECT_EQ(season.GetLapsLed(DynMan::kPaceCarSlot), 0);
  // The places follow the race order.
  for (int place = 1; place < kCars; ++place) {
    const VehicleSlot& ahead = *dyn.GetSlotById(steward.GetVehicleAtPlace(place - 1));
    const VehicleSlot& behind = *dyn.GetSlotById(steward.GetVehicleAtPlace(place));
    EXPECT_TRUE(Steward::RunsAhead(ahead, behind, true)) << place;
    EXPECT_EQ(ahead.GetStatus().GetPlace(), place);
  }
  // No lap shorter than 0.9 of the field's mean: a first crossing never ends a lap.
  ASSERT_FALSE(allLaps.empty());
  const float mean = std::accumulate(allLaps.begin(), allLaps.end(), 0.0f) / static_cast<float>(allLaps.size());
  EXPECT_GE(*std::min_element(allLaps.begin(), allLaps.end()), 0.9f * mean);
  std::vector<int> recordedLaps(DynMan::kSlots, 0);
  for (int id = 0; id < kCars; ++id) {
    for (int n = 0; n < Status(id).laps; ++n) recordedLaps[static_cast<size_t>(id)] += Status(id).GetLapTime(n) != -1.0f;
  }
  h.EndSession();

  // The results file, named by the injected local time.
  const std::string path = ResultsPath();
  ASSERT_TRUE(os::FileExists(path.c_str())) << path;
  const std::string text = results_check::ReadFile(path);
  std::vector<size_t> at;
  for (const char* block : {"[Header]", "[Race]", "[Local Settings]", "[Controls]", "[Slot]", "[SCS]"}) {
    at.push_back(text.find(block));
    EXPECT_NE(at.back(), std::string::npos) << block;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_NE(text.find("Game=Korvan Vortrek TM 2004 Demo\n"), std::string::npos);
  EXPECT_NE(text.find("TimeString=2026_12_12_21_05_07\n"), std::string::npos);
  EXPECT_NE(text.find("Race Laps=10\n"), std::string::npos);
  // One [Slot] per used slot, the pace car's included; their lap lines.
  const std::vector<std::string> slots = results_check::SlotBlocks(text);
  ASSERT_EQ(slots.size(), 11u);
  for (const std::string& block : slots) {
    int id = -1;
    std::sscanf(block.c_str() + block.find("SlotID="), "SlotID=%d", &id);
    SCOPED_TRACE(id);
    size_t lines = 0;
    for (size_t p = block.find("Lap="); p != std::string::npos; p = block.find("Lap=", p + 1)) ++lines;
    if (id == DynMan::kPaceCarSlot) {
      EXPECT_NE(block.find("Total Laps=0\n"), std::string::npos);
      EXPECT_NE(block.find("Best Lap Time=-1.000\n"), std::string::npos);
      EXPECT_EQ(lines, 0u);
      continue;
    }
    ASSERT_GE(id, 0);
    EXPECT_EQ(lines, static_cast<size_t>(recordedLaps[static_cast<size_t>(id)]));
    EXPECT_NE(block.find("Lap=(0, -1.000, "), std::string::npos);
    EXPECT_NE(block.find(id == kRetiredCar ? "DNF=1\nDNF Reason=1\n" : "DNF=0\n"), std::string::npos);
    EXPECT_NE(block.find(id == kDisqualifiedCar ? "DQ=1\n" : "DQ=0\n"), std::string::npos);
  }
  results_check::ExpectCheckBlockMatches(text);
  h.Finish();
}

// A client fed the milestone race's records agrees with the server at every second: the
// session phase, the places, laps, finish states and pending penalties. The server also gives
// car 2 a pass-through 60 s after the green that it never serves, so a penalty counts down
// on both machines and its end disqualifies the car.
TEST(HarnessRaceControl, AClientFedTheRaceRecordsAgreesWithTheServerEverySecond) {
  constexpr int kPenalisedCar = 2;
  RaceHarness h(RaceFrames());
  ASSERT_TRUE(h.Start());
  GetSteward().SetLocalTimeSource(FixedTime);
  ASSERT_TRUE(h.BeginSession(MilestonePlan()));
  client_run::SentRecords sent;
  std::vector<client_run::RaceState> server;
  MilestoneRace race;
  bool penalised = false;
  ASSERT_TRUE(RunMilestoneRace(h, &race, [&] {
    sent.Capture();
    server.push_back(client_run::TakeRaceState(kCars));
    if (!penalised && GetGame().GetSessionPhase() == race::kPhaseGreen && race::Now() - race.greenTime >= 60.0f) {
      penalised = true;
      Status(kPenalisedCar).Penalize("Test", VehicleStatus::kPassThrough, 0);
    }
  }));
  h.EndSession();
  ASSERT_EQ(server.back().finishStates[kPenalisedCar], VehicleStatus::kDisqualified);
  ASSERT_EQ(server.back().sessionPhase, race::kPhaseCheckered);

  ASSERT_TRUE(h.BeginSession(client_run::ClientPlan(MilestonePlan())));
  EXPECT_EQ(GetGame().GetRole(), kRoleClient);
  std::vector<client_run::RaceState> client;
  for (size_t k = 0; k <= sent.GetFrameCount(); ++k) {
    h.RunFrames(1, [&](RaceHarness&) {
      client.push_back(client_run::TakeRaceState(kCars));
      sent.Hand(k);
      return RaceHarness::kGoOn;
    });
  }
  h.EndSession();
  client_run::LeaveClientRole();

  // The client's frame k + 1 shows the server's frame k; a change both make by their own
  // clocks may already show one frame sooner. Places are given from the green on (before
  // it, each machine's cars keep what their last session left).
  const auto fromGreen = [](client_run::RaceState s) {
    if (s.sessionPhase < race::kPhaseGreen) s.places.clear();
    return s;
  };
  const int perSecond = static_cast<int>(std::lround(1.0 / RaceFrames().frameStep));
  int compared = 0, differing = 0;
  for (size_t k = 0; k + 1 < server.size(); ++k) {
    if ((k + 1) % static_cast<size_t>(perSecond) != 0) continue;
    ++compared;
    const client_run::RaceState seen = fromGreen(client[k + 1]);
    if (seen == fromGreen(server[k]) || seen == fromGreen(server[k + 1])) continue;
    if (++differing <= 5) {
      ADD_FAILURE() << "second " << (k + 1) / perSecond << "\nserver " << client_run::Describe(server[k])
                    << "\nclient " << client_run::Describe(seen);
    }
  }
  EXPECT_EQ(differing, 0) << "of " << compared << " seconds";
  EXPECT_GT(compared, 200);
  EXPECT_TRUE(client.back() == server.back()) << client_run::Describe(client.back());
  h.Finish();
}

TEST(HarnessRaceControl, NoResultsFileBeforeHalfDistance) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  GetSteward().SetLocalTimeSource(FixedTime);
  // A 2-lap race stopped before any lap: no file; the race-length rule is integer arithmetic.
  ASSERT_TRUE(h.BeginSession(TenCarRace(2)));
  RunUntil(h, 20.0, [] { return GetGame().GetSessionPhase() == race::kPhaseFormation; });
  EXPECT_FALSE(GetSteward().IsResultsEligible());
  EXPECT_FALSE(GetSeasonRaceControl().IsEventComplete());
  h.EndSession();
  EXPECT_FALSE(os::PathExists(ResultsPath().c_str()));
  h.Finish();
}

}  // namespace

namespace {

// The demo database's session keys reach the Steward's set-up.
TEST(HarnessRaceControl, SessionKeysFromTheDemoDatabase) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  struct Case {
    int session;
    const char* day;
    float timeOfDay;
    float endTime;
  };
  const Case cases[] = {
      {1, "Friday", 10.5f * 3600.0f, 5.0f + 30.0f * 60.0f},
      {5, "Friday", 16.0f * 3600.0f, race::kNever},
      {2, "Wednesday", 9.0f * 3600.0f, 5.0f + 3600.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    SessionPlan plan{std::vector<int>(3, kModeSimplified)};
    plan.sessionType = c.session;
    plan.raceControl = true;
    ASSERT_TRUE(h.BeginSession(plan));
    const Steward& steward = GetSteward();
    EXPECT_STREQ(steward.GetDayName(), c.day);
    EXPECT_FLOAT_EQ(steward.GetTimeOfDay(), c.timeOfDay);
    EXPECT_FLOAT_EQ(steward.GetEndTime(), c.endTime);
    EXPECT_EQ(GetGame().GetSessionPhase(), race::kPhaseBefore);
    // 80 mph formation, 55 mph on pit road.
    EXPECT_NEAR(steward.GetFormationSpeed(), 80.0f * 0.44704f, 1e-4f);
    EXPECT_NEAR(*steward.GetPitRoadSpeedLimit(), 55.0f * 0.44704f, 1e-4f);
    h.EndSession();
  }
  SessionPlan race{std::vector<int>(3, kModeSimplified)};
  race.raceControl = true;
  ASSERT_TRUE(h.BeginSession(race));
  EXPECT_STREQ(GetSteward().GetDayName(), "Sunday");
  EXPECT_FLOAT_EQ(GetSteward().GetTimeOfDay(), 14.0f * 3600.0f);
  h.EndSession();
  h.Finish();
}

}  // namespace
