// Cars put inside each other (a restart's line-up, a network state, a teleport) on the demo
// oval: the contact passes push them apart within a few passes, along the way out that is
// shortest, without throwing them (a bounded change of speed, nothing upwards, no spin), and
// they stay apart. The light model (the computer field) and the full model both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "player/plrfile.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/car_overlap.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/oval_pose.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

using oval_pose::Facing;
using oval_pose::Horizontal;
using oval_pose::ToF;

// A car's box reaches this far from its centre along a unit world axis.
float ReachAlong(const Vehicle& car, const Vec3f& axis) {
  Vec3f low, high;
  car.GetCollisionBox(&low, &high);
  const Vec3f half = (high - low) * 0.5f;
  float reach = 0.0f;
  for (int i = 0; i < 3; ++i) reach += std::fabs(Dot(axis, car.GetOrientation().Column(i))) * half[i];
  return reach;
}

// How far the cars' boxes lie apart along a unit axis (negative: how deep they overlap).
float GapAlong(const Vehicle& a, const Vehicle& b, const Vec3f& axis) {
  Vec3f lowA, highA, lowB, highB;
  a.GetCollisionBox(&lowA, &highA);
  b.GetCollisionBox(&lowB, &highB);
  const Vec3f ca = a.GetPosition() + a.GetOrientation() * ((lowA + highA) * 0.5f);
  const Vec3f cb = b.GetPosition() + b.GetOrientation() * ((lowB + highB) * 0.5f);
  return std::fabs(Dot(ca - cb, axis)) - ReachAlong(a, axis) - ReachAlong(b, axis);
}

// What a run of frames after a placement showed.
struct Separation {
  float startGap = 0.0f;      // the gap along the expected axis as the cars were put
  int firstApartFrame = -1;   // the first frame after the placement with the boxes apart
  float endGap = 0.0f;        // the gap along the expected axis after the last frame
  float speedChange = 0.0f;   // the largest change of the cars' relative velocity
  float rise = 0.0f;          // the highest either car rose above where it was put
  float climb = 0.0f;         // the fastest either car moved upwards
  float spin = 0.0f;          // the fastest either car turned about its up axis
};

// Boxes that reach into each other by no more than a touch leaves them.
constexpr float kApart = -0.12f;

// Runs `frames` field ticks after `place` (run in the first frame) and follows the two cars;
// the gap is measured along `axis()` (world, read after each frame).
template <typename Place, typename Axis>
Separation Follow(RaceHarness& h, Vehicle& a, Vehicle& b, int frames, Place place, Axis axis, float brake) {
  Separation s;
  int frame = 0;
  Vec3f relative0, startA, startB;
  h.RunFrames(frames + 1, [&](RaceHarness&) {
    for (int slot = 0; slot < 2; ++slot) GetDynMan().GetSlotById(slot)->SetCollidable(true);
    for (Vehicle* car : {&a, &b}) {
      if (car->GetControlMode() == kModeSimplified) car->SetControls(0.0f, brake, 0.0f);
    }
    if (frame == 0) {
      place();
      relative0 = a.GetVelocity() - b.GetVelocity();
      startA = a.GetPosition();
      startB = b.GetPosition();
      s.startGap = GapAlong(a, b, axis());
    } else {
      s.speedChange = std::max(s.speedChange, Length(Horizontal(a.GetVelocity() - b.GetVelocity() - relative0)));
      s.rise = std::max({s.rise, a.GetPosition().y - startA.y, b.GetPosition().y - startB.y});
      s.climb = std::max({s.climb, a.GetVelocity().y, b.GetVelocity().y});
      s.spin = std::max({s.spin, std::fabs(a.GetAngularVelocity().y), std::fabs(b.GetAngularVelocity().y)});
      if (s.firstApartFrame < 0 && GapAlong(a, b, axis()) > kApart) s.firstApartFrame = frame;
    }
    ++frame;
    return RaceHarness::kGoOn;
  });
  s.endGap = GapAlong(a, b, axis());
  return s;
}

// Two computer-driven light cars on the back straight, scripted and solid, tested against
// each other every `rate`-th of a second ("AI to AI Collision Rate").
struct LightPair {
  Vehicle* a = nullptr;
  Vehicle* b = nullptr;
  Vec3f ahead, left, centre;
};

void StartLightPair(RaceHarness& h, int rate, LightPair* out) {
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified, kModeSimplified}};
  plan.sessionType = 7;
  plan.sessionPhase = 3;
  plan.beforeInit = [rate] { GetPlayerFile().game.aiToAICollisionRate.Set(rate); };
  ASSERT_TRUE(h.BeginSession(plan));
  DynMan& dyn = GetDynMan();
  for (int s = 0; s < 2; ++s) {
    dyn.GetSlotById(s)->SetScriptedControl(true);
    dyn.GetSlotById(s)->SetCollidable(true);
  }
  out->a = &dyn.GetSlotById(0)->GetVehicle();
  out->b = &dyn.GetSlotById(1)->GetVehicle();
  const track::TrackDescription track;
  const double s0 = track.Length() / 2;
  out->ahead = ToF(track.Heading(s0));
  out->left = ToF(track.Left(s0));
  out->centre = ToF(track.SurfacePoint(s0, 0.0)) + Vec3f(0.0f, 0.55f, 0.0f);
}

// Where car B is put against car A (A on the centre line, facing down the straight), in A's
// frame: `across` metres to A's left, `along` metres ahead, turned `turn` degrees to the left;
// both at `speed` m/s straight ahead, B `closing` m/s faster. The cars must end up apart along
// A's lateral axis (`sideways`) or its lengthwise axis.
struct Placement {
  const char* name;
  float across, along, turn, speed, closing;
  bool sideways;
};

const Placement kPlacements[] = {
    {"side by side, half a metre inside", 1.4f, 0.0f, 0.0f, 0.0f, 0.0f, true},
    {"side by side, mostly inside", 0.5f, 0.3f, 0.0f, 0.0f, 0.0f, true},
    {"in the same place", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true},
    {"nose most of a metre into the tail", 0.0f, -4.2f, 0.0f, 0.0f, 0.0f, false},
    {"nose into the flank", -0.3f, 3.0f, 90.0f, 0.0f, 0.0f, false},
    {"side by side at racing speed", 1.2f, 0.5f, 0.0f, 45.0f, 0.0f, true},
    {"nose into the tail, closing at racing speed", 0.2f, -4.0f, 0.0f, 45.0f, 4.0f, false},
};

void RunPlacements(int rate, int apartWithin) {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;  // one whole-field tick per frame
  RaceHarness h(o);
  LightPair cars;
  ASSERT_NO_FATAL_FAILURE(StartLightPair(h, rate, &cars));
  Vehicle& a = *cars.a;
  Vehicle& b = *cars.b;
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    const float turn = p.turn * kPi / 180.0f;
    const Vec3f bAhead = cars.ahead * std::cos(turn) + cars.left * std::sin(turn);
    const auto place = [&] {
      a.SetMotion(cars.centre, Facing(cars.ahead), Vec3f());
      a.SetVelocity(cars.ahead * p.speed);
      b.SetMotion(cars.centre + cars.left * p.across + cars.ahead * p.along, Facing(bAhead), Vec3f());
      b.SetVelocity(cars.ahead * (p.speed + p.closing));
    };
    const auto axis = [&] { return Horizontal(a.GetOrientation().Column(p.sideways ? 0 : 2)); };
    const float brake = p.speed > 0.0f ? 0.0f : 1.0f;
    const Separation s = Follow(h, a, b, 40, place, axis, brake);
    EXPECT_LT(s.startGap, -0.3f) << "not put inside each other";
    EXPECT_GE(s.firstApartFrame, 1) << "still inside each other after a second";
    EXPECT_LE(s.firstApartFrame, apartWithin);
    EXPECT_GT(s.endGap, kApart) << "inside each other again";
    EXPECT_LT(s.endGap, 0.6f) << "thrown apart";
    // Pushed apart, not thrown: the relative velocity changes by at most the approach it
    // stops and a little more; nothing rises or spins up.
    EXPECT_LT(s.speedChange, p.closing + 1.5f);
    EXPECT_LT(s.rise, 0.1f);
    EXPECT_LT(s.climb, 0.5f);
    EXPECT_LT(s.spin, 0.5f);
  }
  h.EndSession();
  h.Finish();
}

TEST(HarnessCarOverlap, LightCarsPutInsideEachOtherSeparateTestedEveryPass) {
  RunPlacements(40, 5);
}

// At the profile's default rate two computer cars are tested every fourth pass only; each test
// pushes them apart as far as four passes would.
TEST(HarnessCarOverlap, LightCarsPutInsideEachOtherSeparateAtTheDefaultRate) {
  RunPlacements(10, 10);
}

// The player's full-model car with a computer car put inside it, beside it and nose into its
// tail: the full model is pushed through its own placement and forces, and separates too.
TEST(HarnessCarOverlap, ALightCarPutInsideTheFullModelCarSeparates) {
  HarnessOptions o;
  o.frameStep = 1.0 / 40.0;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{kModeFullModel, kModeSimplified}})) << h.ReadSessionTrace();
  DynMan& dyn = GetDynMan();
  Vehicle& a = dyn.GetSlotById(0)->GetVehicle();
  Vehicle& b = dyn.GetSlotById(1)->GetVehicle();
  dyn.GetSlotById(1)->SetScriptedControl(true);
  h.RunFrames(10);
  ASSERT_EQ(a.GetControlMode(), kModeFullModel);
  const struct {
    const char* name;
    float across, along;
    bool sideways;
  } kCases[] = {
      {"side by side, half a metre inside", 1.4f, 0.0f, true},
      {"nose a metre into the tail", 0.0f, 4.0f, false},
      {"mostly inside", 0.5f, 0.3f, true},
      {"in the same place", 0.0f, 0.0f, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The light car is put against the full model wherever that stands.
    const auto place = [&] {
      const Mat3f o = a.GetOrientation();
      const Vec3f left = Horizontal(o.Column(0)), back = Horizontal(o.Column(2));
      b.SetMotion(a.GetPosition() + left * c.across + back * c.along, o, a.GetVelocity());
    };
    const auto axis = [&] { return Horizontal(a.GetOrientation().Column(c.sideways ? 0 : 2)); };
    const Separation s = Follow(h, a, b, 40, place, axis, 1.0f);
    EXPECT_LT(s.startGap, -0.3f) << "not put inside each other";
    EXPECT_GE(s.firstApartFrame, 1) << "still inside each other after a second";
    EXPECT_LE(s.firstApartFrame, 5);
    EXPECT_GT(s.endGap, kApart);
    EXPECT_LT(s.endGap, 0.6f);
    EXPECT_LT(s.speedChange, 1.5f);
    EXPECT_LT(s.rise, 0.1f);
    EXPECT_LT(s.climb, 0.5f);
    EXPECT_LT(s.spin, 0.5f);
    EXPECT_EQ(a.GetControlMode(), kModeFullModel);
    h.RunFrames(20);  // settled before the next placement
  }
  h.EndSession();
  h.Finish();
}

// The boxes' test by itself: the push goes along the axis the boxes reach least into each
// other by, away from the other car, across the ground and never up.
TEST(CarBodyOverlap, PushesOutAlongTheShallowestAxisAcrossTheGround) {
  const Vec3f low(-0.95f, -0.5f, -2.5f), high(0.95f, 0.7f, 2.5f);
  const Mat3f level;
  const float bank = 0.4f;  // a banked turn: both cars tilted about their lengthwise axis
  const Mat3f banked = Mat3f::FromRows(Vec3f(std::cos(bank), -std::sin(bank), 0.0f),
                                       Vec3f(std::sin(bank), std::cos(bank), 0.0f), Vec3f(0.0f, 0.0f, 1.0f));
  const Mat3f turned = Mat3f::FromRows(Vec3f(0, 0, 1), Vec3f(0, 1, 0), Vec3f(-1, 0, 0));
  const struct {
    const char* name;
    Vec3f other;
    Mat3f selfTurn, otherTurn;
    bool overlaps;
    Vec3f normal;
    float depth;
  } kCases[] = {
      {"beside, 0.5 m in", Vec3f(1.4f, 0, 0), level, level, true, Vec3f(-1, 0, 0), 0.5f},
      {"behind, 1 m in", Vec3f(0, 0, -4.0f), level, level, true, Vec3f(0, 0, 1), 1.0f},
      {"beside on a bank", banked * Vec3f(1.4f, 0, 0), banked, banked, true, banked * Vec3f(-1, 0, 0), 0.5f},
      {"nose into the flank", Vec3f(0.3f, 0, -3.0f), level, turned, true, Vec3f(0, 0, 1), 0.45f},
      {"touching only", Vec3f(1.9f, 0, 0), level, level, false, Vec3f(), 0.0f},
      {"on top", Vec3f(0.2f, 1.3f, 0), level, level, false, Vec3f(), 0.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CarBodyBox self = MakeCarBodyBox(low, high, Vec3f(), c.selfTurn);
    const CarBodyBox other = MakeCarBodyBox(low, high, c.other, c.otherTurn);
    CarBodyOverlap o, back;
    ASSERT_EQ(FindCarBodyOverlap(self, other, true, &o), c.overlaps);
    if (!c.overlaps) continue;
    EXPECT_LT(Length(o.normal - c.normal), 1e-4f);
    EXPECT_NEAR(o.depth, c.depth, 1e-4f);
    // The other car, asking, is pushed the opposite way by as much.
    ASSERT_TRUE(FindCarBodyOverlap(other, self, false, &back));
    EXPECT_LT(Length(back.normal + o.normal), 1e-4f);
    EXPECT_NEAR(back.depth, o.depth, 1e-4f);
  }
  // Boxes in the same place: the first car is pushed along the axis, the other against it,
  // whichever of the two asks.
  const CarBodyBox one = MakeCarBodyBox(low, high, Vec3f(), level);
  CarBodyOverlap first, second;
  ASSERT_TRUE(FindCarBodyOverlap(one, one, true, &first));
  ASSERT_TRUE(FindCarBodyOverlap(one, one, false, &second));
  EXPECT_LT(Length(first.normal + second.normal), 1e-6f);
  EXPECT_NEAR(first.depth, 1.9f, 1e-4f);
}

}  // namespace
