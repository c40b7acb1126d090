// VehicleState: receiving and adding samples, interpolation, typed samples, extrapolation
// with its ground step, snapping and the network smoothing.
#include "vehicles/vehicle_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "dynamics/hat_tree.h"
#include "engine/math/math_routines.h"
#include "race/packed_state.h"
#include "shell/game.h"
#include "vehicles/tests/simple_car_fixture.h"

namespace {

namespace L = VehicleStateLayout;

// The defaults describe a level car standing at the origin at time 0, so a test sets just the
// fields it cares about. Two default samples share gear 3, which lets their engine speeds blend.
struct Sample {
  float time = 0.0f;
  Vec3f position;
  Vec3f velocity;
  EulerAngles angles;
  int gear = 3;
  float engine = 500.0f;
  float steering = 0.0f;
  float throttle = 0.0f;
  Vec3f angular;
};

// Builds a type 0 record of full size with sub index 2. The sample's time goes into the header and
// comes back through GetArgumentFloat.
EventRecord Full(const Sample& s) {
  EventRecord r;
  r.SetHeader(EventRecord::kClassState, 0, L::kFullSize, 2, s.time, 0);
  // Steering, gear, throttle and engine speed share this one word, so what is read back is rounded
  // to the packed steps and the tests compare it with a tolerance.
  uint32_t c0 = 0;
  PackedState::PackSteering(&c0, s.steering);
  PackedState::PackGear(&c0, s.gear);
  PackedState::PackThrottle(&c0, s.throttle);
  PackedState::PackSpeed(&c0, s.engine);
  r.SetU32(L::kControl, c0);
  uint32_t m[3] = {0, 0, 0};
  PackedState::PackVelocity(s.velocity, m);
  PackedState::PackAngularVelocity(s.angular, m);
  PackedState::PackAcceleration(0.0f, 0.0f, m);
  // The motion words are packed, while position and angles are stored as plain floats 4 bytes
  // apart. That is why the tests can compare positions exactly.
  for (int i = 0; i < 3; ++i) {
    r.SetU32(L::kMotion + 4 * i, m[i]);
    r.SetF32(L::kPosition + 4 * i, s.position[i]);
    r.SetF32(L::kAngles + 4 * i, s.angles[i]);
  }
  return r;
}

Vec3f PositionOf(const EventRecord& r) {
  return Vec3f(r.GetF32(L::kPosition), r.GetF32(L::kPosition + 4), r.GetF32(L::kPosition + 8));
}

float EngineOf(const EventRecord& r) { return PackedState::UnpackSpeed(r.GetU32(L::kControl)); }

class VehicleStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetAIDatabase().SetDefaults();
    // The session type is global and Receive weighs it against the one of the record before. The
    // tests work in 7; TearDown puts back 0 and the database defaults.
    GetGame().SetSession(7);
  }
  void TearDown() override {
    GetAIDatabase().SetDefaults();
    GetGame().SetSession(0);
  }

  // Both samples added as a replay at `now` (a before, b after it).
  static VehicleState Pair(const Sample& a, const Sample& b) {
    VehicleState state;
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a VehicleState.
    EXPECT_TRUE(state.AddSample(a.time, Full(a)));
    EXPECT_TRUE(state.AddSample(a.time, Full(b)));
    return state;
  }
};

// A state without samples answers false from both read paths instead of filling the record. The
// receive time starts so low that a real first sample counts as newer.
TEST_F(VehicleStateTest, SentinelsAfterReset) {
  VehicleState state;
  EXPECT_FLOAT_EQ(state.GetLastReceiveTime(), -1e38f);
  EXPECT_EQ(state.GetLastGameMode(), 9);
  EXPECT_FALSE(state.HasEndTime());
  EXPECT_FALSE(state.HasSample());
  EventRecord out;
  EXPECT_FALSE(state.GetSampleAt(1.0f, out, 0.0f, false));
  EXPECT_FALSE(state.StepNetworkCar(1.0f, out, 0.0f, false));
}

TEST_F(VehicleStateTest, ReceiveRulesForOlderSamplesAndDamagedRecords) {
  struct Case {
    const char* what;
    float later;       // time of the second record
    int session;       // its session type
    bool accepted;
  };
  // The first record has time 10, so 7 is 3 s older and 4 is 6 s older. In one mode the small step
  // back is refused as late, while the large one is taken as a restarted clock.
  const Case cases[] = {
      {"3 s older, same mode", 7.0f, 7, false},
      {"6 s older: a new time base", 4.0f, 7, true},
      {"3 s older in another mode", 7.0f, 5, true},
      {"newer", 11.0f, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VehicleState state;
    Sample s;
    s.time = 10.0f;
    ASSERT_TRUE(state.Receive(Full(s)));
    s.time = c.later;
    s.position = Vec3f(5.0f, 0.0f, 0.0f);
    GetGame().SetSession(c.session);
    EXPECT_EQ(state.Receive(Full(s)), c.accepted);
    // The next case needs its first record received in session 7. Left at 5, the "newer" case
    // would turn into a change of mode as well.
    GetGame().SetSession(7);
    // A refused record must leave the stored sample alone, so x stays at the first record's 0.
    EXPECT_EQ(PositionOf(state.GetNext()).x, c.accepted ? 5.0f : 0.0f);
  }

  VehicleState state;
  Sample s;
  s.time = 1.0f;
  // Each damaged record starts from a fresh full one and carries a single fault: a NaN position,
  // an infinite angle, a NaN time, or a size that does not fit its type.
  EventRecord bad = Full(s);
  bad.SetF32(L::kPosition + 4, std::nanf(""));
  EXPECT_FALSE(state.Receive(bad));
  bad = Full(s);
  bad.SetF32(L::kAngles, INFINITY);
  EXPECT_FALSE(state.Receive(bad));
  bad = Full(s);
  bad.SetArgumentFloat(std::nanf(""));
  EXPECT_FALSE(state.Receive(bad));
  bad = Full(s);
  bad.SetSize(30);
  EXPECT_FALSE(state.Receive(bad));
  // None of the four refused records may leave a trace, and the same state goes on to receive a
  // good one below.
  EXPECT_FALSE(state.HasEndTime());

  // The wire form arrives expanded, and the observer sees the position.
  Vec3f seen;
  state.SetPositionObserver([&](const Vec3f& p) { seen = p; });
  s.position = Vec3f(12.5f, 1.0f, -3.0f);
  EventRecord wire = Full(s);
  wire.CompactVehicleState();
  ASSERT_TRUE(state.Receive(wire));
  EXPECT_EQ(state.GetNext().GetSize(), L::kFullSize);
  EXPECT_EQ(PositionOf(state.GetNext()), s.position);
  EXPECT_EQ(seen, s.position);
}

TEST_F(VehicleStateTest, CompactSampleKeepsWhatItLacksFromTheSampleBefore) {
  VehicleState state;
  Sample s;
  s.time = 1.0f;
  s.gear = 4;
  s.steering = 0.5f;
  ASSERT_TRUE(state.Receive(Full(s)));
  s.time = 1.1f;
  s.position = Vec3f(3.0f, 0.0f, 0.0f);
  s.velocity = Vec3f(30.0f, 0.0f, 0.0f);
  CompactState compact;
  compact.Pack(Full(s));
  EventRecord r;
  // The compact payload travels under type 7 with its own size. Receive rebuilds it as a type 0
  // record, so readers of GetNext meet a single layout.
  r.SetHeader(EventRecord::kClassState, 7, CompactState::kSize, 2, s.time, 0);
  compact.Write(r.Bytes() + EventRecord::kPayloadOffset);
  ASSERT_TRUE(state.Receive(r));
  const EventRecord& next = state.GetNext();
  EXPECT_EQ(next.GetType(), 0);
  EXPECT_EQ(PositionOf(next).x, 3.0f);
  EXPECT_EQ(PackedState::UnpackGear(next.GetU32(L::kControl)), 4);
  EXPECT_NEAR(PackedState::UnpackSteering(next.GetU32(L::kControl)), 0.5f, 1.0f / 63.0f);
}

TEST_F(VehicleStateTest, InterpolationBetweenTwoSamples) {
  EventRecord out;
  // 300 m in 2 s is a jump: the newer sample at once.
  Sample a, b;
  b.time = 2.0f;
  b.position = Vec3f(300.0f, 0.0f, 0.0f);
  // The time asked for is only a quarter of the way, yet the result is already the newer position:
  // a jump is not drawn as a 150 m/s slide.
  ASSERT_TRUE(Pair(a, b).GetSampleAt(0.5f, out, 0.0f, false));
  EXPECT_EQ(PositionOf(out), b.position);
  // 40 m in 2 s slides.
  b.position = Vec3f(40.0f, 0.0f, 0.0f);
  // 20 m/s for 2 s covers exactly the 40 m between the samples, so the curve runs evenly and is at
  // 20 m after 1 s.
  a.velocity = b.velocity = Vec3f(20.0f, 0.0f, 0.0f);
  ASSERT_TRUE(Pair(a, b).GetSampleAt(1.0f, out, 0.0f, false));
  EXPECT_NEAR(PositionOf(out).x, 20.0f, 1e-4f);
  // Samples 5 s apart keep the earlier one.
  b.time = 5.0f;
  // At 3 s the middle of the gap has passed, and the earlier sample still holds: nothing is
  // blended across so long a gap.
  ASSERT_TRUE(Pair(a, b).GetSampleAt(3.0f, out, 0.0f, false));
  EXPECT_EQ(PositionOf(out), a.position);
  // A time before the first sample gives the first sample.
  b.time = 2.0f;
  ASSERT_TRUE(Pair(a, b).GetSampleAt(-1.0f, out, 0.0f, false));
  EXPECT_EQ(PositionOf(out), a.position);
  // The result carries the sample's own time 0, not the -1 that was asked for.
  EXPECT_FLOAT_EQ(out.GetArgumentFloat(), 0.0f);
  // With a single sample there is nothing to blend, so it is returned as it is, even for a time 1
  // s before its own.
  VehicleState only;
  ASSERT_TRUE(only.AddSample(0.0f, Full(b)));
  ASSERT_TRUE(only.GetSampleAt(1.0f, out, 0.0f, false));
  EXPECT_EQ(PositionOf(out), b.position);
}

TEST_F(VehicleStateTest, EngineSpeedBlendsInOneGearAndSwitchesAtTheMiddleAcrossGears) {
  Sample a, b;
  b.time = 1.0f;
  a.engine = 1000.0f;
  b.engine = 3000.0f;
  a.throttle = 0.0f;
  b.throttle = 1.0f;
  EventRecord out;
  ASSERT_TRUE(Pair(a, b).GetSampleAt(0.5f, out, 0.0f, false));
  EXPECT_NEAR(EngineOf(out), 2000.0f, 0.1f);
  EXPECT_NEAR(PackedState::UnpackThrottle(out.GetU32(L::kControl)), 0.5f, 1.0f / 15.0f);

  b.gear = 4;
  // Reading does not change the state, so one const object can be asked for several times. Gear
  // and engine speed switch together; a blend of 1000 and 3000 would fit neither gear.
  const VehicleState shifted = Pair(a, b);
  ASSERT_TRUE(shifted.GetSampleAt(0.4f, out, 0.0f, false));
  EXPECT_NEAR(EngineOf(out), 1000.0f, 0.1f);
  EXPECT_EQ(PackedState::UnpackGear(out.GetU32(L::kControl)), 3);
  ASSERT_TRUE(shifted.GetSampleAt(0.6f, out, 0.0f, false));
  EXPECT_NEAR(EngineOf(out), 3000.0f, 0.1f);
  EXPECT_EQ(PackedState::UnpackGear(out.GetU32(L::kControl)), 4);
}

TEST_F(VehicleStateTest, CurveEndsAndShorterArc) {
  const Vec3f a(1.0f, 2.0f, 3.0f), b(11.0f, 2.0f, 8.0f);
  const Vec3f va(0.0f, 0.0f, 5.0f), vb(5.0f, 0.0f, 0.0f);
  // The last argument is the fraction of the way from the first point to the second, and each
  // point is followed by its velocity.
  EXPECT_EQ(VehicleState::CatmullRom(a, va, b, vb, 0.0f), a);
  const Vec3f end = VehicleState::CatmullRom(a, va, b, vb, 1.0f);
  EXPECT_NEAR(Length(end - b), 0.0f, 1e-5f);
  // Along a straight line with the velocities along it, the curve stays on the line.
  const Vec3f mid = VehicleState::CatmullRom(Vec3f(), Vec3f(1, 0, 0), Vec3f(10, 0, 0), Vec3f(1, 0, 0), 0.5f);
  EXPECT_NEAR(mid.x, 5.0f, 1e-5f);
  EXPECT_EQ(mid.z, 0.0f);

  // Headings of +170 and -170 degrees meet at 180, not at 0.
  Sample sa, sb;
  sb.time = 1.0f;
  sa.angles = EulerAngles(0.0f, 170.0f * 3.14159265f / 180.0f, 0.0f);
  sb.angles = EulerAngles(0.0f, -170.0f * 3.14159265f / 180.0f, 0.0f);
  EventRecord out;
  ASSERT_TRUE(Pair(sa, sb).GetSampleAt(0.5f, out, 0.0f, false));
  // A plain average of +170 and -170 would be 0. The shorter arc is 20 degrees and passes through
  // 180, which may come out as plus or minus pi, hence the absolute value.
  EXPECT_NEAR(std::fabs(out.GetF32(L::kAngles + 4)), 3.14159265f, 1e-3f);
}

TEST_F(VehicleStateTest, TypedSamplesBlendPackedPositionsAndCarryTheOrientation) {
  // Makes a type 2 record with sub index 3 and object index 7. The orientation keeps its default,
  // so a turn in the result comes from the angular velocity.
  auto object = [](float time, const Vec3f& position, const Vec3f& angular) {
    PackedState::ObjectState s;
    s.index = 7;
    s.position = position;
    s.angularVelocity = angular;
    EventRecord r;
    r.SetHeader(EventRecord::kClassState, 2, PackedState::kObjectStateSize, 3, time, 1);
    PackedState::PackObjectState(s, r.Bytes() + EventRecord::kPayloadOffset);
    return r;
  };
  VehicleState state;
  const Vec3f spin(0.0f, 1.0f, 0.0f);
  ASSERT_TRUE(state.AddSample(0.0f, object(0.0f, Vec3f(0, 0, 0), spin)));
  // B says the object has not turned at all: halfway, the orientation lies between the
  // 0.5 rad that A's rate carries it and B's none.
  ASSERT_TRUE(state.AddSample(0.0f, object(1.0f, Vec3f(10, 2, -4), spin)));
  EventRecord out;
  ASSERT_TRUE(state.GetSampleAt(0.5f, out, 0.0f, false));
  EXPECT_EQ(out.GetType(), 2);
  EXPECT_EQ(out.GetSubIndex(), 3);
  EXPECT_FLOAT_EQ(out.GetArgumentFloat(), 0.5f);
  const PackedState::ObjectState s = PackedState::UnpackObjectState(out.Payload());
  EXPECT_EQ(s.index, 7);
  // The middle of (0, 0, 0) and (10, 2, -4) is (5, 1, -2). The positions are packed, so they match
  // only to within a small step.
  EXPECT_NEAR(s.position.x, 5.0f, 1.0f / 64.0f);
  EXPECT_NEAR(s.position.y, 1.0f, 1.0f / 128.0f);
  EXPECT_NEAR(s.position.z, -2.0f, 1.0f / 64.0f);
  Vec3f rotation;
  QuaternionToRotationVector(s.orientation, rotation);
  // The length of a rotation vector is its angle. A's 1 rad/s gives 0.5 rad after 0.5 s, and half
  // way from there to B's 0 is 0.25.
  EXPECT_NEAR(Length(rotation), 0.25f, 0.01f);
}

TEST_F(VehicleStateTest, DecayWeights) {
  struct Case {
    float tau, k1, k2, k3;
  };
  // The expected values fit tau - tau² / (2T) with T = 0.25, 0.5 and 1.3, held at T / 2 once tau
  // passes T. For 0.1 this gives 0.1 - 0.02 = 0.08, 0.1 - 0.01 = 0.09 and 0.1 - 0.00385 = 0.09615.
  // Negative times mirror the positive ones.
  const Case cases[] = {
      {0.1f, 0.08f, 0.09f, 0.09615385f},
      {-1.0f, -0.125f, -0.25f, -0.6153846f},
      {0.0f, 0.0f, 0.0f, 0.0f},
      {1.3f, 0.125f, 0.25f, 0.65f},
  };
  for (const Case& c : cases) {
    float k1, k2, k3;
    VehicleState::DecayWeights(c.tau, &k1, &k2, &k3);
    EXPECT_NEAR(k1, c.k1, 1e-6f) << c.tau;
    EXPECT_NEAR(k2, c.k2, 1e-6f) << c.tau;
    EXPECT_NEAR(k3, c.k3, 1e-6f) << c.tau;
  }
}

TEST_F(VehicleStateTest, ExtrapolationMovesByVelocityAndGravity) {
  Sample s;
  s.time = 1.0f;
  s.position = Vec3f(0.0f, 100.0f, 0.0f);
  s.velocity = Vec3f(10.0f, 0.0f, -4.0f);
  s.angular = Vec3f(0.0f, 2.0f, 0.0f);
  EventRecord out;
  VehicleState::Extrapolate(Full(s), 1.1f, 1.0f, out);
  const Vec3f p = PositionOf(out);
  // Sideways motion uses the whole gap, 10 x 0.1 = 1 m. Gravity and turning use the decayed
  // weights for 0.1 s, k1 = 0.08 and k3 = 0.09615.
  EXPECT_NEAR(p.x, 1.0f, 1e-4f);
  EXPECT_NEAR(p.z, -0.4f, 1e-4f);
  // y: 100 + 0.1 x (-9.81 x 0.08 / 2)
  EXPECT_NEAR(p.y, 100.0f - 0.03924f, 1e-4f);
  // The heading turns by the rate times k3.
  EXPECT_NEAR(std::fabs(out.GetF32(L::kAngles + 4)), 2.0f * 0.09615385f, 1e-4f);
  EXPECT_FLOAT_EQ(out.GetArgumentFloat(), 1.1f);
  // The gap is held to 1.25 s.
  VehicleState::Extrapolate(Full(s), 30.0f, 0.0f, out);
  // 10 m/s x 1.25 s = 12.5 m, although the time asked for is far later. Without the limit a silent
  // car would run on without end.
  EXPECT_NEAR(PositionOf(out).x, 12.5f, 1e-4f);
}

TEST_F(VehicleStateTest, GroundStepKeepsAnExtrapolatedCarNearTheWaypointPlane) {
  AIDatabase& db = GetAIDatabase();
  ASSERT_TRUE(db.ReadWaypointFile(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.AIW")));
  db.RestartWith(1.0f, 0);
  // This points into the global database, so the cases below edit the waypoint in place. Each one
  // sets both the height value and the ground flag, so nothing carries over from the case before.
  Waypoint* w = db.GetWaypoint(10);
  ASSERT_NE(w, nullptr);
  const Vec3f n = Normalized(w->normal);
  ASSERT_GT(n.y, 0.9f);
  struct Case {
    const char* what;
    float above, heightValue;
    bool noGround;
    float expected;
  };
  const Case cases[] = {
      {"3 m above comes down", 3.0f, 2.0f, false, 1.25f},
      {"1 m above stays", 1.0f, 2.0f, false, 1.0f},
      {"height value 28.5", 3.0f, 28.5f, false, 3.0f},
      {"no ground", 3.0f, 2.0f, true, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w->heightValue = c.heightValue;
    w->noGround = c.noGround;
    Sample s;
    // The car is placed along the plane's normal, so the dot product below reads its height
    // directly. The gap is 0 s, so velocity and gravity add nothing and a change comes from the
    // ground step alone.
    s.position = w->position + n * c.above;
    EventRecord out;
    VehicleState::Extrapolate(Full(s), 0.0f, 0.0f, out);
    EXPECT_NEAR(Dot(PositionOf(out) - w->position, n), c.expected, 1e-3f);
  }
}

TEST_F(VehicleStateTest, SnappingLiftsOntoTheSurfacePlusTheFloorOffset) {
  const TerrainMaterialTable& table = simple_car::RoadTable();
  GetHatTree().BuildFromList(0, simple_car::Ground(4, 10.0), table);
  Sample s;
  s.position = Vec3f(1.0f, -0.5f, 2.0f);
  VehicleState state;
  ASSERT_TRUE(state.AddSample(1.0f, Full(s)));
  EventRecord out;
  ASSERT_TRUE(state.GetSampleAt(0.0f, out, 0.3f, true));
  // The surface is at height 0, so the car is lifted from -0.5 to 0 + 0.3. Snapping only raises:
  // the car at 1.0 below is not pulled down.
  EXPECT_NEAR(PositionOf(out).y, 0.3f, 1e-5f);
  s.position.y = 1.0f;  // above: left alone
  VehicleState high;
  ASSERT_TRUE(high.AddSample(1.0f, Full(s)));
  ASSERT_TRUE(high.GetSampleAt(0.0f, out, 0.3f, true));
  EXPECT_EQ(PositionOf(out).y, 1.0f);
  // The surface tree is global too, and the fixture's TearDown does not clear it.
  GetHatTree().Clear();
}

TEST_F(VehicleStateTest, NetworkSmoothingAtConstantSpeedNeverStepsBack) {
  VehicleState state;
  const float speed = 30.0f;
  float lastX = -1e9f;
  float sent = 0.0f;
  EventRecord out;
  for (int frame = 0; frame < 300; ++frame) {
    const float now = frame / 60.0f;
    // States arrive ten times a second, each a little late.
    while (sent <= now - 0.03f) {
      Sample s;
      s.time = sent;
      s.position = Vec3f(speed * sent, 0.0f, 0.0f);
      s.velocity = Vec3f(speed, 0.0f, 0.0f);
      ASSERT_TRUE(state.Receive(Full(s)));
      sent += 0.1f;
    }
    // The first state arrives in frame 2, at 0.033 s. Until then StepNetworkCar has nothing to
    // work from and would return false.
    if (!state.HasEndTime()) continue;
    ASSERT_TRUE(state.StepNetworkCar(now, out, 0.0f, false));
    const float x = PositionOf(out).x;
    EXPECT_GE(x, lastX) << "frame " << frame;
    lastX = x;
  }
  // It keeps up with the car within a frame's travel or so.
  EXPECT_NEAR(lastX, speed * (299 / 60.0f), 1.0f);
}

}  // namespace
