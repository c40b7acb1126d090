// A wall hit in the headless race harness: a car driven head-on into the outer wall of the
// demo oval at 30 m/s throws sparks and is dented at its front through the contact's damage
// event; a replay's rewind to before the hit shows the
// body at rest, forward again the same dent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "presentation/specialfx.h"
#include "player/plrfile.h"
#include "presentation/vehgfx.h"
#include "presentation/tests/harness_wall_aim.h"
#include "presentation/vehgfx_damage.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

std::vector<Vec3f> Positions(const DeformablePart& part) {
  std::vector<Vec3f> out;
  for (const DeformablePart::MeshTable& t : part.meshes) {
    for (const DeformablePart::Vertex& v : t.vertices) out.push_back(v.current);
  }
  return out;
}

TEST(HarnessWallHit, SparksAWallMarkAndADentThatARewindTakesBack) {
  HarnessOptions options;
  options.frameStep = 1.0 / 40.0;  // one whole-field tick per frame
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  // A computer car under the green flag (cars take no damage in the phases before it). It
  // holds the player's slot, which the profile's invulnerability and autopit aids would
  // otherwise protect.
  SessionPlan plan{{kModeSimplified}};
  plan.sessionPhase = 5;
  ASSERT_TRUE(h.BeginSession(plan));
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  VehicleGraphics& g = car.GetGraphics();
  ASSERT_GT(g.GetDeformablePartCount(), 0);
  const DeformablePart& body = *g.GetDeformablePart(0);
  ASSERT_FALSE(body.meshes.empty());
  EXPECT_TRUE(body.history.empty());

  bool placed = false;
  int sparksSeen = 0;
  h.RunFrames(60, [&](RaceHarness&) {
    if (!placed) {
      GetPlayerFile().drivingAids.invulnerability.Set(false);
      GetPlayerFile().drivingAids.autopit.Set(false);
      wall_aim::AimAtOuterWall(car, 30.0f);
      car.SetControls(0.0f, 0.0f, 0.0f);
      placed = true;
    }
    if (const TerrainReaction* sparks = GetSpecialFX().GetSparkReaction()) sparksSeen = std::max(sparksSeen, sparks->liveCount);
    return RaceHarness::kGoOn;
  });
  ASSERT_FALSE(body.history.empty()) << "the wall hit left no impact in the body's history; damage events "
                                      << car.GetDamageEventCount();
  // Sparks flew, in the spark system.
  ASSERT_NE(GetSpecialFX().GetSparkReaction(), nullptr);
  EXPECT_GT(sparksSeen, 0);

  // The most displaced vertex lies in the front half, which met the wall.
  float most = 0.0f;
  Vec3f where;
  for (const DeformablePart::MeshTable& t : body.meshes) {
    for (const DeformablePart::Vertex& v : t.vertices) {
      const float d = Length(v.current - v.rest);
      if (d > most) {
        most = d;
        where = v.rest;
      }
      EXPECT_LE(Dot(v.current - v.rest, v.current - v.rest), v.limit2 * 1.0001f + 1e-9f);
    }
  }
  EXPECT_GT(most, 0.01f);
  EXPECT_LT(where.z, 0.0f);

  // The replay rewinds to before the first hit: every vertex at rest; forward again: the
  // same dent, exactly.
  const std::vector<Vec3f> dented = Positions(body);
  const float first = body.history.front().time;
  g.ReplayDamage(first - 0.05f);
  for (const DeformablePart::MeshTable& t : body.meshes) {
    for (const DeformablePart::Vertex& v : t.vertices) ASSERT_EQ(v.current, v.rest);
  }
  g.ReplayDamage(body.history.back().time + 1.0f);
  EXPECT_EQ(Positions(body), dented);
  h.EndSession();
  h.Finish();
}

}  // namespace
