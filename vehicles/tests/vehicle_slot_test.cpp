// Vehicle slots: short names, pit spots, the driver status, the flag setters and the
// speed profile of the first car restarted on a track.
#include <cstring>

#include "ai/ai_db.h"
#include "frontend/toolkit/options.h"
#include "presentation/camera_manager.h"
#include "shell/dictionary.h"
#include "vehicles/tests/dynman_fixture.h"

namespace {

TEST_F(DynManTest, ShortNamesAreInitialAndSurnameOrACutWordInCapitals) {
  ASSERT_EQ(GetDictionary().Add("Sam Driver", "Samuel Fahrer"), 0);
  const struct {
    const char* name;
    const char* shortName;
  } cases[] = {
      {"Casey Marlow", "C. MARLOW"},
      {"Abcdefghijklmnopqrst", "ABCDEFGHIJKLMNO"},  // one word of 20: its first 15
      {"Al Verylongsurnamexx", "A. VERYLONGSURN"},  // at most 12 of the surname
      {"Sam Driver", "S. FAHRER"},                  // the dictionary's name
      {"", ""},
  };
  VehicleSlot& slot = *dyn().GetSlotById(4);
  for (const auto& c : cases) {
    slot.SetDriverName(c.name);
    EXPECT_STREQ(slot.GetShortName(), c.shortName) << c.name;
  }
  std::string longName(100, 'x');
  slot.SetDriverName(longName.c_str());
  EXPECT_EQ(std::strlen(slot.GetDriverName()), 63u);
  slot.SetVehicleFile("VEHICLES\\STOCK\\CAR07.VEH");
  EXPECT_STREQ(slot.GetVehicleFileName(), "CAR07.VEH");
  slot.SetVehicleFile("CAR07.VEH");
  EXPECT_STREQ(slot.GetVehicleFileName(), "CAR07.VEH");
  slot.ResetIdentity();
  GetDictionary().Clear();
}

TEST_F(DynManTest, PitSpotComesFromThePlaceOrTheSlot) {
  dyn().ResetSlots();
  const struct {
    int slot, place, pitSpot;
  } cases[] = {{3, 0, 3}, {3, 7, 6}, {0, 1, 0}, {10, 0, 43}, {10, 5, 43}};
  for (const auto& c : cases) {
    VehicleSlot& slot = *dyn().GetSlotById(c.slot);
    slot.GetStatus().SetPlace(c.place);
    slot.AssignGarageIndex();
    EXPECT_EQ(slot.GetPitSpotIndex(), c.pitSpot) << c.slot << " " << c.place;
    EXPECT_EQ(slot.GetGarageSubIndex(), 0);
    slot.ClearGarageIndices();
    EXPECT_EQ(slot.GetPitSpotIndex(), -1);
    EXPECT_EQ(slot.GetGarageSubIndex(), -1);
    slot.GetStatus().SetPlace(0);
  }
}

TEST_F(DynManTest, DriverStatusTable) {
  const struct {
    const char* name;
    int slot;  // 1 is the player's
    int mode;
    double silence;
    bool paused;
    int pauseScreen;
    bool driven;
    float engineSpeed;
    int pendingStops;
    int status;
  } cases[] = {
      {"networked car silent 2.5 s", 2, kModeNetworked, 2.5, false, 0, true, 100.0f, 0, 0},
      {"networked car heard 1 s ago", 2, kModeNetworked, 1.0, false, 0, true, 100.0f, 0, 9},
      {"player paused", 1, kModeFullModel, 0, true, Options::kPauseScreenNone, true, 100.0f, 0, 1},
      {"player in the garage", 1, kModeFullModel, 0, true, Options::kPauseScreenGarage, true, 100.0f, 0, 2},
      {"player chatting", 1, kModeFullModel, 0, true, Options::kPauseScreenChat, true, 100.0f, 0, 3},
      {"other car while paused", 2, kModeSimplified, 0, true, Options::kPauseScreenChat, true, 100.0f, 0, 4},
      {"not driven", 2, kModeSimplified, 0, false, 0, false, 100.0f, 0, 5},
      {"engine off", 2, kModeSimplified, 0, false, 0, true, 0.0f, 0, 6},
      {"pending stop", 2, kModeSimplified, 0, false, 0, true, 100.0f, 1, 7},
      {"driving", 1, kModeFullModel, 0, false, 0, true, 100.0f, 0, 4},
  };
  for (const auto& c : cases) {
    Session({kModeSimplified, kModeFullModel, c.mode});
    VehicleSlot& slot = *dyn().GetSlotById(c.slot);
    slot.SetRemoteStatus(9);
    GetNetComm().SetTimeSinceLastRecord(c.slot, c.silence);
    GetGame().SetPaused(c.paused ? 1 : 0);
    GetOptions().SetPauseScreen(c.pauseScreen);
    slot.SetInputControl(c.driven);
    slot.GetVehicle().SetEngineSpeed(c.engineSpeed);
    slot.GetStatus().pendingStops = c.pendingStops;
    EXPECT_EQ(slot.GetDriverStatus(), c.status) << c.name;
    dyn().Post();
  }
  GetGame().SetPaused(0);
  GetOptions().SetPauseScreen(Options::kPauseScreenNone);
  GetNetComm().SetTimeSinceLastRecord(2, 0.0);
}

TEST_F(DynManTest, FlagSettersDriveMotionViewModeAndSounds) {
  Session({kModeSimplified, kModeFullModel});
  VehicleSlot& other = *dyn().GetSlotById(0);
  VehicleSlot& player = *dyn().GetSlotById(1);
  Vehicle& car = other.GetVehicle();

  car.SetVelocity(Vec3f(10, 0, 0));
  car.SetAngularVelocity(Vec3f(0, 1, 0));
  other.SetPhysicsActive(false);
  EXPECT_FALSE(other.IsPhysicsActive());
  EXPECT_EQ(car.GetVelocity(), Vec3f());
  EXPECT_EQ(car.GetAngularVelocity(), Vec3f());
  other.SetPhysicsActive(true);
  EXPECT_EQ(other.GetFlags() & VehicleSlot::kFlagPhysicsActive, VehicleSlot::kFlagPhysicsActive);

  other.SetCollidable(false);
  EXPECT_EQ(other.GetFlags() & VehicleSlot::kFlagCollidable, 0u);
  other.SetCollidable(true);

  // On: the viewed car takes the camera's in-car view, others the exterior.
  GetCameraManager().SetInCarViewKind(1);
  player.SetInputControl(true);
  other.SetInputControl(true);
  EXPECT_EQ(dyn().GetViewedSlot(), &player);
  EXPECT_EQ(player.GetVehicle().GetGraphics().GetViewMode(), 1);
  EXPECT_EQ(car.GetGraphics().GetViewMode(), VehicleGraphics::kViewExterior);
  EXPECT_EQ(other.GetFlags() & VehicleSlot::kFlagDriven, VehicleSlot::kFlagDriven);

  // Off: a parked shell; the sounds stop only when it was driven during the frame loop.
  const struct {
    int phase;
    bool driven;
    int stops;
  } cases[] = {{kPhaseRestart, true, 0}, {kPhaseFrame, true, 1}, {kPhaseFrame, false, 0}};
  for (const auto& c : cases) {
    GetGame().SetPhase(c.phase);
    if (c.driven) other.SetInputControl(true);
    const int before = car.GetSounds().GetStopCount();
    other.SetInputControl(false);
    EXPECT_EQ(car.GetSounds().GetStopCount() - before, c.stops) << c.phase << c.driven;
    EXPECT_EQ(other.GetFlags() & VehicleSlot::kFlagDriven, 0u);
    EXPECT_EQ(car.GetGraphics().GetViewMode(), VehicleGraphics::kViewNose);
  }
  GetCameraManager().SetInCarViewKind(0);
}

TEST_F(DynManTest, OnlyTheFirstCarRestartedOnATrackComputesTheSpeedProfile) {
  auto computed = [] {
    std::vector<int> slots;
    for (const CallLogEntry& e : GetCallLog().Entries())
      if (std::strcmp(e.call, "Vehicle::ComputeSpeedProfile") == 0) slots.push_back(e.slot);
    return slots;
  };
  GetAIDatabase().Init();  // a new track: no reference lap yet
  GetCallLog().SetEnabled(true);
  Session({kModeSimplified, kModeFullModel, kModeSimplified});
  ASSERT_FALSE(computed().empty());
  EXPECT_EQ(computed().front(), 10);  // the pace car restarts first
  // Once the track has its reference lap, restarted cars compute nothing.
  GetAIDatabase().referenceLapTime = 25.0f;
  GetCallLog().Clear();
  dyn().Restart();
  EXPECT_TRUE(computed().empty());
  dyn().Post();
}

TEST_F(DynManTest, RestartPutsCarsOnTheirGridSpotsAndThePlayerInControl) {
  Session({kModeSimplified, kModeFullModel, kModeSimplified});
  for (int id = 0; id < 3; ++id) {
    const VehicleSlot& slot = *dyn().GetSlotById(id);
    // Init placed the cars up to the player's; the car after it keeps its own place.
    const TrackSpot spot = GetAIDatabase().GetGridSpot(slot.GetStatus().GetStartPlace());
    if (id <= 1) {
      EXPECT_EQ(slot.GetStatus().GetStartPlace(), id + 1);
    }
    // The car's reference point (its front end at ground level) stands on the spot.
    const Vehicle& car = slot.GetVehicle();
    EXPECT_EQ(car.GetPosition() + car.GetOrientation() * car.GetReferencePoint(), spot.position) << id;
    EXPECT_EQ(car.GetGraphics().GetPosition(), car.GetPosition()) << id;
    EXPECT_EQ(slot.GetPitSpotIndex(), id) << id;
    // The player is driven here; the others keep their computer control.
    EXPECT_EQ(slot.GetVehicle().GetAutoControlReasons(), id == 1 ? 0u : 1u) << id;
  }
  EXPECT_STREQ(dyn().GetSlotById(1)->GetDriverName(), "Player");
}

}  // namespace
