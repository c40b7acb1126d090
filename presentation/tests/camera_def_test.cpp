// CameraDef: the moves of the three kinds, the path speed rules, the World zoom, the shake
// and the holder's operations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/math/math_routines.h"
#include "presentation/camera_def.h"
#include "shell/random.h"

namespace {

// Only the first output of EulerToVectors is wanted, so the other two are null. Comparing facing
// directions instead of angles lets two angle sets that face the same way count as equal.
Vec3f Forward(const EulerAngles& a) {
  Vec3f f;
  EulerToVectors(a, &f, nullptr, nullptr);
  return f;
}

// The remainder rounds to the nearest whole turn, so the result lies within [-pi, pi]: 3.2 becomes
// about -3.083.
float Wrap(float a) { return std::remainder(a, 2 * kPi); }

// Compares component by component without wrapping, so two angles just either side of pi count as
// far apart. Wrap such angles first, or compare directions through Forward.
void ExpectNear(const Vec3f& a, const Vec3f& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A straight path along +x: control points every 10 m from x = -10; the path runs from
// x = 0 to x = 10 (n - 3).
std::unique_ptr<SplinePath> StraightPath(int n) {
  std::vector<SplinePath::ControlPoint> points;
  // The i - 1 puts the first point one step before the start, since the end points only shape the
  // curve. With n = 7 the points run from x = -10 to x = 50 and the path from 0 to 40.
  for (int i = 0; i < n; ++i) points.push_back({Vec3f(10.0f * static_cast<float>(i - 1), 5, 0), EulerAngles(), 0});
  auto path = std::make_unique<SplinePath>();
  path->Build(points.data(), n);
  return path;
}

// A camera of a kind with its TrackingRate and Position.
void MakeCamera(CameraDef& cam, int kind, float trackingRate, const Vec3f& position = Vec3f()) {
  cam.SetKind(kind);
  cam.SetTrackingRate(trackingRate);
  cam.SetPosition(position);
}

struct Target {
  Vec3f position;
  EulerAngles orientation;
  Vec3f velocity;
};

// Passes all three vectors, so a false result here can't come from a missing one. The null cases
// call Move directly.
bool MoveTo(CameraDef& cam, const Target& t, double dt) {
  return cam.Move(&t.position, &t.orientation, &t.velocity, dt);
}

TEST(CameraDefMove, MissingVectorsAndUnknownKindsDoNotMove) {
  CameraDef cam;
  const Target t{{1, 2, 3}, {}, {}};
  EXPECT_FALSE(MoveTo(cam, t, 0.1));  // kind -1
  // A valid kind is set first, so that the null pointer is the only reason left for each of the
  // next three refusals.
  cam.SetKind(CameraDef::kWorld);
  EXPECT_FALSE(cam.Move(nullptr, &t.orientation, &t.velocity, 0.1));
  EXPECT_FALSE(cam.Move(&t.position, nullptr, &t.velocity, 0.1));
  EXPECT_FALSE(cam.Move(&t.position, &t.orientation, nullptr, 0.1));
  cam.SetKind(7);
  EXPECT_FALSE(MoveTo(cam, t, 0.1));
  // After five refused moves the position is still the origin, though the target stood at (1, 2,
  // 3).
  EXPECT_EQ(cam.GetCurrentPosition(), Vec3f());
}

TEST(CameraDefMove, SwingmanSnapsAfterAResetAndNeverOvershoots) {
  CameraDef cam;
  cam.SetKind(CameraDef::kSwingman);
  // With true the orientation also becomes the one ResetToStart returns to. The call with false
  // below changes only the current setting.
  cam.SetOrientation(EulerAngles(-0.35f, 0, 0), true);
  cam.SetPosition(Vec3f(0, 1, 0));
  cam.SetTrackingRate(0.5f);
  cam.SetOrientation(EulerAngles(0.4f, 1.0f, 0), false);  // the keypad moved it
  cam.ResetToStart();
  EXPECT_EQ(cam.GetOrientation(), EulerAngles(-0.35f, 0, 0));
  EXPECT_TRUE(cam.GetResetFlag());

  Target t{{100, 0, 50}, {0.05f, 3.0f, 0.1f}, {1, 2, 3}};
  ASSERT_TRUE(MoveTo(cam, t, 0.016));
  EXPECT_FALSE(cam.GetResetFlag());
  // The first move after a reset ignores TrackingRate and lands on the goal in one 0.016 s frame:
  // pitch -0.35 + 0.05 = -0.3 and heading 0 + 3.0. The car's roll of 0.1 is not taken over.
  ExpectNear(cam.GetCurrentOrientation(), EulerAngles(-0.3f, 3.0f, 0));
  EXPECT_EQ(cam.GetVelocity(), Vec3f(1, 2, 3));
  Mat3f car;
  EulerToMatrix(t.orientation, car);
  // The offset turns with the whole car, roll included. From that point the camera backs off 5 m,
  // the default SwingmanRadius, along its own view direction and not the car's.
  ExpectNear(cam.GetCurrentPosition(), t.position + car * Vec3f(0, 1, 0) - Forward(cam.GetCurrentOrientation()) * 5.0f);

  // The car turns on through the seam at pi: each move closes part of the error, at most
  // all of it, the short way round.
  for (int frame = 0; frame < 60; ++frame) {
    // The heading starts at 3.0 and passes pi at frame 3 (3.15), where Wrap turns it into about
    // -3.133.
    t.orientation.y = Wrap(3.0f + 0.05f * static_cast<float>(frame));
    const EulerAngles before = cam.GetCurrentOrientation();
    const double dt = frame % 10 == 9 ? 2.0 : 0.02;  // now and then a long frame
    ASSERT_TRUE(MoveTo(cam, t, dt));
    for (int i = 0; i < 2; ++i) {
      // The goal is the camera's own angle plus the car's. Wrapping the difference gives the short
      // way round: from 3.13 to -3.13 is about +0.023, not -6.26.
      const float error = Wrap(cam.GetOrientation()[i] + t.orientation[i] - before[i]);
      const float change = Wrap(cam.GetCurrentOrientation()[i] - before[i]);
      EXPECT_LE(std::fabs(change), std::fabs(error) + 1e-5f) << frame;
      // A product of zero or more means the camera turned toward the goal or stood still; a
      // negative one would be a turn the wrong way.
      EXPECT_GE(change * error, 0.0f) << frame;
      EXPECT_LE(std::fabs(cam.GetCurrentOrientation()[i]), kPi + 1e-5f);
    }
    EXPECT_EQ(cam.GetCurrentOrientation().z, 0.0f);
  }
}

TEST(CameraDefMove, LocalCamerasRideWithTheCar) {
  const Target targets[] = {{{0, 0, 0}, {0, 0, 0}, {}}, {{100, 2, -40}, {0.1f, 1.5708f, 0}, {30, 0, 0}},
                            {{-7, 1, 3}, {-0.05f, -2.5f, 0.2f}, {}}};
  // TrackingRate 0: the file orientation, and the car's position (not its heading).
  CameraDef fixed;
  MakeCamera(fixed, CameraDef::kLocal, 0, Vec3f(0.35f, 1.15f, 0.9f));
  fixed.SetOrientation(EulerAngles(0.1f, 0.2f, 0), true);
  Mat3f local;
  // The offset of this camera turns with its own orientation. That orientation doesn't follow the
  // car at rate 0, so one matrix serves all the targets.
  EulerToMatrix(fixed.GetOrientation(), local);
  // TrackingRate 1 with an offset ahead of the car: the offset turns with the car.
  CameraDef nose;
  MakeCamera(nose, CameraDef::kLocal, 1, Vec3f(0, 0.75f, -2.25f));
  for (const Target& t : targets) {
    ASSERT_TRUE(MoveTo(fixed, t, 0.02));
    EXPECT_EQ(fixed.GetCurrentOrientation(), EulerAngles(0.1f, 0.2f, 0));
    ExpectNear(fixed.GetCurrentPosition(), t.position + local * fixed.GetPosition());
    EXPECT_EQ(fixed.GetVelocity(), t.velocity);

    ASSERT_TRUE(MoveTo(nose, t, 0.02));
    ExpectNear(Forward(nose.GetCurrentOrientation()), Forward(t.orientation));
    Mat3f car;
    EulerToMatrix(t.orientation, car);
    ExpectNear(nose.GetCurrentPosition(), t.position + car * Vec3f(0, 0.75f, -2.25f));
    // Ahead is -z, so the offset's share along the car's heading is 2.25 for each target. A
    // flipped sign would give -2.25 and fail.
    EXPECT_GT(Dot(nose.GetCurrentPosition() - t.position, Forward(t.orientation)), 2.0f);
  }
}

TEST(CameraDefMove, WorldCamerasStandStillOrLookAtTheCar) {
  CameraDef still;
  MakeCamera(still, CameraDef::kWorld, 0, Vec3f(0, 10, 0));
  still.SetOrientation(EulerAngles(0.1f, 0.2f, 0), true);
  CameraDef tracking;
  // Even at a rate of 0.01, one move of 0.02 s has to aim the camera fully at the car; for a World
  // camera the rate doesn't slow the turn.
  MakeCamera(tracking, CameraDef::kWorld, 0.01f, Vec3f(0, 10, 0));
  for (const Vec3f& car : {Vec3f(50, 0, 0), Vec3f(-20, 1, 30), Vec3f(3, 0, -80), Vec3f(0.5f, 9, 0)}) {
    const Target t{car, {}, {}};
    ASSERT_TRUE(MoveTo(still, t, 0.02));
    EXPECT_EQ(still.GetCurrentOrientation(), EulerAngles(0.1f, 0.2f, 0));
    EXPECT_EQ(still.GetCurrentPosition(), Vec3f(0, 10, 0));
    ASSERT_TRUE(MoveTo(tracking, t, 0.02));
    EXPECT_GT(Dot(Forward(tracking.GetCurrentOrientation()), Normalized(car - Vec3f(0, 10, 0))), 0.99999f);
  }
  // Exactly at the camera, or straight below it, there is nothing to look along.
  const EulerAngles last = tracking.GetCurrentOrientation();
  for (const Vec3f& car : {Vec3f(0, 10, 0), Vec3f(0, 0, 0)}) {
    // The move still succeeds, and the angles from the previous target are kept.
    ASSERT_TRUE(MoveTo(tracking, Target{car, {}, {}}, 0.02));
    EXPECT_EQ(tracking.GetCurrentOrientation(), last);
  }
}

TEST(CameraDefMove, TheZoomNarrowsWithDistance) {
  CameraDef cam;
  cam.SetKind(CameraDef::kWorld);
  cam.SetTrackingRate(1);
  cam.SetFlags1(CameraDef::kZoomWithDistance);
  cam.SetPosition(Vec3f(0, 1, 0));
  struct Case {
    Vec3f target;
    float zoom;
  };
  // Height doesn't narrow the view: the last target is 21 m straight below the camera and keeps
  // the full field. It follows a case with zoom 0.1, so the field also has to widen again.
  const Case cases[] = {{{5.8f, 1, 0}, 1.0f}, {{0, 1, -5.9f}, 1.0f}, {{10, 1, 0}, 0.35f},
                        {{18.8f, 1, 0}, 0.1f}, {{0, 1, 300}, 0.1f}, {{0, -20, 0}, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.x + c.target.z);
    ASSERT_TRUE(MoveTo(cam, Target{c.target, {}, {}}, 0.02));
    EXPECT_NEAR(cam.GetFOV().x, 60.0f * c.zoom, 1e-3);
    EXPECT_NEAR(cam.GetFOV().y, 45.0f * c.zoom, 1e-3);
    // The zoom is applied to the base field, which must stay as it was. Scaling the current field
    // would compound: 60 * 0.35 = 21, then 21 * 0.1 = 2.1 where 6 is expected.
    EXPECT_EQ(cam.GetBaseFOV(), Vec2f(60, 45));
  }
}

TEST(CameraDefMove, PathSpeedRulesKeepThePositionOnThePath) {
  // Steps (path metres per move) at the start of the path and over its last segment.
  struct Case {
    const char* name;
    int flags;
    Vec3f velocity;
    float early, late;  // expected step size; late < 0: less than -late
  };
  // With a MovementRate of 1 and moves of 1 s, a step in metres equals the speed. The velocity (3,
  // 4, 0) has length 5, hence steps of 5 m.
  const Case cases[] = {
      {"plain", 0, {}, 1.0f, 1.0f},
      {"slows toward the end", CameraDef::kSlowTowardPathEnd, {}, 1.0f, -0.5f},
      {"by the target's speed", CameraDef::kPathSpeedByTarget, {3, 4, 0}, 5.0f, 5.0f},
      {"a standing target holds the camera", CameraDef::kPathSpeedByTarget, {}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraDef cam;
    cam.SetKind(CameraDef::kWorld);
    cam.SetTrackingRate(0);
    cam.SetMovementRate(1);
    cam.SetFlags1(c.flags);
    cam.SetSplinePath(StraightPath(7));  // 40 m; the last segment from 30 m
    const float length = cam.GetSplinePath()->GetLength();
    ASSERT_NEAR(length, 40.0f, 1e-3);
    const Target t{{0, 0, 30}, {}, c.velocity};
    ASSERT_TRUE(MoveTo(cam, t, 1.0));
    EXPECT_NEAR(cam.GetPathPosition(), c.early, 1e-4);
    // Close to the end, by the same moves.
    while (cam.GetPathPosition() < 36.0f && c.early > 0) MoveTo(cam, t, 1.0);
    const float before = cam.GetPathPosition();
    MoveTo(cam, t, 1.0);
    const float late = std::min(cam.GetPathPosition(), length) - before;
    // A fixed step is compared only where it fits on the rest of the path: from 36 m a step of 1 m
    // fits into the 40 m, a step of 5 m doesn't.
    if (c.late >= 0 && before + c.late <= length) {
      EXPECT_NEAR(late, c.late, 1e-3);
    } else if (c.late < 0) {
      EXPECT_LT(late, -c.late);
      // Slowing down must not bring the camera to a standstill before the end.
      EXPECT_GT(late, 0.0f);
    }
    // The camera is where the path says, and stays on it however far it is driven.
    Vec3f p;
    cam.GetSplinePath()->GetPointAt(cam.GetPathPosition(), &p, nullptr);
    EXPECT_EQ(cam.GetCurrentPosition(), p);
    // Each of these moves starts from where the one before left the camera. The NaN is caught by
    // the range checks, because a comparison with NaN is false.
    for (double dt : {1e6, -1e6, 1e30, static_cast<double>(NAN)}) {
      MoveTo(cam, t, dt);
      EXPECT_GE(cam.GetPathPosition(), 0.0f);
      EXPECT_LE(cam.GetPathPosition(), length);
    }
    cam.ResetToStart();
    EXPECT_EQ(cam.GetPathPosition(), 0.0f);
  }
}

// A clock that always reads the same, so that a seeded generator repeats.
class FixedSource : public RandomSource {
 public:
  uint32_t TickCount() override { return 4242; }
  uint64_t TimeStampCounter() override { return 0x123456789ull; }
};

TEST(CameraDefShake, ShakesWithinItsBoundAndRepeatsWithItsSeed) {
  FixedSource source;
  GetRandom().SetSource(&source);
  auto shakes = [](float amount, float scale) {
    CameraDef cam;
    cam.SetKind(CameraDef::kWorld);
    cam.SetTrackingRate(0);
    cam.SetOrientation(EulerAngles(0.1f, 0.2f, 0.3f), true);
    // One move at rate 0 makes the file orientation current before the first shake.
    MoveTo(cam, Target{{}, {}, {}}, 0.02);
    std::vector<float> changes;
    for (int i = 0; i < 20; ++i) {
      const EulerAngles before = cam.GetCurrentOrientation();
      cam.Shake(amount, scale);
      // Changes are taken from one shake to the next. As each has the same size, a shake adds to
      // the current angles and doesn't start again from the file orientation.
      for (int k = 0; k < 3; ++k) changes.push_back(cam.GetCurrentOrientation()[k] - before[k]);
    }
    return changes;
  };
  struct Case {
    float amount, scale, size;
  };
  // The sizes fit 0.35 * amount * scale: 0.5 * 0.1 gives 0.0175. A product of 10 is held at 0.35,
  // as is 1e30 * 1e30, which overflows a float, and a negative factor gives no shake.
  const Case cases[] = {{0, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {0.5f, 0.1f, 0.0175f}, {10, 1, 0.35f}, {1e30f, 1e30f, 0.35f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    // Seeding before each run, with the clock fixed, restarts the same sequence; without the
    // second Seed the runs would differ.
    GetRandom().Seed();
    const std::vector<float> first = shakes(c.amount, c.scale);
    GetRandom().Seed();
    EXPECT_EQ(shakes(c.amount, c.scale), first);
    bool bothSigns[2] = {false, false};
    for (float d : first) {
      EXPECT_NEAR(std::fabs(d), c.size, 1e-6);
      // The comparison serves as the index: positive changes mark entry 1, zero and negative ones
      // entry 0. A shake of size 0 therefore marks only entry 0, which the check below expects.
      bothSigns[d > 0] = true;
    }
    EXPECT_EQ(bothSigns[0] && bothSigns[1], c.size > 0);
  }
  // The generator is shared and outlives the local source, so the pointer must be taken back
  // before the test returns.
  GetRandom().SetSource(nullptr);
}

TEST(CameraDefRef, ForwardsToItsCamera) {
  CameraDefRef ref;
  ref.SetName("Roof");
  ref.SetGroup("Onboard");
  ref.SetKind(CameraDef::kLocal);
  ref.SetFOV(Vec2f(70, 50));
  ref.SetClipPlanes(Vec2f(0.1f, 900));
  ref.SetLODMultiplier(2);
  ref.SetMipmapBias(-1);
  ref.SetSwingmanRadius(4);
  ref.SetMovementRate(3);
  ref.SetPosition(Vec3f(1, 2, 3));
  ref.SetOrientation(EulerAngles(0.1f, 0, 0), true);
  ref.RotateByVector(Vec3f(1, 2, 0), 0.5f, 0.1f);
  EXPECT_EQ(ref->GetName(), "Roof");
  EXPECT_EQ(ref.GetGroup(), "Onboard");
  EXPECT_EQ(ref.GetKind(), CameraDef::kLocal);
  EXPECT_EQ(ref.GetFOV(), Vec2f(70, 50));
  EXPECT_EQ(ref.GetClipPlanes(), Vec2f(0.1f, 900));
  EXPECT_EQ(ref.GetLODMultiplier(), 2.0f);
  EXPECT_EQ(ref.GetMipmapBias(), -1.0f);
  EXPECT_EQ(ref.GetSwingmanRadius(), 4.0f);
  EXPECT_EQ(ref.GetMovementRate(), 3.0f);
  // The rotation adds vector * 0.5 * 0.1 to the angles: x is 0.1 + 1 * 0.05 = 0.15 and y is 2 *
  // 0.05 = 0.1. The start orientation isn't touched, so the reset below gives 0.1 again.
  ExpectNear(ref.GetOrientation(), EulerAngles(0.15f, 0.1f, 0));
  ref.ResetToStart();
  EXPECT_EQ(ref.GetOrientation(), EulerAngles(0.1f, 0, 0));

  // TrackingRate is set within [0, 1].
  for (float v : {-3.0f, 0.25f, 7.0f, NAN}) {
    ref.SetTrackingRate(v);
    // NaN would fail both checks, so the setter has to turn it into a number within the range.
    EXPECT_GE(ref->GetTrackingRate(), 0.0f);
    EXPECT_LE(ref->GetTrackingRate(), 1.0f);
  }
  ref.SetTrackingRate(0.25f);
  EXPECT_EQ(ref->GetTrackingRate(), 0.25f);

  ref.SetSplinePath(StraightPath(5));
  EXPECT_EQ(ref->GetSplinePath()->GetPointCount(), 5);
  ref.SetSplinePath(nullptr);
  EXPECT_EQ(ref->GetSplinePath(), nullptr);
}

}  // namespace
