// The pit crew in harness sessions on the demo oval: which sessions load the 14 crew sets,
// the actors, locators and animations built in the track scene, the profile's detail level,
// scripts that fail only their own set, posing against the animation files, the show modes
// and the crew reset outside the race, and the crew through a player's stop in a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "audio/audio_stream.h"
#include "audio/sound.h"
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "player/plrfile.h"
#include "presentation/graphics_utils.h"
#include "race/pit_crew.h"
#include "race/pit_menu.h"
#include "race/pit_stop.h"
#include "race/pit_timing.h"
#include "race/pitman.h"
#include "race/race_control.h"
#include "race/tests/harness_pit_visit.h"
#include "replay/replay.h"
#include "shell/game.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

SessionPlan Race() {
  SessionPlan plan{{kModeFullModel, kModeSimplified, kModeSimplified}};
  plan.sessionType = race::kRace;
  plan.definitions = {"CAR24", "CAR03", "CAR08"};
  return plan;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int BuiltActors() {
  const std::vector<PitCrew::Actor>& actors = GetPitCrew().GetActors();
  return static_cast<int>(std::count_if(actors.begin(), actors.end(), [](const PitCrew::Actor& a) { return a.instance != nullptr; }));
}

TEST(HarnessPitCrew, TheSessionDecidesWhetherTheCrewLoads) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race()));
  PitMan& pits = GetPitMan();
  PitCrew& crew = GetPitCrew();
  // A race with a player: every set, from the mirrored folders when the player's stall lies
  // right of the pit lane.
  EXPECT_TRUE(pits.IsCrewLoaded());
  EXPECT_EQ(crew.GetLoadedSetCount(), PitCrew::kSets);
  const PitCrew::Actor* man = crew.FindActor("LOLLIPOPMAN");
  ASSERT_NE(man, nullptr);
  EXPECT_EQ(man->position.x > 0.0f, GetAIDatabase().IsPlayerPitOnLeft());
  EXPECT_NE(crew.GetLocatorRoot(), nullptr);
  for (int n = 0; n < PitCrew::kLocators; ++n) {
    ASSERT_NE(crew.GetLocator(n), nullptr);
    EXPECT_EQ(crew.GetLocator(n)->Parent(), crew.GetLocatorRoot());
    EXPECT_FLOAT_EQ(crew.GetLocator(n)->Position().z, PitCrew::kLocatorOffsets[n]);
  }
  const int loads = pits.GetCrewLoadCount();

  struct Case {
    const char* name;
    int session;
    bool playback;
    bool playerless;
    int delay;
    int loadedAfterInit;
    int loadedAfterRestart;
  };
  const Case cases[] = {
      {"driving school", race::kDrivingSchool, false, false, 0, 0, 0},
      {"replay playback", race::kRace, true, false, 0, 0, 0},
      {"no player", race::kRace, false, true, 0, 0, 0},
      {"no player, delayed", race::kRace, false, true, 1, 0, 0},
      {"delayed to the race's restart", race::kRace, false, false, 1, 0, PitCrew::kSets},
      {"delayed, practice", 1, false, false, 1, 0, 0},
      {"race", race::kRace, false, false, 0, PitCrew::kSets, PitCrew::kSets},
  };
  const int session = GetGame().GetSession();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pits.Post();
    EXPECT_EQ(crew.GetLoadedSetCount(), 0);
    GetGame().SetSession(c.session);
    GetReplay().SetState(c.playback ? Replay::kStatePlayingBack : Replay::kStateOff);
    GetPlayerFile().SetPlayerless(c.playerless);
    GetAIDatabase().delayPitCrewLoad = c.delay;
    const int before = pits.GetCrewLoadCount();
    pits.Init();
    EXPECT_EQ(crew.GetLoadedSetCount(), c.loadedAfterInit);
    pits.Restart();
    pits.Restart();  // at most once a session
    EXPECT_EQ(crew.GetLoadedSetCount(), c.loadedAfterRestart);
    EXPECT_EQ(pits.GetCrewLoadCount() - before, c.loadedAfterRestart > 0 ? 1 : 0);
  }
  GetReplay().SetState(Replay::kStateOff);
  GetPlayerFile().SetPlayerless(false);
  GetAIDatabase().delayPitCrewLoad = 0;
  GetGame().SetSession(session);
  EXPECT_GT(pits.GetCrewLoadCount(), loads);
  h.EndSession();

  h.Finish();
}

TEST(HarnessPitCrew, DetailLevelAndHostileScriptsInTheScene) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race()));
  PitCrew& crew = GetPitCrew();
  ASSERT_EQ(crew.GetLoadedSetCount(), PitCrew::kSets);
  // At the profile's detail 2 every actor is built, each animation of its sets bound to
  // every mesh of its instance.
  GetPlayerFile().graphics.pitcrewDetail.Set(2);
  GetPitMan().LoadCrewSets();
  const int all = BuiltActors();
  EXPECT_EQ(all, static_cast<int>(crew.GetActors().size()));
  for (const PitCrew::Actor& a : crew.GetActors()) {
    for (int set = 0; set < PitCrew::kSets; ++set) {
      if (a.InSet(set)) {
        EXPECT_EQ(a.moves[static_cast<size_t>(set)].controllers.size(), static_cast<size_t>(a.instance->GetMeshCount()))
            << a.name;
      }
    }
  }
  // The uniforms and rims of the player's car (car 24) from its "PitCrewMaps".
  MaterialLibrary* library = GetMaterialLibrary(nullptr);
  ASSERT_NE(library, nullptr);
  for (const char* material : {"pc_pcrew_helmet", "pc_pcrew_arm", "pcrims"}) {
    Material* m = library->FindMaterial(material);
    ASSERT_NE(m, nullptr) << material;
    const std::string expected = std::string(material) == "pcrims" ? "RIMS.BMP" : "CAR24" + std::string(material + 2) + ".BMP";
    EXPECT_EQ(m->Stages()[0].name, Upper(expected)) << material;
  }
  // The parents: the lollipop man's board hangs below him, he below a locator.
  const PitCrew::Actor* man = crew.FindActor("LOLLIPOPMAN");
  const PitCrew::Actor* board = crew.FindActor("LOLLIPOP");
  ASSERT_TRUE(man != nullptr && board != nullptr);
  EXPECT_EQ(board->instance->Parent(), man->instance);
  EXPECT_EQ(man->instance->Parent(), crew.GetLocator(0));

  // Detail 0 leaves the wheels, carriers and catch-can man out.
  GetPlayerFile().graphics.pitcrewDetail.Set(0);
  GetPitMan().LoadCrewSets();
  EXPECT_EQ(crew.GetLoadedSetCount(), PitCrew::kSets);
  for (const PitCrew::Actor& a : crew.GetActors()) {
    EXPECT_EQ(a.instance != nullptr, a.detail == 0) << a.name;
    EXPECT_EQ(a.built, a.detail == 0) << a.name;
  }
  EXPECT_EQ(crew.FindActor("LFWHEELON")->instance, nullptr);
  EXPECT_LT(BuiltActors(), all);
  GetPlayerFile().graphics.pitcrewDetail.Set(2);
  GetPitMan().LoadCrewSets();

  // A missing mesh or animation fails only that set, with its trace; what it had built goes.
  struct Case {
    const char* name;
    const char* script;
    const char* trace;
  };
  const Case cases[] = {
      {"missing mesh", "ACTOR NEWMAN\nMESH NOSUCH.MTS\nMOVE FUEL_IN FUEL_IN 0\n",
       "TOLK error loading pitcrew mesh NOSUCH.MTS"},
      {"missing animation file", "ACTOR NEWMAN\nMESH A.MTS\nMOVE NOFILE NOFILE 0\n",
       "TOLK error loading animation file PITS\\NOFILE.ANM"},
      {"animation of another name", "ACTOR NEWMAN\nMESH A.MTS\nMOVE FUEL_IN SOMETHING_ELSE 0\n",
       "but could not find it by name: SOMETHING_ELSE"},
      {"parent cycle", "ACTOR NEWMAN\nMESH A.MTS\nPARENT NEWMAN\nMOVE FUEL_IN FUEL_IN 0\n", "is its own ancestor"},
  };
  const size_t actors = crew.GetActors().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(crew.LoadSetFromText(6, c.script));
    EXPECT_FALSE(crew.IsSetLoaded(6));
    EXPECT_EQ(crew.GetActors().size(), actors);
    EXPECT_EQ(crew.FindActor("NEWMAN"), nullptr);
    EXPECT_NE(h.ReadSessionTrace().find(c.trace), std::string::npos);
  }
  EXPECT_EQ(crew.GetLoadedSetCount(), PitCrew::kSets - 1);
  for (const PitCrew::Actor& a : crew.GetActors()) EXPECT_FALSE(a.InSet(6)) << a.name;
  h.EndSession();
  h.Finish();
}

// The displacement of a crew mesh's first vertex from its rest position.
Vec3f Displacement(const PitCrew::Actor& a) {
  Mesh* mesh = a.instance->FirstMesh();
  const MeshSection& s = mesh->sections.at(0);
  return s.buffers->vertices.at(0).position - s.vertices.at(0).position;
}

TEST(HarnessPitCrew, TheRunningSetIsPosedAtSpeedFactorTimesElapsedTime) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Race()));
  PitCrew& crew = GetPitCrew();
  ASSERT_EQ(crew.GetLoadedSetCount(), PitCrew::kSets);
  constexpr int kSet = 13;  // four tyres and fuel
  crew.SelectSet(kSet);
  const float factor = crew.GetSpeedFactor(kSet);
  ASSERT_GT(factor, 0.0f);
  const float start = 100.0f;
  crew.Start(kSet, start);
  for (float elapsed : {0.0f, 0.7f, 1.3f, 2.9f, 6.0f, 15.0f}) {
    crew.Update(start + elapsed);
    crew.Update(start + elapsed);  // past the reset frames
    const float crewTime = factor * elapsed;
    for (const PitCrew::Actor& a : crew.GetActors()) {
      if (!a.InSet(kSet) || a.instance == nullptr) continue;
      SCOPED_TRACE(a.name + " at " + std::to_string(elapsed));
      const PitCrew::Move& move = a.moves[kSet];
      const Animation* animation = move.controllers.at(0)->GetAnimation();
      const float t = std::min(std::max(0.0f, crewTime - move.delay), animation->Duration());
      EXPECT_NEAR(move.time, std::max(0.0f, crewTime - move.delay), 1e-4f);
      // The .ANM sample at t: between the key the time falls on (floor(t / duration x key
      // count), at most the last) and the next, by time.
      const std::vector<AnimKey>& keys = animation->Nodes().at(0).keys;
      const int last = static_cast<int>(keys.size()) - 1;
      const int key = std::min(last, static_cast<int>(t / animation->Duration() * animation->KeyCount()));
      const AnimKey& k0 = keys[static_cast<size_t>(key)];
      const AnimKey& k1 = keys[static_cast<size_t>(std::min(last, key + 1))];
      const float f = k1.time != k0.time ? (t - k0.time) / (k1.time - k0.time) : 0.0f;
      const Vec3f d = Displacement(a), expected = k0.position + (k1.position - k0.position) * f;
      EXPECT_NEAR(d.x, expected.x, 1e-4f);
      EXPECT_NEAR(d.y, expected.y, 1e-4f);
      EXPECT_NEAR(d.z, expected.z, 1e-4f);
    }
  }
  // The show modes: the set, its unflagged actors, the lollipop man and board alone.
  for (int mode : {1, 2, 3}) {
    crew.Show(mode);
    for (const PitCrew::Actor& a : crew.GetActors()) {
      const bool expected = a.InSet(kSet) && (mode == 1 || (mode == 2) != a.Flagged());
      EXPECT_EQ(PitCrew::IsShown(a), expected && a.instance != nullptr) << a.name << " mode " << mode;
    }
  }
  crew.Stop();
  EXPECT_FALSE(crew.IsRunning());
  // Outside the race every selection resets the crew and nothing shows.
  GetGame().SetSession(race::kQualifying);
  crew.SelectSet(kSet);
  crew.Show(1);
  EXPECT_EQ(crew.GetCurrentSet(), -1);
  for (const PitCrew::Actor& a : crew.GetActors()) EXPECT_FALSE(PitCrew::IsShown(a)) << a.name;
  GetGame().SetSession(race::kRace);
  h.EndSession();
  h.Finish();
}

// The player's car stops in a race under green, the script driving it on pit road: the crew
// set comes from the fuel and tyre choice at the pit-in line, is started with the service,
// posed at speed factor x elapsed time, shown by mode, stopped at the service's end after
// target + extra seconds, and reset when the car leaves pit road.
TEST(HarnessPitCrew, APlayerStopRunsItsCrewSetThroughTheService) {
  RaceHarness h(harness::PitRaceFrames());
  ASSERT_TRUE(h.Start());
  constexpr int kCars = harness::kPitRaceCars;
  harness::SessionPlan plan = harness::PitRacePlan(30);
  plan.modes = {kModeFullModel, kModeSimplified, kModeSimplified};
  plan.definitions = {"CAR24", "CAR03", "CAR08"};
  ASSERT_TRUE(h.BeginSession(plan));
  PitCrew& crew = GetPitCrew();
  ASSERT_EQ(crew.GetLoadedSetCount(), PitCrew::kSets);
  pit_visit::StartGreen(h, kCars);
  VehicleSlot* slot = GetDynMan().GetPlayerSlot();
  ASSERT_NE(slot, nullptr);
  Vehicle& car = slot->GetVehicle();
  PitStop& stop = car.GetPitStop();
  // Low on fuel; right-side tyres and two cans.
  car.SetFuel(10.0f);
  stop.GetMenu()[PitMenu::kFuel].SetChoice(5);
  stop.GetMenu()[PitMenu::kTires].SetChoice(PitMenu::kRightTires);
  const int expectedSet = pit_timing::ChooseCrewSet(PitMenu::kRightTires, PitMenu::GetFuelLitres(stop.GetMenu()[PitMenu::kFuel].current),
                                                    car.GetFuel(), car.GetTankCapacity());
  stop.Request();
  EXPECT_EQ(crew.GetCurrentSet(), -1);

  int selectedAtStall = -2, setAtServiceEnd = -2;
  bool runningAtServiceEnd = true;
  float locatorDistance = -1.0f, serviceStart = -1.0f, factor = 0.0f, length = 0.0f;
  bool ranDuringService = true, posedMidService = false, showsChecked = false;
  std::string soundAtStall = "?";
  const pit_visit::PitLane lane;
  pit_visit::PitVisitScript script(h, lane, slot->GetSlotId());
  const std::vector<int> states = script.Run(pit_visit::Visit{}, [&] {
    if (selectedAtStall == -2) {
      selectedAtStall = crew.GetCurrentSet();
      const Vec3f d = crew.GetLocatorRoot()->Position() - slot->pitSpot.position;
      locatorDistance = Length(d);
    }
    // Stopping in the stall plays the crew set's air-gun sound for the car being watched.
    if (stop.GetState() == PitStop::kInStall && soundAtStall == "?") {
      AudioStream* effects = GetSound().GetEffectsStream();
      soundAtStall = effects != nullptr ? effects->Item(0).name : std::string();
    }
    if (stop.GetState() == PitStop::kLeaving && setAtServiceEnd == -2) {
      setAtServiceEnd = crew.GetCurrentSet();
      runningAtServiceEnd = crew.IsRunning();
    }
    if (!stop.IsServiceRunning()) return;
    const float now = static_cast<float>(race::Now());
    if (serviceStart < 0.0f) {
      serviceStart = crew.GetStartTime();
      factor = crew.GetSpeedFactor(crew.GetCurrentSet());
      length = crew.GetLength(crew.GetCurrentSet());
    }
    ranDuringService = ranDuringService && crew.IsRunning() && crew.GetCurrentSet() == expectedSet;
    if (posedMidService || now - serviceStart < 3.0f) return;
    // Mid-service: every built actor of the set posed at speed factor x elapsed time, less
    // its delay (one frame's step either way: the crew is posed in the frame's update).
    posedMidService = true;
    const float crewTime = factor * (now - serviceStart);
    const float frame = factor * static_cast<float>(h.GetFrameStep());
    int posed = 0;
    for (const PitCrew::Actor& a : crew.GetActors()) {
      if (!a.InSet(expectedSet) || a.instance == nullptr) continue;
      const float t = a.moves[static_cast<size_t>(expectedSet)].time;
      EXPECT_NEAR(t, std::max(0.0f, crewTime - a.moves[static_cast<size_t>(expectedSet)].delay), 1.01f * frame + 1e-4f) << a.name;
      ++posed;
    }
    EXPECT_GT(posed, 3);
    // The show modes on the running set, then every actor of it shown again.
    for (int mode : {2, 3, 1}) {
      crew.Show(mode);
      for (const PitCrew::Actor& a : crew.GetActors()) {
        const bool expected = a.InSet(expectedSet) && (mode == 1 || (mode == 2) != a.Flagged()) && a.instance != nullptr;
        EXPECT_EQ(PitCrew::IsShown(a), expected) << a.name << " mode " << mode;
      }
    }
    showsChecked = true;
  });
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_EQ(selectedAtStall, expectedSet);
  ASSERT_EQ(GetDynMan().GetViewedSlot(), slot);
  EXPECT_EQ(soundAtStall, crew.GetSound(expectedSet));
  EXPECT_FALSE(soundAtStall.empty());
  // The locators stand at the player's stall.
  EXPECT_GE(locatorDistance, 0.0f);
  EXPECT_LT(locatorDistance, 0.01f);
  EXPECT_TRUE(ranDuringService);
  EXPECT_TRUE(posedMidService);
  EXPECT_TRUE(showsChecked);
  // The service's end stops the crew; the set stays selected until the car leaves pit road.
  EXPECT_EQ(setAtServiceEnd, expectedSet);
  EXPECT_FALSE(runningAtServiceEnd);
  // The set's length is its target plus the drawn extra, and the stop lasted that long.
  ASSERT_GT(factor, 0.0f);
  EXPECT_NEAR(length, PitCrew::GetTarget(expectedSet) + crew.GetExtraTime(), 1e-3f);
  EXPECT_NEAR(length, crew.GetSetTime(expectedSet) / factor, 1e-3f);
  EXPECT_NEAR(stop.GetLastStopDuration(), length, 1.01 * h.GetFrameStep());
  // Off pit road the car's set and the crew are reset: no set and nothing shown.
  EXPECT_EQ(stop.GetCrewSet(), -1);
  EXPECT_FALSE(crew.IsRunning());
  EXPECT_EQ(crew.GetCurrentSet(), -1);
  for (const PitCrew::Actor& a : crew.GetActors()) EXPECT_FALSE(PitCrew::IsShown(a)) << a.name;
  h.EndSession();
  h.Finish();
}

}  // namespace
