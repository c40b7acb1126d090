// A car's state over a session in the headless harness: the player's car handed from the full
// model to the light model and back in the frame loop, a light car on its roof stood up, and
// the stuck check putting the player's car under automatic control back on the track and
// taking a stuck computer car out of the race. Each test starts its own game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/waypoint.h"
#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "shell/call_log.h"
#include "race/vehicle_status.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

HarnessOptions FieldTickFrames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;  // one whole-field tick per frame
  return o;
}

Vec3f ToF(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

// Body axes heading along the track at s; `upsideDown` turns the car over its forward axis.
Mat3f Heading(const track::TrackDescription& track, double s, bool upsideDown = false) {
  const Vec3f forward = ToF(track.Heading(s));
  Vec3f up(0.0f, 1.0f, 0.0f);
  Vec3f left = Cross(up, -forward);
  if (upsideDown) {
    up = -up;
    left = -left;
  }
  return Mat3f::FromRows(left, up, -forward).Transposed();
}

int Count(const char* call, int slot) {
  int n = 0;
  for (const CallLogEntry& e : GetCallLog().Entries()) n += e.slot == slot && std::string(e.call) == call ? 1 : 0;
  return n;
}

TEST(HarnessCarState, ThePlayersCarGoesToTheLightModelAndBackInTheFrameLoop) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeFullModel}};
  plan.sessionType = 7;
  plan.sessionPhase = 5;  // the green: race control does not take the car for a pace lap
  ASSERT_TRUE(h.BeginSession(plan));
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  HDVehicle& model = GetHDVehicle();
  ASSERT_TRUE(model.IsBuilt());
  const track::TrackDescription track;
  const double s = track.Length() / 2 - 80.0;  // on the back straight
  h.RunFrames(10);
  h.SetCallLogging(true);
  int frame = 0;
  float shown = -1.0f, engine = 0.0f;
  Vec3f handedAt, handedVelocity;
  float handedFuel = 0.0f;
  double modelFuel = -1.0;
  Vec3f modelVelocity;
  h.RunFrames(60, [&](RaceHarness&) {
    ++frame;
    if (frame == 1) {
      // 0 -> 1: the light model takes the car; the shown engine speed is the full model's.
      engine = static_cast<float>(model.GetEngineSpeed());
      car.SetControlMode(kModeSimplified, 1);
      shown = car.GetShownEngineSpeed();
      GetDynMan().GetSlot(0)->SetScriptedControl(true);
      car.SetMotion(ToF(track.SurfacePoint(s, 0.0)) + Vec3f(0.0f, 0.6f, 0.0f), Heading(track, s),
                    ToF(track.Heading(s)) * 20.0f);
    } else if (frame == 20) {
      // 1 -> 0: the full model where the light car stands, as it moves, with its fuel.
      handedAt = car.GetPosition();
      handedVelocity = car.GetVelocity();
      handedFuel = car.GetFuel();
      car.SetControlMode(kModeFullModel, 1);
      modelFuel = model.GetFuel();
      modelVelocity = ToF(model.GetChassis()->velocity);
      // 0 -> 0 changes nothing.
      car.SetControlMode(kModeFullModel, 1);
    } else if (frame == 21) {
      // One step later the car is where the full model carried it from there.
      EXPECT_LT(Length(car.GetPosition() - (handedAt + handedVelocity * 0.025f)), 0.15f);
      EXPECT_LT(Length(car.GetVelocity() - handedVelocity), 0.5f);
    } else if (frame == 40) {
      car.SetControlMode(kModeSimplified, 1);
    }
    return RaceHarness::kGoOn;
  });
  EXPECT_EQ(shown, engine);
  EXPECT_EQ(car.GetControlMode(), kModeSimplified);
  // Each way from the full model: line 18 and the pit state cleared.
  EXPECT_EQ(Count("Driver::SetCurrentLine", 0), 2);
  EXPECT_EQ(Count("Driver::ClearPitState", 0), 2);
  EXPECT_EQ(Count("HDVehicle::SetVelocity", 0), 1);
  EXPECT_EQ(static_cast<float>(modelFuel), handedFuel);
  EXPECT_LT(Length(modelVelocity - handedVelocity), 0.01f);
  h.SetCallLogging(false);
  h.EndSession();
  h.Finish();
}

// The full model takes the player's car over where the light car stands, as it moves: it is
// placed by its centre of gravity, the car's position, not by the car's front end.
TEST(HarnessCarState, TheFullModelTakesTheCarOverWhereTheLightCarStands) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeFullModel}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  ASSERT_TRUE(h.BeginSession(plan));
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  ASSERT_TRUE(GetHDVehicle().IsBuilt());
  const track::TrackDescription track;
  const double s = track.Length() / 2 - 80.0;  // on the back straight
  h.RunFrames(10);
  int frame = 0;
  Vec3f handedAt, handedVelocity;
  float after = -1.0f, speedAfter = -1.0f;
  h.RunFrames(22, [&](RaceHarness&) {
    ++frame;
    if (frame == 1) {
      car.SetControlMode(kModeSimplified, 1);
      GetDynMan().GetSlot(0)->SetScriptedControl(true);
      car.SetMotion(ToF(track.SurfacePoint(s, 0.0)) + Vec3f(0.0f, 0.6f, 0.0f), Heading(track, s),
                    ToF(track.Heading(s)) * 20.0f);
    } else if (frame == 20) {
      handedAt = car.GetPosition();
      handedVelocity = car.GetVelocity();
      car.SetControlMode(kModeFullModel, 1);
    } else if (frame == 21) {
      after = Length(car.GetPosition() - (handedAt + handedVelocity * 0.025f));
      speedAfter = Length(car.GetVelocity() - handedVelocity);
    }
    return RaceHarness::kGoOn;
  });
  EXPECT_EQ(car.GetControlMode(), kModeFullModel);
  EXPECT_GE(after, 0.0f);
  EXPECT_LT(after, 0.15f);
  EXPECT_LT(speedAfter, 0.5f);
  h.EndSession();
  h.Finish();
}

TEST(HarnessCarState, ALightCarOnItsRoofIsStoodUpAfterFiveSeconds) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  ASSERT_TRUE(h.BeginSession(plan));
  VehicleSlot& slot = *GetDynMan().GetSlot(0);
  Vehicle& car = slot.GetVehicle();
  const track::TrackDescription track;
  const double s = track.Length() / 2 - 80.0;
  const Vec3f at = ToF(track.SurfacePoint(s, 0.0)) + Vec3f(0.0f, 0.8f, 0.0f);
  const long before = car.GetRecoveryCount();
  double upsideDownSince = -1.0, rightedAfter = -1.0;
  h.RunSeconds(7.0, [&](RaceHarness&) {
    if (upsideDownSince < 0.0) {
      GetPlayerFile().game.crashRecovery.Set(1);
      slot.SetScriptedControl(true);
      upsideDownSince = GetDynMan().GetGameClock();
    }
    if (car.GetRecoveryCount() == before) {
      // Held on its roof, creeping at walking pace.
      car.SetMotion(at, Heading(track, s, true), ToF(track.Heading(s)) * 1.0f);
    } else if (rightedAfter < 0.0) {
      rightedAfter = GetDynMan().GetGameClock() - upsideDownSince;
      EXPECT_GT(car.GetOrientation().Column(1).y, 0.99f);
      EXPECT_LT(Length(car.GetPosition() - at), 2.0f);
      EXPECT_LT(Length(car.GetVelocity()), 0.01f);
    }
    return RaceHarness::kGoOn;
  });
  EXPECT_EQ(car.GetRecoveryCount(), before + 1);
  EXPECT_GE(rightedAfter, 5.0);
  EXPECT_LT(rightedAfter, 5.5);  // the recovery pass runs eight times a second
  h.EndSession();
  h.Finish();
}

// The player's full-model car held on its roof at walking pace: stood up after 3 s with
// "Invulnerability" or "Spin Recovery" on, after 5 s with neither.
TEST(HarnessCarState, ThePlayersCarOnItsRoofIsStoodUpSoonerWithAnAid) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeFullModel}};
  plan.sessionType = 7;
  plan.sessionPhase = 5;  // the green: race control does not take the car for a pace lap
  ASSERT_TRUE(h.BeginSession(plan));
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  HDVehicle& model = GetHDVehicle();
  ASSERT_TRUE(model.IsBuilt());
  GetPlayerFile().game.crashRecovery.Set(1);
  const track::TrackDescription track;
  const double s = track.Length() / 2 - 80.0;
  const Mat3f roof = Heading(track, s, true);
  Mat3d onRoof;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) onRoof(r, c) = roof(r, c);
  Mat3d upright;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) upright(r, c) = Heading(track, s)(r, c);
  const Vec3d at = track.SurfacePoint(s, 0.0) + Vec3d{0.0, 0.8, 0.0};
  const Vec3d creep = track.Heading(s) * 1.0;
  struct Case {
    const char* name;
    int invulnerability, spinRecovery;
    double after;  // seconds on the roof before it is stood up
  };
  const Case cases[] = {
      {"invulnerability", 1, 0, 3.0},
      {"spin recovery", 0, 1, 3.0},
      {"no aid", 0, 0, 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double since = -1.0, rightedAfter = -1.0;
    h.RunSeconds(c.after + 1.0, [&](RaceHarness&) {
      model.SetAid(HDVehicle::kInvulnerability, c.invulnerability);
      model.SetAid(HDVehicle::kSpinRecovery, c.spinRecovery);
      const double now = GetDynMan().GetGameClock();
      if (since < 0.0) {
        since = now;
      } else if (rightedAfter < 0.0 && model.GetChassis()->orientation(1, 1) > 0.99) {
        // Stood up by the last frame's recovery pass, the car with the full model.
        rightedAfter = now - since;
        EXPECT_GT(car.GetOrientation()(1, 1), 0.99f);
      }
      model.StopMotion();
      if (rightedAfter < 0.0) {
        // Held on its roof, creeping at walking pace.
        model.Teleport(at, onRoof);
        MultiBody& bodies = model.GetModel();
        for (int i = 0; i < bodies.GetBodyCount(); ++i) bodies.GetBody(i)->velocity = creep;
      } else {
        // Then held standing, so the next case starts with the flip timer at 0.
        model.Teleport(at, upright);
      }
      return RaceHarness::kGoOn;
    });
    EXPECT_GE(rightedAfter, c.after);
    EXPECT_LT(rightedAfter, c.after + 0.5);  // the recovery pass runs eight times a second
  }
  h.EndSession();
  h.Finish();
}

// The player's full-model car stood up from its roof, then left alone: it comes down on its
// wheels where it lay (it last stood there too) and stays upright.
TEST(HarnessCarState, ThePlayersCarStoodUpFromItsRoofLandsOnItsWheelsWhereItLay) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeFullModel}};
  plan.sessionType = 7;
  plan.sessionPhase = 5;
  ASSERT_TRUE(h.BeginSession(plan));
  HDVehicle& model = GetHDVehicle();
  ASSERT_TRUE(model.IsBuilt());
  GetPlayerFile().game.crashRecovery.Set(1);
  const track::TrackDescription track;
  const double s = track.Length() / 2 - 80.0;
  const auto pose = [&](bool upsideDown) {
    const Mat3f m = Heading(track, s, upsideDown);
    Mat3d d;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) d(r, c) = m(r, c);
    return d;
  };
  const Vec3d surface = track.SurfacePoint(s, 0.0);
  const auto horizontal = [&](const Vec3d& a) { return std::hypot(a.x - surface.x, a.z - surface.z); };
  // First it stands on its wheels there, so that is the last place it held.
  bool placed = false;
  h.RunSeconds(1.5, [&](RaceHarness&) {
    if (!placed) {
      model.StopMotion();
      model.Teleport(surface + Vec3d{0.0, model.GetCentreOfGravity().y + 0.01, 0.0}, pose(false));
      placed = true;
    }
    return RaceHarness::kGoOn;
  });
  // Then it lies on its roof at rest until it is stood up (after 5 s), and is left alone.
  bool held = false, righted = false;
  double lowestUp = 1.0;
  h.RunSeconds(8.5, [&](RaceHarness&) {
    model.SetAid(HDVehicle::kInvulnerability, 0);
    model.SetAid(HDVehicle::kSpinRecovery, 0);
    const double up = model.GetChassis()->orientation(1, 1);
    // Put back on its roof every frame until the last frame's recovery pass stood it up.
    righted = righted || (held && up > 0.99);
    if (righted) {
      lowestUp = std::min(lowestUp, up);
    } else {
      model.StopMotion();
      model.Teleport(surface + Vec3d{0.0, 0.8, 0.0}, pose(true));
      held = true;
    }
    return RaceHarness::kGoOn;
  });
  ASSERT_TRUE(righted);
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  const Vec3d c = model.GetReferencePosition();
  EXPECT_GT(lowestUp, 0.95);
  EXPECT_LT(horizontal(c), 1.0);
  EXPECT_LT(Length(model.GetChassis()->velocity), 0.2);
  for (int w = 0; w < Vehicle::kWheels; ++w) EXPECT_EQ(car.GetWheel(w).grounded, 1) << w;
  h.EndSession();
  h.Finish();
}

TEST(HarnessCarState, AStuckComputerCarIsTakenOutAndTheStuckPlayerIsPutBack) {
  RaceHarness h(FieldTickFrames());
  ASSERT_TRUE(h.Start());
  // The player's car (on the light model, under automatic control) and a computer car, in
  // the race's green phase.
  SessionPlan plan{{kModeFullModel, kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 5;
  ASSERT_TRUE(h.BeginSession(plan));
  DynMan& dyn = GetDynMan();
  VehicleSlot& player = *dyn.GetSlot(0);
  VehicleSlot& computer = *dyn.GetSlot(1);
  Vehicle& mine = player.GetVehicle();
  Vehicle& other = computer.GetVehicle();
  const track::TrackDescription track;
  const double s0 = track.Length() / 2 - 100.0, s1 = track.Length() / 2 - 40.0;  // the back straight
  // Both stand on the infield grass, 3 m beyond the track's inner edge.
  const auto infield = [&](double s) {
    return ToF(track.GroundPoint(s, track.HalfWidth(s) + 3.0)) + Vec3f(0.0f, 0.6f, 0.0f);
  };
  h.SetCallLogging(true);
  bool placed = false;
  long playerRecoveries = -1;
  Vec3f putBack;
  h.RunSeconds(6.0, [&](RaceHarness&) {
    if (!placed) {
      Vehicle::SetStuckTime(2.0f);
      player.SetScriptedControl(true);
      computer.SetScriptedControl(true);
      mine.SetControlMode(kModeSimplified, 1);
      mine.SetAutoControlReasons(Vehicle::kAutoControlPitLane);
      mine.ResetEngineSpeed(true);
      mine.SetMotion(infield(s0), Heading(track, s0), Vec3f());
      other.SetMotion(infield(s1), Heading(track, s1), Vec3f());
      // Both started in their pit stalls at the green; moved by hand they are off pit road
      // (a car standing for its service is never stuck).
      mine.GetPitStop().Clear();
      other.GetPitStop().Clear();
      playerRecoveries = mine.GetRecoveryCount();
      placed = true;
    } else if (mine.GetRecoveryCount() != playerRecoveries && putBack.x == 0.0f) {
      putBack = mine.GetPosition();
    }
    return RaceHarness::kGoOn;
  });
  // The computer car: reported out, on its grid spot, its slot flags cleared, retired; race
  // control scores it as retired once the retirement it was told of is dispatched (the
  // driver retires there again).
  EXPECT_EQ(Count("VehicleStatus::PostRetirement", 1), 1);
  EXPECT_EQ(Count("VehicleStatus::ApplyRetirement", 1), 1);
  EXPECT_EQ(computer.GetStatus().finishState, VehicleStatus::kRetired);
  EXPECT_EQ(Count("Driver::Retire", 1), 2);
  EXPECT_EQ(computer.GetAIMode(), Driver::kModeRetired);
  EXPECT_FALSE(other.IsEngineOn());
  Vec3f front;
  other.LocalToWorld(&front, nullptr);  // the car's front end at ground level
  EXPECT_LT(Length(front - computer.gridSpot.position), 0.01f);
  EXPECT_FALSE(computer.IsPhysicsActive());
  EXPECT_EQ(computer.GetFlags() & (VehicleSlot::kFlagCollidable | VehicleSlot::kFlagInputControl), 0u);
  // The player's car under automatic control: back on the track 1 m inside the wider side's
  // edge of the nearest waypoint, heading along it; never retired.
  EXPECT_EQ(Count("Driver::Retire", 0), 0);
  EXPECT_EQ(Count("VehicleStatus::PostRetirement", 0), 0);
  EXPECT_EQ(player.GetStatus().finishState, VehicleStatus::kRunning);
  ASSERT_NE(putBack.x, 0.0f);
  double s = 0.0, t = 0.0;
  track.Project(Vec3d(putBack.x, putBack.y, putBack.z), &s, &t);
  EXPECT_LT(std::fabs(t), track.HalfWidth(s));
  EXPECT_GT(std::fabs(t), track.HalfWidth(s) - 2.0);
  const Vec3f forward = -mine.GetOrientation().Column(2);
  EXPECT_GT(Dot(forward, ToF(track.Heading(s))), 0.95f);
  h.SetCallLogging(false);
  h.EndSession();
  h.Finish();
}

}  // namespace
