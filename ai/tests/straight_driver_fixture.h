// A computer car in slot 3 on the demo stock car, on a straight of waypoints along +x over
// flat ground (a practice session on a speedway, green).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/running_order.h"
#include "ai/tests/waypoint_fixture.h"
#include "ai/track_info.h"
#include "race/steward.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/simple_car_fixture.h"
#include "vehicles/vehicle_slot.h"

namespace straight_fixture {

constexpr int kSlot = 3;

class StraightDriverTest : public SimpleCarTest {
 protected:
  // The straight: `waypoints` points 5 m apart from x = `startX`.
  explicit StraightDriverTest(int waypoints = 60, float startX = -100.0f)
      : waypoints_(waypoints), startX_(startX) {}

  void SetUp() override {
    GetHatTree().BuildFromList(0, simple_car::Ground(60, 10.0), simple_car::RoadTable());
    slot_.SetSlotId(kSlot);
    Build(slot_.GetVehicle());
    ReadPath(Straight(), false);
    GetTrackInfo().SetTrackType(TrackInfo::kSpeedway);
    GetGame().SetSession(7);
    GetGame().SetSessionPhase(5);
    GetSteward().SetCautionPhase(0, 0);
  }
  void TearDown() override {
    GetNearbyCarRecords()[kSlot].SetCar(GetDynMan().GetSlotById(kSlot));
    GetAIDatabase().SetDefaults();
    GetTrackInfo().SetTrackType(TrackInfo::kSpeedway);
    GetGame().SetSession(0);
    GetGame().SetSessionPhase(0);
    SimpleCarTest::TearDown();
  }

  // The waypoints along +x, perp to the right (-z).
  std::vector<PathPoint> Straight() const {
    std::vector<PathPoint> out;
    for (int i = 0; i < waypoints_; ++i) {
      PathPoint p;
      p.position = Vec3f(startX_ + 5.0f * static_cast<float>(i), 0.0f, 0.0f);
      p.perp = Vec3f(0.0f, 0.0f, -1.0f);
      p.distance = 5.0f * static_cast<float>(i);
      out.push_back(p);
    }
    return out;
  }

  VehicleSlot slot_;

 private:
  int waypoints_;
  float startX_;
};

}  // namespace straight_fixture
