// Vehicle slots: short names, pit spots, the driver status, the flag setters and the
// speed profile of the first car restarted on a track.
#include <cstring>
#include <limits>

#include "ai/ai_db.h"
#include "race/event_record.h"
#include "race/packed_state.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/layout_screen_manager.h"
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
    const char* layer;  // the front end's top layer over the session; none without
    const char* page;
    bool driven;
    float engineSpeed;
    int pendingStops;
    int status;
  } cases[] = {
      {"networked car silent 2.5 s", 2, kModeNetworked, 2.5, false, nullptr, nullptr, true, 100.0f, 0, 0},
      {"networked car heard 1 s ago", 2, kModeNetworked, 1.0, false, nullptr, nullptr, true, 100.0f, 0, 9},
      {"player paused, no front end", 1, kModeFullModel, 0, true, nullptr, nullptr, true, 100.0f, 0, 1},
      {"player paused on the monitor", 1, kModeFullModel, 0, true, "MONITOR", "MONITORPAGE", true, 100.0f, 0, 1},
      {"player in the garage", 1, kModeFullModel, 0, true, "Main_Garage", "SETUP", true, 100.0f, 0, 2},
      {"garage layer over a chat page", 1, kModeFullModel, 0, true, "GARAGE", "Chat", true, 100.0f, 0, 2},
      {"player chatting", 1, kModeFullModel, 0, true, "MONITOR", "2003_mp_Chat", true, 100.0f, 0, 3},
      {"other car while paused", 2, kModeSimplified, 0, true, "MONITOR", "CHAT", true, 100.0f, 0, 4},
      {"not driven", 2, kModeSimplified, 0, false, nullptr, nullptr, false, 100.0f, 0, 5},
      {"engine off", 2, kModeSimplified, 0, false, nullptr, nullptr, true, 0.0f, 0, 6},
      {"pending stop", 2, kModeSimplified, 0, false, nullptr, nullptr, true, 100.0f, 1, 7},
      {"driving", 1, kModeFullModel, 0, false, nullptr, nullptr, true, 100.0f, 0, 4},
  };
  for (const auto& c : cases) {
    Session({kModeSimplified, kModeFullModel, c.mode});
    VehicleSlot& slot = *dyn().GetSlotById(c.slot);
    slot.SetRemoteStatus(9);
    GetNetComm().SetTimeSinceLastRecord(c.slot, c.silence);
    GetGame().SetPaused(c.paused ? 1 : 0);
    // The front end over the session: a manager whose top layer and page carry the names.
    LayoutScreenManager manager;
    if (c.layer != nullptr) {
      auto* layer = new Layer(Layer::kNormal);
      layer->SetName(c.layer);
      auto* page = new Page;
      page->SetName(c.page);
      layer->AddPage(page);
      manager.AddLayer(layer);
      manager.ActivatePage(page, false, false);
      SetScreenManager(&manager);
    }
    GetOptions().SetMonitorMode(c.layer != nullptr);
    slot.SetInputControl(c.driven);
    slot.GetVehicle().SetEngineSpeed(c.engineSpeed);
    slot.GetStatus().pendingStops = c.pendingStops;
    EXPECT_EQ(slot.GetDriverStatus(), c.status) << c.name;
    SetScreenManager(nullptr);
    GetOptions().SetMonitorMode(false);
    dyn().Post();
  }
  GetGame().SetPaused(0);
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

// A light car's full state applied to a networked car and to a replayed car elsewhere.
TEST_F(DynManTest, StateRecordsDriveNetworkedAndReplayedCars) {
  Session({kModeSimplified, kModeNetworked, kModeReplay});
  VehicleSlot& sender = *dyn().GetSlotById(0);
  VehicleSlot& networked = *dyn().GetSlotById(1);
  VehicleSlot& replayed = *dyn().GetSlotById(2);
  Vehicle& car = sender.GetVehicle();
  const Vec3f position(123.456f, 4.321f, -987.654f);
  const EulerAngles angles(0.05f, 1.2f, -0.03f);
  Mat3f orientation;
  EulerToMatrix(angles, orientation);
  car.SetState(position, angles, orientation, Vec3f(10.3f, -0.2f, 41.7f), Vec3f(0.1f, 0.6f, -0.2f), Vec3f(), 3);
  car.SetControls(0.6f, 0.5f, -0.37f);
  car.SetEngineSpeed(612.3f);
  car.SetPitLaneFlag(1);
  for (int w = 0; w < 4; ++w) {
    car.GetWheelRecord(w).travel = 0.05f * static_cast<float>(w);
    car.GetWheelRecord(w).spin = -70.0f - static_cast<float>(w);
  }
  sender.SetInputControl(true);
  EventRecord record;
  sender.FillStateRecord(record, 30.0f);
  EXPECT_EQ(record.GetSize(), 52);
  EXPECT_EQ(record.GetSubIndex(), 0);

  networked.ApplyRemoteState(record);
  const Vehicle& got = networked.GetVehicle();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(got.GetPosition()[i], position[i]);
    EXPECT_FLOAT_EQ(got.GetEulerAngles()[i], angles[i]);
    EXPECT_NEAR(got.GetVelocity()[i], car.GetVelocity()[i], 0.5f / 32.0f) << i;
  }
  EXPECT_NEAR(got.GetAngularVelocity().y, 0.6f, 0.5f / 128.0f);
  EXPECT_EQ(got.GetGear(), 3);
  EXPECT_NEAR(got.GetSteering(), -0.37f, 0.5f / 63.0f);
  EXPECT_NEAR(got.GetThrottle(), 0.6f, 0.5f / 15.0f);
  EXPECT_NEAR(got.GetEngineSpeed(), 612.3f, 0.05f);
  EXPECT_EQ(got.GetBrake(), 1.0f);
  EXPECT_EQ(got.GetPitLaneFlag(), 1);
  EXPECT_EQ(networked.GetVehicle().GetWheel(3).spin, -73.0f);
  EXPECT_NEAR(networked.GetVehicle().GetWheel(2).travel, 0.1f, 1.0f / 128.0f);
  // The slot the sender's driver looks at is kept: the host sends that player the cars
  // nearest to it first.
  EXPECT_EQ(replayed.GetReferenceSlot(), -1) << "none before a state";
  EventRecord looking = record;
  uint32_t status = looking.GetU32(VehicleStateLayout::kStatus);
  PackedState::PackViewedSlot(&status, 7);
  looking.SetU32(VehicleStateLayout::kStatus, status);
  networked.ApplyRemoteState(looking);
  EXPECT_EQ(networked.GetReferenceSlot(), 7);
  networked.ApplyRemoteState(record);
  // The sender's driver status (driving) arrives; the networked car reports it while heard.
  GetNetComm().SetTimeSinceLastRecord(1, 0.5);
  EXPECT_EQ(networked.GetDriverStatus(), VehicleSlot::kStatusDriving);

  // The detached parts are refreshed at most every 15 s.
  const float refreshed = networked.GetLastPartRefresh();
  EXPECT_FLOAT_EQ(refreshed, 30.0f);
  record.SetArgumentFloat(40.0f);
  networked.ApplyRemoteState(record);
  EXPECT_FLOAT_EQ(networked.GetLastPartRefresh(), 30.0f);
  record.SetArgumentFloat(50.0f);
  networked.ApplyRemoteState(record);
  EXPECT_FLOAT_EQ(networked.GetLastPartRefresh(), 50.0f);

  // A replayed car is driven and collides as the record's control byte says.
  replayed.ApplyRemoteState(record);
  EXPECT_NE(replayed.GetFlags() & VehicleSlot::kFlagInputControl, 0u);
  EXPECT_NE(replayed.GetFlags() & VehicleSlot::kFlagCollidable, 0u);
  EXPECT_FLOAT_EQ(replayed.GetVehicle().GetPosition().x, position.x);
  sender.SetInputControl(false);
  sender.FillStateRecord(record, 51.0f);
  replayed.ApplyRemoteState(record);
  EXPECT_EQ(replayed.GetFlags() & VehicleSlot::kFlagInputControl, 0u);
  EXPECT_EQ(replayed.GetFlags() & VehicleSlot::kFlagCollidable, 0u);

  // Records that are not finite, and cars not following records, are left alone.
  EventRecord bad = record;
  bad.SetF32(VehicleStateLayout::kPosition, std::numeric_limits<float>::quiet_NaN());
  networked.ApplyRemoteState(bad);
  EXPECT_FLOAT_EQ(networked.GetVehicle().GetPosition().x, position.x);
  bad = record;
  bad.SetArgumentFloat(std::numeric_limits<float>::infinity());
  networked.ApplyRemoteState(bad);
  EXPECT_FLOAT_EQ(networked.GetLastPartRefresh(), 50.0f);
  const Vec3f before = car.GetPosition();
  record.SetF32(VehicleStateLayout::kPosition, 5.0f);
  sender.ApplyRemoteState(record);
  EXPECT_EQ(car.GetPosition(), before);
  GetNetComm().SetTimeSinceLastRecord(1, 0.0);
}
