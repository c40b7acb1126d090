// Shared fixture of the track-position and contact tests: the demo oval's waypoints in the
// AI database, the flat ground of the simplified-model tests, and the car of slot 0 (whose
// race status the tests set) built from the demo files.
#pragma once

#include <string>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "race/vehicle_status.h"
#include "tools/lib/demo_waypoints.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/simple_car_fixture.h"
#include "vehicles/vehicle_slot.h"

class DemoTrackCarTest : public SimpleCarTest {
 protected:
  void SetUp() override {
    SimpleCarTest::SetUp();
    ASSERT_TRUE(db().ReadWaypointFile((std::string(VORTREK_DEMO_DIR) + "/" + demo_waypoints::kFile).c_str()));
    slot_ = GetDynMan().GetSlotById(0);
    ASSERT_NE(slot_, nullptr);
    slot_->GetStatus().sector = 0;
    // On the track, whatever an earlier session in this process left: only race control's
    // session start clears the flag of a car that ended a session on pit road.
    car().SetPitLaneFlag(0);
    Build(car());
  }
  void TearDown() override {
    slot_->GetStatus().sector = 0;
    car().Reset();
    db().SetDefaults();
    SimpleCarTest::TearDown();
  }
  static AIDatabase& db() { return GetAIDatabase(); }
  Vehicle& car() { return slot_->GetVehicle(); }

  // The unit direction from main waypoint i to the next.
  static Vec3f Along(int i) {
    const Waypoint& w = *db().GetWaypoint(i);
    const Vec3f d = w.next->position - w.position;
    return d * (1.0f / Length(d));
  }
  // A point `along` metres past main waypoint i and `lateral` metres to its positive side.
  static Vec3f At(int i, float along, float lateral = 0.0f) {
    const Waypoint& w = *db().GetWaypoint(i);
    return w.position + Along(i) * along + w.perp * lateral;
  }
  void Put(const Vec3f& p, const Vec3f& velocity = Vec3f()) { car().SetMotion(p, Mat3f(), velocity); }

  VehicleSlot* slot_ = nullptr;
};

