// The demo damage file's designed hits in the headless harness, at 100 % damage with
// mechanical failures on: a light car driven head-on into the outer wall at 30 m/s has its
// aero damaged but keeps its engine and wheels; at 50 m/s its engine fails; a hard hit with
// a front corner bends the full model's front wheel on that side, and on the light car the
// same hit can take the wheel off, which is thrown as a loose wheel that rolls away and goes
// when "Parts Duration" has passed.
// The printed contacts are the measurements the demo damage file was tuned on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/contact_list.h"
#include "vehicles/dyn_body.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

HarnessOptions FieldTickFrames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;  // one whole-field tick per frame
  return o;
}

// Body axes whose nose (-z) points along `forward` (horizontal).
Mat3f Facing(const Vec3f& forward) {
  const Vec3f up(0, 1, 0);
  return Mat3f::FromRows(Cross(up, -forward), up, -forward).Transposed();
}

SessionPlan Green(int mode) {
  SessionPlan plan{{mode}};
  plan.sessionType = 7;
  plan.sessionPhase = 5;
  plan.beforeInit = [] {
    GetPlayerFile().game.damageMultiplier.Set(100);
    GetPlayerFile().mechanicalFailures.failureRate[0].Set(1);
  };
  return plan;
}

// On the front straight 5 m inside the outer wall, the nose turned `yawDegrees` from the
// wall's normal towards the direction of travel, running at the wall at `speed`.
struct WallHit {
  Vec3f position, velocity;
  Mat3f orientation;
  WallHit(float speed, float yawDegrees) {
    const track::TrackDescription track;
    const double s = 60.0;
    const Vec3f out = -ToF(track.Left(s)), ahead = ToF(track.Heading(s));
    const float a = yawDegrees * kPi / 180.0f;
    const Vec3f nose = out * std::cos(a) + ahead * std::sin(a);
    orientation = Facing(nose);
    position = ToF(track.SurfacePoint(s, -5.0)) + Vec3f(0.0f, 0.55f, 0.0f);
    velocity = out * speed;
  }
};

// Drives the car into the wall and runs on for `frames`; prints each contact of the hit.
void RunHit(RaceHarness& h, Vehicle& car, const WallHit& hit, int frames) {
  bool placed = false, printed = false;
  h.RunFrames(frames, [&](RaceHarness&) {
    if (!placed) {
      // The player's car (slot 0) takes no damage while the invulnerability aid is on, nor
      // with autopit while its pit-lane flag (set by its start in the garage) holds.
      GetPlayerFile().drivingAids.invulnerability.Set(false);
      GetPlayerFile().drivingAids.autopit.Set(false);
      if (car.GetControlMode() == kModeFullModel) {
        // The full model is placed by Teleport (the car's reference point on the point) and
        // given its speed by SetVelocity; SetMotion moves only the car's record.
        car.Teleport(hit.position + hit.orientation * car.GetReferencePoint(), hit.orientation);
        car.SetVelocity(hit.velocity);
      } else {
        car.SetMotion(hit.position, hit.orientation, hit.velocity);
      }
      car.SetControls(0.0f, 0.0f, 0.0f);
      placed = true;
      return RaceHarness::kGoOn;
    }
    const ContactList& list = GetContactList();
    if (!printed && list.Count() > 0) {
      printed = true;
      for (int i = 0; i < list.Count(); ++i) {
        const ContactRecord& c = list[i];
        const Vec3f r = car.GetOrientation().Transposed() * (c.contactPoint - car.GetPosition());
        std::printf("contact probe %d impulse %.0f at (%.2f %.2f %.2f) hubs %.2f %.2f\n", c.probe, std::fabs(c.impulse),
                    r.x, r.y, r.z, Length(car.GetWheel(0).attachment - r), Length(car.GetWheel(1).attachment - r));
      }
    }
    return RaceHarness::kGoOn;
  });
}

TEST(HarnessDamage, HeadOnHitsAt30And50MetresASecond) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Green(kModeSimplified)));
  VehicleSlot& slot = *GetDynMan().GetSlot(0);
  slot.SetScriptedControl(true);
  Vehicle& car = slot.GetVehicle();
  const float base = car.GetLiftLoss();
  car.SetFailureTime(0, 1000.0f);
  RunHit(h, car, WallHit(30.0f, 0.0f), 10);
  EXPECT_GT(car.GetLiftLoss(), base);
  // The engine's failure time only runs down with the race's time (a computer car's timers
  // run): the hit left it.
  EXPECT_GT(car.GetFailureTime(0), 990.0f);
  for (int w = 0; w < 4; ++w) EXPECT_FALSE(car.GetGraphics().IsPartDetached(w)) << w;

  car.ResetCollisionDamage();
  RunHit(h, car, WallHit(50.0f, 0.0f), 10);
  EXPECT_EQ(car.GetFailureTime(0), 1.1754944e-38f);
  h.EndSession();
  h.Finish();
}

// The full-model car's front corner into the wall at 50 m/s, placed and set going through the
// full model: the front wheel beside the hit is bent in the full model (its alignment
// turned), the others are not, and the full model's engine fails.
TEST(HarnessDamage, AHardCornerHitBendsTheFullModelsFrontWheelAndFailsItsEngine) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Green(kModeFullModel)));
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  ASSERT_EQ(car.GetControlMode(), kModeFullModel);
  const HDVehicle& model = GetHDVehicle();
  for (int w = 0; w < 4; ++w) ASSERT_EQ(model.GetWheel(w).bent, 0) << w;
  // The first touch only: the car's rear swings into the wall a few passes later.
  RunHit(h, car, WallHit(50.0f, 45.0f), 3);
  // The wheel nearest the contact, a front wheel.
  int nearest = -1;
  for (int w = 0; w < 4; ++w) {
    if (car.GetWheelBend(w) > 0.0f) nearest = w;
  }
  ASSERT_GE(nearest, 0);
  EXPECT_LT(nearest, 2);
  for (int w = 0; w < 4; ++w) {
    const HDWheel& wheel = model.GetWheel(w);
    if (w != nearest) {
      EXPECT_EQ(wheel.bent, 0) << w;
      continue;
    }
    EXPECT_EQ(wheel.bent, 1);
    EXPECT_GT(std::hypot(wheel.bend[0], wheel.bend[1]), 0.01);
  }
  EXPECT_FALSE(car.GetGraphics().IsPartDetached(nearest));
  // A hit this hard fails the engine: the full model's own engine, which its next tick ends.
  EXPECT_LE(model.GetEngineLife(), 0.0);
  h.EndSession();
  h.Finish();
}

// A light car's front corner driven hard into the wall until a front wheel comes off (each
// hit draws whether it does): the wheel becomes its slot's wheel record, thrown with the
// damage file's parameters, rolls away on its ring probes and goes once "Parts Duration" has
// passed.
TEST(HarnessDamage, AWheelTornOffByAHardHitIsThrownRollsAndExpires) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Green(kModeSimplified)));
  VehicleSlot& slot = *GetDynMan().GetSlot(0);
  slot.SetScriptedControl(true);
  Vehicle& car = slot.GetVehicle();
  GetPlayerFile().game.partsDuration.Set(4);
  GetPlayerFile().game.crashRecovery.Set(1);
  int lost = -1;
  for (int attempt = 0; attempt < 12 && lost < 0; ++attempt) {
    car.ResetCollisionDamage();
    for (int w = 0; w < 4; ++w) car.GetGraphics().SetPartDetached(w, false);
    RunHit(h, car, WallHit(50.0f, 45.0f), 4);
    for (int w = 0; w < 4; ++w) {
      if (car.GetGraphics().IsPartDetached(w)) lost = w;
    }
  }
  ASSERT_GE(lost, 0);
  EXPECT_LT(lost, 2);  // a front wheel
  EXPECT_EQ(car.GetDamageState(), 2);
  DynObjectManager& objects = GetDynObjectManager();
  DynObject& record = *objects.GetObject(DynObjectManager::kKindWheel, 4 * slot.GetSlotId() + lost);
  DynBody& wheel = *static_cast<DynBody*>(record.user);
  EXPECT_GE(record.activeIndex, 0);
  // Thrown from the car as the pass left it, pushed out of the wall: the hub, inside the car's
  // outline, lies on the racing surface clear of the wall's face (a wheel thrown from inside
  // the wall has no ground under it and is parked at once).
  {
    const track::TrackDescription track;
    const Vec3f at = objects.GetDetachedParts().back().state.position;
    double s = 0.0, t = 0.0;
    track.Project(Vec3d(at.x, at.y, at.z), &s, &t);
    EXPECT_LT(std::fabs(t), track.HalfWidth(s) - 0.3) << "thrown " << track.HalfWidth(s) - std::fabs(t) << " m inside the wall";
  }
  EXPECT_EQ(wheel.GetInstance(), car.GetGraphics().GetPartRecord(lost)->instance);
  // The damage file's wheel: mass 25, inertia (1.2, 0.8, 0.8), k 5625, c 45, mu 1.
  EXPECT_DOUBLE_EQ(wheel.body.mass, 25.0);
  EXPECT_DOUBLE_EQ(wheel.GetK(), 5625.0);
  EXPECT_DOUBLE_EQ(wheel.GetC(), 45.0);
  EXPECT_DOUBLE_EQ(wheel.GetMu(), 1.0);
  // The ring: eight points around the tyre and the centre.
  EXPECT_EQ(wheel.GetProbeCount(), DynBody::kMaxProbes);
  // Thrown during the last frame's pass, with "Parts Duration" to live; the body has taken
  // its first step since.
  const float thrownAt = wheel.expiryTime - 4.0f;
  EXPECT_LE(thrownAt, wheel.time);
  EXPECT_GT(thrownAt, wheel.time - 0.05f);
  const Vec3f from = wheel.GetPosition();
  float travelled = 0.0f;
  bool gone = false;
  double goneAt = 0.0;
  h.RunSeconds(6.0, [&](RaceHarness&) {
    if (!wheel.IsParked()) travelled = std::max(travelled, Length(wheel.GetPosition() - from));
    if (!gone && wheel.IsParked()) {
      gone = true;
      goneAt = GetDynMan().GetGameClock();
    }
    return RaceHarness::kGoOn;
  });
  EXPECT_GT(travelled, 1.0f);
  ASSERT_TRUE(gone);
  EXPECT_GE(goneAt, thrownAt + 4.0);
  EXPECT_LT(goneAt, thrownAt + 4.5);
  EXPECT_EQ(record.activeIndex, -1);
  h.EndSession();
  h.Finish();
}

}  // namespace
