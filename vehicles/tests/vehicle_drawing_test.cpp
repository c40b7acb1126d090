// The drawing update, the effects pass, the effects state and the car's surface sounds on
// the demo car: networked wheels between samples, the grid scale, the body roll, the light
// car's smoke, skid and spray, the packed state's sending and decoding, and the skid, roll,
// impact and engine sounds for fixture wheels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dynamics/hat_tree.h"
#include "player/plrfile.h"
#include "presentation/terrain_ini.h"
#include "presentation/weather.h"
#include "race/event_queue.h"
#include "replay/replay.h"
#include "vehicles/car_emitters.h"
#include "vehicles/effects_state.h"
#include "vehicles/tests/track_car_fixture.h"

namespace {

double g_clock = 0.0;
// Half a quantum of each packed level, and a little for rounding exactly at the half.
constexpr float kSeventh = 0.5f / 7.0f + 1e-6f;
constexpr float kFifteenth = 0.5f / 15.0f + 1e-6f;
constexpr float kThird = 0.5f / 3.0f + 1e-6f;

class VehicleDrawingTest : public DemoTrackCarTest {
 protected:
  void SetUp() override {
    DemoTrackCarTest::SetUp();
    owner_ = car().GetOwner();
    car().SetOwner(slot_);
    slot_->SetInputControl(true);
    g_clock = 100.0;
    GetDynMan().SetClockSource([] { return g_clock; });
    GetSecondRaceEventQueue().Clear();
    ratio_ = GetPlayerFile().sound.otherVolumeRatio.Get();
    GetPlayerFile().sound.otherVolumeRatio.Set(1.0f);
  }
  void TearDown() override {
    GetPlayerFile().sound.otherVolumeRatio.Set(ratio_);
    GetDynMan().SetClockSource(nullptr);
    GetSecondRaceEventQueue().Clear();
    GetWeather().SetWetness(0.0f, 0.0f);
    GetReplay().SetState(Replay::kStateOff);
    GetReplay().SetPlaybackCommand(0);
    car().SetControlMode(kModeSimplified, 0);
    car().SetOwner(owner_);
    DemoTrackCarTest::TearDown();
  }
  const VehicleSounds::Request& Sound(int slot) { return car().GetSounds().GetRequest(slot); }

  VehicleSlot* owner_ = nullptr;
  float ratio_ = 1.0f;
};

TEST_F(VehicleDrawingTest, ANetworkedCarsWheelsKeepSpinningAndTheAngleStaysWithin16Pi) {
  car().SetControlMode(kModeNetworked, 0);
  for (int w = 0; w < 4; ++w) {
    car().GetWheelRecord(w).spin = -90.0f;
    car().GetWheelRecord(w).spinAngle = 0.0f;
  }
  float t = 10.0f;
  car().UpdateDrawing(t);
  float expected = 0.0f, largest = 0.0f;
  for (int frame = 0; frame < 200; ++frame) {
    t += 1.0f / 60.0f;
    car().UpdateDrawing(t);
    expected = std::fmod(expected - 90.0f / 60.0f, 50.265484f);
    largest = std::max(largest, std::fabs(car().GetWheel(0).spinAngle));
  }
  EXPECT_LE(largest, 50.265484f);
  EXPECT_NEAR(car().GetWheel(0).spinAngle, expected, 1e-2f);
  // The drawn pose is moved on from the car's time stamp by its velocity.
  Put(At(10, 0.0f), Vec3f(0.0f, 0.0f, 30.0f));
  car().UpdateDrawing(static_cast<float>(car().GetLastStepTime()) + 0.01f);
  EXPECT_NEAR(car().GetGraphics().GetPosition().z, car().GetPosition().z + 0.3f, 1e-3f);
}

TEST_F(VehicleDrawingTest, ACarParkedOnItsGridSpotIsDrawnAtTheGridScaleUnlessViewed) {
  Vehicle::SetGridCarScale(0.5f);
  slot_->gridSpot.position = At(10, 0.0f);
  Vec3f reference;
  Put(At(10, 0.0f));
  car().LocalToWorld(&reference, nullptr);
  Put(At(10, 0.0f) - (reference - At(10, 0.0f)));
  VehicleSlot* viewed = GetDynMan().GetViewedSlot();
  struct Case {
    bool viewed;
    float scale;
  };
  for (const Case& c : {Case{false, 0.5f}, Case{true, 1.0f}}) {
    GetDynMan().SetViewedVehicleBySlot(c.viewed ? 0 : 1);
    car().UpdateGridScale();
    EXPECT_FLOAT_EQ(car().GetDrawScale(), c.scale) << c.viewed;
  }
  // Away from the spot the car is drawn at full size.
  GetDynMan().SetViewedVehicleBySlot(1);
  Put(At(20, 0.0f));
  car().UpdateGridScale();
  EXPECT_FLOAT_EQ(car().GetDrawScale(), 1.0f);
  if (viewed != nullptr) GetDynMan().SetViewedVehicleBySlot(viewed->GetSlotId());
  Vehicle::SetGridCarScale(1.0f);
}

TEST_F(VehicleDrawingTest, BodyRollStaysWithinItsLimitAndHoldsWhileAReplayIsPaused) {
  Put(At(10, 0.0f), Vec3f(0.0f, 0.0f, 80.0f));
  float t = 0.0f;
  for (int frame = 0; frame < 120; ++frame) {
    car().UpdateDrawing(t += 1.0f / 30.0f);
    EXPECT_LE(std::fabs(car().GetBodyRoll()), 0.3f);
  }
  GetReplay().SetState(Replay::kStatePlayingBack);
  GetReplay().SetPlaybackCommand(Replay::kCommandStop);
  const float held = car().GetBodyRoll();
  for (int frame = 0; frame < 10; ++frame) car().UpdateBodyRoll();
  EXPECT_EQ(car().GetBodyRoll(), held);
}

TEST_F(VehicleDrawingTest, LightCarWheelSmokeSkidAndSpray) {
  struct Case {
    float load, traction, wetness;
    float smoke, skid;
  };
  const Case cases[] = {
      {8500.0f, 0.0f, 0.0f, 0.0f, 1.0f},        // 8500 N sliding: no smoke yet
      {1750.0f, 0.0f, 0.0f, 0.0f, 0.0f},        // skid starts above 1750
      {2625.0f, 0.0f, 0.0f, 0.0f, 0.5f},        // half-way to 3500
      {3500.0f, 0.0f, 0.0f, 0.0f, 1.0f},
      {10000.0f, 0.0f, 0.0f, 1e-05f, 1.0f},     // smoke starts
      {10000.0f, 0.0f, 0.3f, 0.0f, 0.0f},       // spray rules out both
      {10000.0f, 1.0f, 0.0f, 0.0f, 0.0f},       // rolling: no sliding load
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.load * 10 + c.wetness);
    GetWeather().SetWetness(c.wetness, c.wetness);
    for (int w = 0; w < 4; ++w) {
      car().GetWheelRecord(w).load = c.load;
      car().GetWheelRecord(w).frictionScale = c.traction;
    }
    car().SetSkidLevel(0, 0.0f);
    // A fresh smoke level each case.
    car().GetWheelRecord(0).load = 0.0f;
    car().UpdateEffects();
    car().GetWheelRecord(0).load = c.load;
    car().UpdateEffects();
    const VehicleGraphics::VisualState& v = car().GetGraphics().GetVisualState();
    EXPECT_FLOAT_EQ(v.wheelValue[0][0], c.smoke);
    EXPECT_NEAR(v.wheelValue[0][1], c.skid, 1e-5f);
    bool spray = false;
    for (const Vehicle::EffectCall& e : car().GetEffectCalls()) spray = spray || e.kind == Vehicle::kEffectBodySpray;
    EXPECT_EQ(spray, c.wetness > 0.0f);
  }
  // Smoke grows by 0.125 a pass up to its cap.
  GetWeather().SetWetness(0.0f, 0.0f);
  for (int w = 0; w < 4; ++w) {
    car().GetWheelRecord(w).load = 20000.0f;
    car().GetWheelRecord(w).frictionScale = 0.0f;
  }
  for (int pass = 0; pass < 3; ++pass) car().UpdateEffects();
  EXPECT_FLOAT_EQ(car().GetGraphics().GetVisualState().wheelValue[0][0], 1e-05f + 0.25f);
}

TEST_F(VehicleDrawingTest, TheEffectsPassHandsItsLevelsToTheCarsEmitters) {
  // The emitters keep their records by the car's slot number.
  const int id = slot_->GetSlotId();
  slot_->SetSlotId(3);
  Flat();
  Put(Vec3f(0.0f, 0.6f, 0.0f), Vec3f(0.0f, 0.0f, -20.0f));
  double t = 0.0;
  Run(car(), 0.25, &t);  // on its wheels on the track
  GetWeather().SetWetness(0.0f, 0.0f);
  for (int w = 0; w < 4; ++w) {
    car().GetWheelRecord(w).load = 20000.0f;
    car().GetWheelRecord(w).frictionScale = 0.0f;
  }
  car().SetSmokeMark(1, 0.5f);
  for (int pass = 0; pass < 3; ++pass) car().UpdateEffects();
  const CarEmitters* records = GetCarEmitters(car().OwnerId());
  ASSERT_NE(records, nullptr);
  const VehicleGraphics::VisualState& v = car().GetGraphics().GetVisualState();
  int surfaces = 0;
  for (const Vehicle::EffectCall& e : car().GetEffectCalls()) {
    if (e.kind != Vehicle::kEffectSurface) continue;
    ++surfaces;
    // Tyre smoke from the smoke level, dust and skid marks from the skid level.
    EXPECT_EQ(records->wheels[e.wheel].tireSmoke, v.wheelValue[e.wheel][0]) << e.wheel;
    EXPECT_EQ(records->wheels[e.wheel].dust, v.wheelValue[e.wheel][1]) << e.wheel;
    EXPECT_EQ(records->skids[e.wheel].skid, v.wheelValue[e.wheel][1]) << e.wheel;
    EXPECT_GT(records->skids[e.wheel].skid, 0.0f) << e.wheel;
  }
  EXPECT_GT(surfaces, 0) << "the car stands on the track";
  EXPECT_EQ(records->smoke.blackSmoke, 0.5f);
  // A car built for the next session starts with fresh records.
  car().SetSmokeMark(1, 0.0f);
  car().Reset();
  Build(car());
  EXPECT_EQ(GetCarEmitters(car().OwnerId())->smoke.blackSmoke, 0.0f);
  EXPECT_EQ(GetCarEmitters(car().OwnerId())->skids[0].skid, 0.0f);
  slot_->SetSlotId(id);
}

// The graphics offset belongs to the model the car was built with: once the car is reset at
// a session's end, its graphics posed before the next build stand where the car stands, and
// the build sets the offset again.
TEST_F(VehicleDrawingTest, ACarResetAtTheSessionsEndIsPosedWithoutTheOffsetOfItsBuiltModel) {
  const Vec3f built = car().GetGraphicsOffset();
  ASSERT_GT(Length(built), 0.1f);
  const Vec3f at = At(20, 1.0f);
  Put(at);
  car().UpdateGraphicsPose();
  ASSERT_GT(Length(car().GetGraphics().PosePoint(Vec3f()) - at), 0.1f);
  car().Reset();
  Put(at);
  car().UpdateGraphicsPose();
  EXPECT_EQ(car().GetGraphics().PosePoint(Vec3f()), at);
  Build(car());
  EXPECT_EQ(car().GetGraphicsOffset(), built);
}

TEST_F(VehicleDrawingTest, TheEffectsStatePacksAndDecodesWithinItsQuantum) {
  VehicleGraphics& g = car().GetGraphics();
  VehicleGraphics::VisualState& v = g.GetVisualState();
  const float smoke[4] = {0.0f, 0.3f, 0.71f, 1.0f}, skid[4] = {1.0f, 0.5f, 0.14f, 0.0f};
  const int group[4] = {0, 8, 16, 20};
  for (int w = 0; w < 4; ++w) {
    v.wheelValue[w][0] = smoke[w];
    v.wheelValue[w][1] = skid[w];
    v.wheelCounter[w] = group[w];
    g.SetWheelGlow(w, 0.25f * static_cast<float>(w));
  }
  v.bodyValue[0] = v.bodyValue[1] = v.bodyValue[2] = 0.0f;
  for (int n = 0; n < VehicleGraphics::kEmitters; ++n) g.ClearEmitter(n);
  uint8_t record[18];
  g.PackState(record);
  ASSERT_EQ(EffectsStateLength(record), 6);
  EffectsState s;
  ASSERT_TRUE(DecodeEffectsState(record, 6, &s));
  for (int w = 0; w < 4; ++w) {
    EXPECT_NEAR(s.smoke[w], smoke[w], kSeventh) << w;
    EXPECT_NEAR(s.skid[w], skid[w], kSeventh) << w;
    EXPECT_EQ(s.group[w], group[w] / 8 * 8) << w;
    EXPECT_NEAR(s.glow[w], 0.25f * static_cast<float>(w), kFifteenth) << w;
  }
  // Engine smoke and sparks make the long form.
  v.bodyValue[0] = 0.6f;  // emitter 2
  v.bodyValue[1] = 0.3f;  // emitter 1
  v.bodyValue[2] = 1.0f;  // emitter 0
  g.SetEmitter(16, 8, 3, Vec3f(), Vec3f(1.5f, -2.25f, 100.0f));
  g.PackState(record);
  ASSERT_EQ(EffectsStateLength(record), 18);
  ASSERT_TRUE(DecodeEffectsState(record, 18, &s));
  EXPECT_NEAR(s.engineSmoke[0], 1.0f, kThird);
  EXPECT_NEAR(s.engineSmoke[1], 0.3f, kSeventh);
  EXPECT_NEAR(s.engineSmoke[2], 0.6f, kSeventh);
  EXPECT_EQ(s.sparkKind, 8);
  EXPECT_EQ(s.sparkVariant, 3);
  EXPECT_EQ(s.sparkMask, 1u << 16);
  EXPECT_NEAR(s.sparkVelocity.x, 1.5f, 1.0f / 128.0f);
  EXPECT_NEAR(s.sparkVelocity.y, -2.25f, 1.0f / 128.0f);
  EXPECT_NEAR(s.sparkVelocity.z, 100.0f, 1.0f / 128.0f);
  // Hostile records: wrong sizes are dropped, mask bits above 16 ignored.
  for (int size : {0, 5, 7, 17, 19, -1}) EXPECT_FALSE(DecodeEffectsState(record, size, &s)) << size;
  record[11] = 0xFF;
  ASSERT_TRUE(DecodeEffectsState(record, 18, &s));
  EXPECT_EQ(s.sparkMask & ~EffectsState::kSparkMask, 0u);
  g.ClearEmitter(16);
}

TEST_F(VehicleDrawingTest, TheEffectsStateIsSentOnChangeAndEveryFourSeconds) {
  VehicleGraphics& g = car().GetGraphics();
  for (int n = 0; n < VehicleGraphics::kEmitters; ++n) g.ClearEmitter(n);
  g.GetVisualState() = VehicleGraphics::VisualState();
  struct Step {
    double dt;
    float skid;  // wheel 0's skid level before the call
    long sent;   // states sent so far
  };
  const Step steps[] = {
      {0.0, 0.0f, 1},    // the first goes out
      {0.1, 1.0f, 1},    // changed, but within 0.125 s
      {0.1, 1.0f, 2},    // changed, 0.2 s on
      {1.0, 1.0f, 2},    // unchanged
      {2.9, 1.0f, 2},    // unchanged, 3.9 s
      {0.2, 1.0f, 3},    // unchanged, but 4.1 s since the last
  };
  const long base = car().GetEffectsStateCount();
  for (const Step& s : steps) {
    g_clock += s.dt;
    g.GetVisualState().wheelValue[0][1] = s.skid;
    car().QueueEffectsState();
    EXPECT_EQ(car().GetEffectsStateCount() - base, s.sent) << g_clock;
  }
  EventQueue& queue = GetSecondRaceEventQueue();
  ASSERT_EQ(queue.GetCount(), 3);
  const EventRecord& last = queue.GetSlot(queue.GetFirstIndex() + 2);
  EXPECT_EQ(last.GetClass(), EventRecord::kClassAppearance);
  EXPECT_EQ(last.GetType(), 2);
  EXPECT_EQ(last.GetSize(), 6);
  EXPECT_EQ(last.GetSubIndex(), slot_->GetSlotId() < 0 ? EventRecord::kNoCar : slot_->GetSlotId());
}

TEST_F(VehicleDrawingTest, SkidRollImpactAndEngineSoundsForFixtureWheels) {
  TerrainMaterial road;
  road.soundCodes[0] = 24;  // rolling
  road.soundCodes[1] = 25;  // skid
  HatPoly poly;
  poly.material = &road;
  Put(At(10, 0.0f), Vec3f(0.0f, 0.0f, 20.0f));
  car().PlaySurfaceSounds(true);  // the previous velocity for the impact sound
  const float loads[4] = {4000.0f, 4000.0f, 2000.0f, 0.0f};
  const float traction[4] = {0.2f, 0.4f, 0.9f, 0.2f};
  for (int w = 0; w < 4; ++w) {
    SimpleWheel& wheel = car().GetWheelRecord(w);
    wheel.polygon = &poly;
    wheel.grounded = 1;
    wheel.load = loads[w];
    wheel.frictionScale = traction[w];
    wheel.spin = -50.0f;
  }
  car().PlaySurfaceSounds(true);
  // Skid: wheels 0 and 1 (below 0.5 with load), weighted by (0.5 - g) x load / 8192.
  const float w0 = 0.3f * 4000.0f * 0.00012207031f, w1 = 0.1f * 4000.0f * 0.00012207031f;
  const VehicleSounds::Request& skid = Sound(25);
  ASSERT_EQ(skid.requested, 1);
  EXPECT_NEAR(skid.volume, std::min(w0, 1.0f), 1e-5f);
  const SimpleWheel& a = car().GetWheel(0);
  const SimpleWheel& b = car().GetWheel(1);
  const float speed = 50.0f * a.radius;
  const float p0 = speed * 0.001953125f + 1.05f - 0.2f * 0.25f, p1 = speed * 0.001953125f + 1.05f - 0.4f * 0.25f;
  EXPECT_NEAR(skid.pitch, (p0 * w0 + p1 * w1) / (w0 + w1), 1e-4f);
  EXPECT_NEAR(skid.position.x, (a.attachment.x * w0 + b.attachment.x * w1) / (w0 + w1), 1e-4f);
  // Roll: every loaded wheel by min(speed, 32) x load / 262144, pitch from the car's speed.
  const VehicleSounds::Request& roll = Sound(24);
  ASSERT_EQ(roll.requested, 1);
  EXPECT_NEAR(roll.volume, 20.0f * 4000.0f * 3.8146973e-06f, 1e-5f);
  EXPECT_NEAR(roll.pitch, 20.0f * 0.00390625f + 0.8f, 1e-5f);
  // A sudden change of 12 m/s: u = 10 / 98, loudness u^2.
  Put(At(10, 0.0f), Vec3f(0.0f, 0.0f, 8.0f));
  car().PlaySurfaceSounds(true);
  const float u = 10.0f * 0.010204081f;
  EXPECT_NEAR(Sound(5).volume, u * u, 1e-5f);
  EXPECT_NEAR(Sound(5).pitch, 8.0f * 0.00390625f + 0.9f, 1e-5f);
  // Sound 43 follows the third smoke level; 39 while the shown engine speed is above idle.
  car().SetSmokeMark(2, 0.6f);
  car().UpdateSmokeLevels();
  car().SetShownEngineSpeed(car().GetIdleSpeed() + 10.0f);
  car().PlaySurfaceSounds(false);
  EXPECT_NEAR(Sound(43).volume, 0.6f, 1e-6f);
  EXPECT_EQ(Sound(39).requested, 1);
  car().SetSmokeMark(2, 0.0f);
  car().UpdateSmokeLevels();
  for (int w = 0; w < 4; ++w) car().GetWheelRecord(w).polygon = nullptr;
}

}  // namespace
