// The player's car in mode 0 builds the full car model from the demo installation's files,
// session after session, and the driving-aid keys reach the built model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "shell/trace_log.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kCtrl = 29;
constexpr int kF8 = 66;

// Level-1 trace lines written while it lives.
class ErrorCapture {
 public:
  ErrorCapture() : file_(std::tmpfile()) { GetTraceLog().SetErrorStream(file_); }
  ~ErrorCapture() {
    GetTraceLog().SetErrorStream(nullptr);
    std::fclose(file_);
  }
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  FILE* file_;
};

// What a build leaves that a second build must repeat.
struct BuiltState {
  std::vector<double> values;
  bool operator==(const BuiltState&) const = default;
};

BuiltState Record(HDVehicle& car) {
  BuiltState s;
  for (int i = 0; i < car.GetModel().GetBodyCount(); ++i) {
    const PhysicsBody& b = *car.GetModel().GetBody(i);
    s.values.insert(s.values.end(), {b.position.x, b.position.y, b.position.z, b.mass});
  }
  for (int c = 0; c < HDVehicle::kWheels; ++c) {
    const HDWheel& w = car.GetWheel(c);
    s.values.insert(s.values.end(), {w.verticalRate, w.pressure, w.dryLatGrip, w.wearRate, w.startingTemp});
  }
  s.values.push_back(car.GetTickLength());
  s.values.insert(s.values.end(), {car.GetSettledHeadOffset().x, car.GetSettledHeadOffset().y,
                                   car.GetSettledHeadOffset().z});
  s.values.push_back(car.GetWetGripReference());
  return s;
}

TEST(HarnessFullModel, TheDemoCarBuildsTheFullModelEverySession) {
  ErrorCapture errors;
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  HDVehicle& car = GetHDVehicle();
  std::vector<BuiltState> built;
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1}}));
    ASSERT_TRUE(car.IsBuilt());
    EXPECT_EQ(car.GetBuiltFor(), GetDynMan().GetSlotById(0));
    // Ten of the twelve bodies: the demo's rear wheels hang on the axle without spindles.
    EXPECT_EQ(car.GetBoundBodyCount(), 10);
    EXPECT_NE(car.GetRearAxle(), nullptr);
    const TireBrand* brand = car.GetTireBrand();
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->name, "DEMO");
    for (int c = 0; c < HDVehicle::kWheels; ++c) {
      const HDWheel& w = car.GetWheel(c);
      EXPECT_NE(w.wheelBody, nullptr) << c;
      EXPECT_EQ(w.spindleBody != nullptr, c < 2) << c;
      EXPECT_NE(w.latCurve, nullptr) << c;
      EXPECT_NE(w.brakingCurve, nullptr) << c;
      EXPECT_NE(w.tractiveCurve, nullptr) << c;
      EXPECT_GT(w.verticalRate, 0.0) << c;
    }
    // The head hangs on the demo's springs, settled at build; the car's graphics hold its
    // offset.
    const DriverHead& head = car.GetHead();
    ASSERT_NE(head.GetHead(), nullptr);
    EXPECT_EQ(head.GetHead(), car.GetHeadBody());
    EXPECT_EQ(head.GetSpringCount(), 4);
    const Vec3d settled = car.GetSettledHeadOffset();
    EXPECT_LE(std::fabs(settled.x) + std::fabs(settled.y) + std::fabs(settled.z), 3 * 0.03);
    const Vec3f& shown = GetDynMan().GetSlotById(0)->GetVehicle().GetGraphics().GetHeadOffset();
    EXPECT_EQ(shown.x, static_cast<float>(settled.x));
    EXPECT_EQ(shown.y, static_cast<float>(settled.y));
    built.push_back(Record(car));
    // The force feedback feels the built model's chassis orientation.
    FeltCarValues felt;
    GetDynMan().GetFeltCarValues(&felt);
    EXPECT_TRUE(felt.hasOrientation);
    EXPECT_EQ(felt.orientation[1][2], car.GetChassis()->orientation(1, 2));
    EXPECT_EQ(felt.orientation[2][0], car.GetChassis()->orientation(2, 0));
    h.RunFrames(3);
    EXPECT_FALSE(std::ifstream(ModelErrorPath()).good());

    // An aid changed through the keys reaches the model.
    PlayerFile& profile = GetPlayerFile();
    profile.SetDrivingAid(HDVehicle::kThrottleControl, 0);
    bool pressed = false;
    h.RunFrames(2, [&](RaceHarness& harness) {
      if (!pressed) {
        harness.PressKey(kCtrl);
        harness.PressKey(kF8);
        pressed = true;
      }
      return RaceHarness::kGoOn;
    });
    EXPECT_EQ(profile.GetDrivingAid(HDVehicle::kThrottleControl), 1);
    EXPECT_EQ(car.GetAid(HDVehicle::kThrottleControl), 1);
    profile.SetDrivingAid(HDVehicle::kThrottleControl, 0);

    h.EndSession();
    // DynMan's Post clears the model.
    EXPECT_FALSE(car.IsBuilt());
    EXPECT_EQ(car.GetModel().GetBodyCount(), 0);
  }
  ASSERT_EQ(built.size(), 2u);
  EXPECT_TRUE(built[0] == built[1]);
  EXPECT_EQ(errors.Text(), "");
}

// After every step the car's record holds the model's gear, engine speed, mass and engine
// failure: the gauges, the sounds and the simplified model taking the car over read them there.
TEST(HarnessFullModel, EachStepCopiesTheModelsDrivetrainIntoTheCarsRecord) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1}}));
  HDVehicle& car = GetHDVehicle();
  const Vehicle& record = GetDynMan().GetSlotById(0)->GetVehicle();
  car.StartEngine(true);
  car.ShiftTo(1, 0);
  h.RunFrames(20);
  ASSERT_GT(car.GetEngineSpeed(), 0.0);
  EXPECT_EQ(record.GetGear(), car.GetGear());
  EXPECT_NE(record.GetGear(), 0);
  EXPECT_FLOAT_EQ(record.GetEngineSpeed(), static_cast<float>(car.GetEngineSpeed()));
  EXPECT_FLOAT_EQ(record.GetInverseMass(), 1.0f / record.GetMass());
  EXPECT_EQ(record.GetEngineFailure(), 0.0f);
  car.BlowEngine();
  h.RunFrames(20);
  EXPECT_LE(car.GetEngineLife(), 0.0);
  EXPECT_LT(record.GetEngineFailure(), 0.0f);
  h.EndSession();
}

}  // namespace
