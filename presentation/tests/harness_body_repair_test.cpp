// A dented car's body through the repairs of a harness race on the demo oval: a wall hit
// dents it, a pit stop with the repair chosen caps the dents through the pit's repair event,
// and a restart without kept damage posts the damage reset, whose dispatch puts every vertex
// back at rest with its normal and colour. A rewind then walks back through each state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/gfx/mesh/mesh.h"
#include "presentation/tests/harness_wall_aim.h"
#include "presentation/vehgfx.h"
#include "presentation/vehgfx_damage.h"
#include "race/pit_menu.h"
#include "race/pit_stop.h"
#include "race/tests/harness_pit_visit.h"
#include "shell/vidman.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"

namespace {

using harness::RaceHarness;

constexpr int kCar = 1;  // a computer car

std::vector<Vec3f> Positions(const DeformablePart& part) {
  std::vector<Vec3f> out;
  for (const DeformablePart::MeshTable& t : part.meshes) {
    for (const DeformablePart::Vertex& v : t.vertices) out.push_back(v.current);
  }
  return out;
}

float WorstOffset(const DeformablePart& part) {
  float worst = 0.0f;
  for (const DeformablePart::MeshTable& t : part.meshes) {
    for (const DeformablePart::Vertex& v : t.vertices) worst = std::max(worst, Length(v.current - v.rest));
  }
  return worst;
}

// Drives the car head-on into the outer wall of the front straight at 30 m/s until its body
// holds an impact (at most 1.5 s).
void HitTheWall(RaceHarness& h, Vehicle& car, const DeformablePart& body) {
  wall_aim::AimAtOuterWall(car, 30.0f);
  for (int frame = 0; frame < 60 && body.history.empty(); ++frame) {
    car.SetControls(0.0f, 0.0f, 0.0f);
    h.RunFrames(1);
  }
  h.RunFrames(2);  // the rest of the contact's damage events
}

TEST(HarnessBodyRepair, APitRepairCapsTheDentsAndTheDamageResetRestoresTheBody) {
  RaceHarness h(harness::PitRaceFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::PitRacePlan(30)));
  pit_visit::StartGreen(h, harness::kPitRaceCars);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  VehicleSlot& slot = *GetDynMan().GetSlotById(kCar);
  Vehicle& car = slot.GetVehicle();
  VehicleGraphics& g = car.GetGraphics();
  ASSERT_GT(g.GetDeformablePartCount(), 0);
  const DeformablePart& body = *g.GetDeformablePart(0);

  HitTheWall(h, car, body);
  ASSERT_FALSE(body.history.empty()) << "no impact from the wall; damage events " << car.GetDamageEventCount();
  const std::vector<Vec3f> dented = Positions(body);
  ASSERT_GT(WorstOffset(body), DeformablePart::kRepairOffset) << "the hit should dent deeper than a repair leaves";

  // A stop with the repair chosen: the service posts the pit's repair event, whose dispatch
  // caps every dent at the repair offset along its own direction; shallower dents stay.
  PitStop& stop = car.GetPitStop();
  stop.SetRepair(true);
  stop.Request();
  const pit_visit::PitLane lane;
  pit_visit::PitVisitScript script(h, lane, kCar);
  EXPECT_EQ(script.Run(pit_visit::Visit{}), (std::vector<int>{1, 2, 3, 4, 0}));
  ASSERT_GE(body.history.size(), 2u);
  const ImpactRecord repair = body.history.back();
  EXPECT_EQ(repair.kind, 1);
  const std::vector<Vec3f> capped = Positions(body);
  {
    size_t i = 0;
    int cut = 0;
    for (const DeformablePart::MeshTable& t : body.meshes) {
      for (const DeformablePart::Vertex& v : t.vertices) {
        const Vec3f before = dented[i++] - v.rest;
        const Vec3f now = v.current - v.rest;
        if (Length(before) > DeformablePart::kRepairOffset) {
          ++cut;
          EXPECT_NEAR(Length(now), DeformablePart::kRepairOffset, 1e-5f);
          EXPECT_NEAR(Dot(now, before) / (Length(now) * Length(before)), 1.0f, 1e-4f);
        } else {
          EXPECT_EQ(v.current, dented[i - 1]);
        }
      }
    }
    EXPECT_GT(cut, 0);
  }

  // A restart that does not keep the damage posts the damage reset; the next frame's
  // dispatch brings every vertex back to rest with its rest normal and colour.
  g.Restart(false);
  h.RunFrames(1);
  ASSERT_EQ(body.history.back().kind, 2);
  for (const DeformablePart::MeshTable& t : body.meshes) {
    for (const DeformablePart::Vertex& v : t.vertices) {
      ASSERT_EQ(v.current, v.rest);
      ASSERT_EQ(v.vertex->normal, v.restNormal);
      ASSERT_EQ(v.vertex->colour, v.restColour);
    }
  }

  // A replay walking back: before the repair the full dents, between the repair and the
  // reset the capped ones, after the reset the body at rest.
  const float reset = body.history.back().time;
  g.ReplayDamage(repair.time - 0.01f);
  EXPECT_EQ(Positions(body), dented);
  g.ReplayDamage(reset - 0.01f);
  EXPECT_EQ(Positions(body), capped);
  g.ReplayDamage(reset + 1.0f);
  EXPECT_EQ(WorstOffset(body), 0.0f);
  h.EndSession();
  h.Finish();
}

}  // namespace
