// The pit stalls of the demo oval in a harness race of ten cars: stalls bound to the cars
// by place and dressed with each car's pictures (its own where it has them, else the
// defaults), the stalls without a car hidden, a change of places re-dressing them, nothing
// re-assigned during replay playback, and the texture candidates' order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/scene/scene.h"
#include "presentation/graphics_utils.h"
#include "race/pitman.h"
#include "race/race_control.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/image_writer.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kCars = 10;

SessionPlan TenCarRace() {
  SessionPlan plan{std::vector<int>(kCars, kModeSimplified)};
  plan.sessionType = race::kRace;
  plan.definitions = {"CAR03", "CAR08", "CAR11", "CAR17", "CAR24", "CAR31", "CAR42", "CAR48", "CAR55", "CAR88"};
  return plan;
}

// The texture of stage 0 of a stall material ("" without it).
std::string StallTexture(const char* prefix, int stall) {
  MaterialLibrary* library = GetMaterialLibrary(nullptr);
  Material* m = library != nullptr ? library->FindMaterial(PitMan::StallObjectName(prefix, stall).c_str()) : nullptr;
  return m != nullptr && m->StageCount() > 0 ? m->Stages()[0].name : std::string();
}

bool Shown(const char* prefix, int stall) {
  Scene* scene = GetVidMan().GetTrackScene();
  Instance* i = scene != nullptr ? scene->FindInstance(PitMan::StallObjectName(prefix, stall).c_str()) : nullptr;
  if (i == nullptr) return false;
  int drawn = 0, updated = 0;
  i->GetVisible(&drawn, &updated);
  return drawn != 0;
}

VehicleSlot* CarInPlace(int place) {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (dyn.GetSlot(i)->GetStatus().GetPlace() == place) return dyn.GetSlot(i);
  }
  return nullptr;
}

void GivePlaces() {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) dyn.GetSlot(i)->GetStatus().SetPlace(i + 1);
}

// What a car's stall shows: the demo gives car 24 pictures of its own, the others the
// defaults of the data folder.
std::string Expected(const VehicleSlot* car, const char* prefix) {
  const std::string own = std::string("CAR24") + prefix + ".BMP";
  const bool car24 = std::string(car->GetVehicleFileName()).find("Car24") != std::string::npos ||
                     std::string(car->GetVehicleFileName()).find("CAR24") != std::string::npos;
  return car24 ? own : std::string(prefix) + "00.BMP";
}

void ExpectDressedByPlace() {
  for (int stall = 0; stall < PitMan::kStalls; ++stall) {
    SCOPED_TRACE("stall " + std::to_string(stall));
    const VehicleSlot* car = CarInPlace(stall + 1);
    for (const char* prefix : {"PBOX", "PLPOP"}) {
      EXPECT_EQ(Shown(prefix, stall), car != nullptr) << prefix;
      if (car != nullptr) {
        EXPECT_EQ(StallTexture(prefix, stall), Expected(car, prefix)) << prefix;
      }
    }
  }
}

TEST(HarnessPitStalls, StallsFollowThePlacesAndHideWithoutACar) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(TenCarRace()));
  h.RunFrames(1);
  // The places as a session change leaves them (slot order here), then the assignment that
  // change makes.
  GivePlaces();
  GetPitMan().AssignPitStalls(0);
  for (int place = 1; place <= kCars; ++place) ASSERT_NE(CarInPlace(place), nullptr) << place;
  // Ten cars: stalls 0-9 dressed for places 1-10 and shown, 10-42 hidden.
  ExpectDressedByPlace();
  EXPECT_EQ(StallTexture("PBOX", 20), "PITSTALL.BMP");

  // Car 24 and the leader change places: the next assignment re-dresses both stalls.
  VehicleSlot* leader = CarInPlace(1);
  VehicleSlot* car24 = nullptr;
  for (int place = 1; place <= kCars; ++place) {
    if (Expected(CarInPlace(place), "PBOX") == "CAR24PBOX.BMP") car24 = CarInPlace(place);
  }
  ASSERT_NE(car24, nullptr);
  if (car24 == leader) leader = CarInPlace(2);
  const int place24 = car24->GetStatus().GetPlace(), leaderPlace = leader->GetStatus().GetPlace();
  car24->GetStatus().SetPlace(leaderPlace);
  leader->GetStatus().SetPlace(place24);
  GetPitMan().AssignPitStalls(0);
  EXPECT_EQ(StallTexture("PBOX", leaderPlace - 1), "CAR24PBOX.BMP");
  EXPECT_EQ(StallTexture("PLPOP", leaderPlace - 1), "CAR24PLPOP.BMP");
  EXPECT_EQ(StallTexture("PBOX", place24 - 1), "PBOX00.BMP");
  ExpectDressedByPlace();

  // During replay playback nothing is re-assigned, not even a clear.
  car24->GetStatus().SetPlace(place24);
  leader->GetStatus().SetPlace(leaderPlace);
  GetReplay().SetState(Replay::kStatePlayingBack);
  GetPitMan().AssignPitStalls(1);
  GetReplay().SetState(Replay::kStateOff);
  EXPECT_TRUE(Shown("PBOX", 0));
  EXPECT_EQ(StallTexture("PBOX", leaderPlace - 1), "CAR24PBOX.BMP");

  // The clear flag empties every stall.
  GetPitMan().AssignPitStalls(1);
  for (int stall = 0; stall < PitMan::kStalls; ++stall) {
    EXPECT_FALSE(Shown("PBOX", stall)) << stall;
    EXPECT_FALSE(Shown("PLPOP", stall)) << stall;
  }
  h.EndSession();
  h.Finish();
}

TEST(HarnessPitStalls, CandidatesAreTriedInOrderAndAllFailingKeepsTheSceneTexture) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(TenCarRace()));
  h.RunFrames(1);
  GivePlaces();

  // The candidates of a car: its skin's base name, its graphics file's, the default.
  const VehicleSlot* car = CarInPlace(1);
  const std::vector<std::string> c = PitMan::StallTextureCandidates(car, "PLPOP");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].substr(c[0].size() - 9), "PLPOP.bmp");
  EXPECT_NE(c[1].find("STOCKCARPLPOP.bmp"), std::string::npos) << c[1];
  EXPECT_EQ(c[2], "PLPOP00.bmp");
  EXPECT_EQ(PitMan::StallTextureCandidates(nullptr, "PBOX"), std::vector<std::string>{"PBOX00.bmp"});

  // Pictures in a folder named with '/': a later candidate is tried only when the earlier
  // fail to load, and the first that loads is kept.
  const std::string folder = h.GetDataFolder() + "/stallpics";
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  const std::vector<uint8_t> bmp = WriteBmp(ArgbPicture(8, 8, 0xFF2040C0u), 24);
  for (const char* name : {"SECOND.bmp", "THIRD.bmp"}) {
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                               static_cast<std::streamsize>(bmp.size()));
  }
  EngineCore::FlushFileCache();
  struct Case {
    std::vector<std::string> box;
    std::string texture;  // what stall 3's box shows afterwards
    bool dressed;
  };
  const std::string missing = folder + "/MISSING.bmp", second = folder + "/SECOND.bmp", third = folder + "/THIRD.bmp";
  const Case cases[] = {
      {{missing, second, third}, "SECOND.BMP", true},
      {{third, second, missing}, "THIRD.BMP", true},
      {{missing, "NOFOLDER\\NONE.bmp", third}, "THIRD.BMP", true},
      // None loads: the material keeps what it had.
      {{missing, missing, missing}, "THIRD.BMP", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.texture);
    EXPECT_EQ(PitMan::DressStall(3, k.box, {missing}, "Test car", true), k.dressed);
    EXPECT_EQ(StallTexture("PBOX", 3), k.texture);
  }
  // A stall neither of whose pictures loads keeps the scene's textures; the failure is
  // traced outside the frame loop only.
  const std::string before = StallTexture("PLPOP", 20);
  EXPECT_FALSE(PitMan::DressStall(20, {missing}, {missing}, "Quiet car", false));
  EXPECT_FALSE(PitMan::DressStall(20, {missing}, {missing}, "Test car", true));
  EXPECT_EQ(StallTexture("PLPOP", 20), before);
  EXPECT_EQ(StallTexture("PBOX", 20), "PITSTALL.BMP");
  const std::string trace = h.ReadSessionTrace();
  EXPECT_NE(trace.find("Unable to load pit textures for Test car"), std::string::npos);
  EXPECT_EQ(trace.find("Unable to load pit textures for Quiet car"), std::string::npos);
  h.EndSession();
  h.Finish();
}

}  // namespace
