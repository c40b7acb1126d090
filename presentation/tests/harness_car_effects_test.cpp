// The effects a car leaves in the headless race harness on the demo oval, each in its own
// particle system: tyre smoke and skid marks from a car sliding sideways, skid marks from a
// car braking on locked wheels, and sparks with a wall mark on the wall from a car scraping
// the outer wall (the mark travels as the contact's race event and is laid by its dispatch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/gfx/particle/particle_system.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "tests/harness/particles_born.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"

namespace {

using harness::BornSince;
using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

Vec3f ToF(const Vec3d& v) { return Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }

struct Scenario {
  const char* name;
  double lateral;   // m left of the centre line of the front straight
  float yaw;        // radians turned towards the outer wall
  Vec3f velocity;   // in the car's axes (x towards the infield here, z back)
  float brake;
  int frames;
  // What each system must show: 1 particles born in the run, 0 none, -1 either.
  int smoke, skids, sparks, marks;
};

TEST(HarnessCarEffects, SlidesLockedWheelsAndAWallScrapeEachLeaveTheirOwn) {
  HarnessOptions options;
  options.frameStep = 1.0 / 40.0;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  GetPlayerFile().graphics.specialFX.Set(SpecialFX::kMaxDetail);
  SessionPlan plan{{kModeSimplified}};
  plan.sessionPhase = 5;
  ASSERT_TRUE(h.BeginSession(plan));
  GetPlayerFile().drivingAids.invulnerability.Set(false);
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  SpecialFX& fx = GetSpecialFX();
  ASSERT_NE(fx.GetWallSkidReaction(), nullptr);

  const Scenario scenarios[] = {
      {"sliding sideways across the straight", -8.0, 0.0f, Vec3f(35.0f, 0.0f, -5.0f), 0.0f, 30, 1, 1, 0, 0},
      {"braking on locked wheels", 0.0, 0.0f, Vec3f(0.0f, 0.0f, -30.0f), 1.0f, 30, -1, 1, 0, 0},
      {"scraping the outer wall", -5.0, 0.3f, Vec3f(0.0f, 0.0f, -30.0f), 0.0f, 40, -1, -1, 1, 1},
  };
  const track::TrackDescription track;
  const double s = 60.0;
  const Vec3f up(0, 1, 0);
  const Vec3f ahead = ToF(track.Heading(s)), left = ToF(track.Left(s));
  for (const Scenario& c : scenarios) {
    SCOPED_TRACE(c.name);
    const Vec3f forward = ahead * std::cos(c.yaw) - left * std::sin(c.yaw);
    const Vec3f back = -forward, right = Cross(up, back);
    const Mat3f orientation = Mat3f::FromRows(right, up, back).Transposed();
    const Vec3f position = ToF(track.SurfacePoint(s, c.lateral)) + Vec3f(0, 0.55f, 0);
    const Vec3f velocity = right * c.velocity.x + up * c.velocity.y + back * c.velocity.z;
    const double start = fx.Context().Now();
    int sparks = 0;
    bool locked = false;
    bool placed = false;
    h.RunFrames(c.frames, [&](RaceHarness&) {
      if (!placed) {
        car.SetMotion(position, orientation, velocity);
        placed = true;
      }
      car.SetControls(0.0f, c.brake, 0.0f);
      // Sparks live half a second: counted as they fly.
      sparks = std::max(sparks, BornSince(reaction_kind::kSpark, start));
      if (c.brake > 0.0f && Length(car.GetVelocity()) > 10.0f) {
        bool all = true;
        for (int w = 0; w < 4; ++w) all = all && car.GetWheel(w).spin == 0.0f;
        locked = locked || all;
      }
      return RaceHarness::kGoOn;
    });
    const int counts[4] = {BornSince(reaction_kind::kTireSmoke, start), BornSince(reaction_kind::kSkid, start), sparks,
                           BornSince(reaction_kind::kWallSkid, start)};
    const int wanted[4] = {c.smoke, c.skids, c.sparks, c.marks};
    const char* systems[4] = {"tyre smoke", "skid marks", "sparks", "wall marks"};
    for (int k = 0; k < 4; ++k) {
      if (wanted[k] == 1) {
        EXPECT_GT(counts[k], 0) << systems[k];
      } else if (wanted[k] == 0) {
        EXPECT_EQ(counts[k], 0) << systems[k];
      }
    }
    if (c.brake > 0.0f) {
      EXPECT_TRUE(locked) << "the wheels never locked";
    }
  }

  // The scrape's marks lie on the outer wall: every corner beyond the racing surface's
  // outer edge, on the wall's face.
  TerrainReaction& marks = *fx.GetWallSkidReaction();
  ASSERT_GT(marks.liveCount, 0);
  ASSERT_EQ(marks.system->LockVertices(0), 0);
  const ParticleSection& section = marks.system->Section(0);
  for (int k = 0; k < marks.liveCount; ++k) {
    const int particle = marks.liveTable[static_cast<size_t>(k)];
    for (int j = 0; j < 4; ++j) {
      const Vec3f p = section.locked[static_cast<size_t>(marks.system->GetParticle(particle)->slot) * section.VertexCount() + static_cast<size_t>(j)].position;
      double along = 0.0, lateral = 0.0;
      track.Project(Vec3d{p.x, p.y, p.z}, &along, &lateral);
      EXPECT_LT(lateral, -track.HalfWidth(along) + 0.5) << k << " " << j;
    }
  }
  marks.system->UnlockVertices();
  h.EndSession();
  h.Finish();
}

}  // namespace
