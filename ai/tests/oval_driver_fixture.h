// A computer car in slot 4 on the demo oval's waypoints and ground (a green race on a
// speedway), placed on any point with one track-position refresh.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/running_order.h"
#include "ai/track_info.h"
#include "shell/game.h"
#include "tools/lib/demo_hat_ground.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/simple_car_fixture.h"
#include "vehicles/vehicle_slot.h"

namespace oval_fixture {

constexpr int kSlot = 4;

class OvalDriverTest : public SimpleCarTest {
 protected:
  static void SetUpTestSuite() {
    SimpleCarTest::SetUpTestSuite();
    std::vector<HatInputTriangle> triangles;
    // The ground tree keeps pointers to its materials: the table outlives the suite.
    static TerrainMaterialTable table;
    table = TerrainMaterialTable();
    ASSERT_TRUE(track::ReadDemoHatGround(VORTREK_DEMO_DIR, &triangles, &table));
    GetHatTree().BuildFromList(2, triangles, table);
  }
  static void TearDownTestSuite() {
    GetHatTree().Clear();
    SimpleCarTest::TearDownTestSuite();
  }
  void SetUp() override {
    AIDatabase& db = GetAIDatabase();
    db.SetDefaults();
    ASSERT_TRUE(db.ReadWaypointFile(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.AIW")));
    db.RestartWith(1.0f, TrackInfo::kSpeedway);
    GetTrackInfo().SetTrackType(TrackInfo::kSpeedway);
    GetGame().SetSession(7);
    GetGame().SetSessionPhase(5);
    slot_.SetSlotId(kSlot);
    Build(slot_.GetVehicle());
    slot_.Driver::Restart(0);
  }
  void TearDown() override {
    GetNearbyCarRecords()[kSlot].SetCar(GetDynMan().GetSlotById(kSlot));
    GetAIDatabase().SetDefaults();
    GetGame().SetSession(0);
    GetGame().SetSessionPhase(0);
  }

  // The car's centre on a point heading along `direction` at `speed`, then one refresh.
  int Put(const Vec3f& point, const Vec3f& direction, float speed = 20.0f) {
    Vec3f d(direction.x, 0.0f, direction.z);
    d = Length(d) > 0.0f ? Normalized(d) : Vec3f(1, 0, 0);
    Mat3f o;
    o.SetColumn(1, Vec3f(0, 1, 0));
    o.SetColumn(2, -d);
    o.SetColumn(0, Cross(Vec3f(0, 1, 0), -d));
    slot_.GetVehicle().SetMotion(point + Vec3f(0, 0.5f, 0), o, d * speed);
    return slot_.UpdateTrackPosition();
  }
  // A point `ahead` metres past a waypoint's racing-line point, `lateral` along its perp.
  static Vec3f Near(const Waypoint& w, float ahead, float lateral = 0.0f) {
    return w.racingPoint + w.direction * ahead + w.perp * lateral;
  }
  // The first main-path waypoint without a branch link.
  static const Waypoint* FirstMainWaypoint() {
    AIDatabase& db = GetAIDatabase();
    for (int i = 0; i < db.GetWaypointCount(); ++i) {
      const Waypoint* w = db.GetWaypoint(i);
      if (w->branchId == 0 && w->branch == nullptr) return w;
    }
    return nullptr;
  }
  // The main-path waypoint whose branch link leads onto pit lane 1, and the first pit-lane
  // waypoint whose link leads back.
  static const Waypoint* PitEntry() {
    AIDatabase& db = GetAIDatabase();
    for (int i = 0; i < db.GetWaypointCount(); ++i) {
      const Waypoint* w = db.GetWaypoint(i);
      if (w->branchId == 0 && w->branch != nullptr && w->branch->branchId == 1) return w;
    }
    return nullptr;
  }

  // A waypoint of the first pit lane about 20 waypoints in from where it leaves the track
  // (null without a pit lane).
  static const Waypoint* PitLaneWaypoint() {
    const Waypoint* entry = PitEntry();
    if (entry == nullptr) return nullptr;
    const Waypoint* pit = entry->branch;
    for (int k = 0; k < 20 && pit->next != nullptr && pit->next->branchId == 1; ++k) pit = pit->next;
    return pit;
  }

  VehicleSlot slot_;
};

}  // namespace oval_fixture
