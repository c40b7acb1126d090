// The AI's steering at racing speed with the car metres off its line, on the demo stock car:
// the aim's pull fades while the car already turns faster than its tyres can hold a turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/running_order.h"
#include "ai/tests/straight_driver_fixture.h"
#include "ai/tests/waypoint_fixture.h"
#include "ai/track_info.h"
#include "race/steward.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/simple_car_fixture.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kLine = 11;
constexpr float kSpeed = 35.0f;

class DriverHeldTurnTest : public straight_fixture::StraightDriverTest {
 protected:
  // A straight of 545 m from x = -250.
  DriverHeldTurnTest() : StraightDriverTest(110, -250.0f) {}

  // The car's reference point at (x, 0, z) looking along +x at `speed`, its track position
  // refreshed, racing on a line `target` metres to the right of the path.
  void Place(float x, float z, float speed, float target) {
    Mat3f o;
    o.SetColumn(0, Vec3f(0, 0, 1));
    o.SetColumn(1, Vec3f(0, 1, 0));
    o.SetColumn(2, Vec3f(-1, 0, 0));
    Vehicle& car = slot_.GetVehicle();
    car.Teleport(Vec3f(x, 0.0f, z), o);
    car.SetMotion(car.GetPosition(), o, Vec3f());
    // Rolling, its wheels turning at the speed, in the gear that suits it.
    car.SetVelocity(Vec3f(speed, 0.0f, 0.0f));
    slot_.Driver::Restart(0);
    slot_.SetAIMode(Driver::kModeRacing);
    slot_.track.lookAhead[0] = nullptr;
    slot_.track.forceRefresh = true;
    slot_.UpdateTrackPosition();
    slot_.lines.lineState = kLine;
    slot_.lines.targetLateral = target;
  }

};

// The aim's steering towards a line on the right at 35 m/s, with the car already turning at
// multiples of the rate its tyres hold (its corner-speed guess on a 100 m circle over its
// speed) on a path that turns at its own rate: turning towards the aim faster than the path,
// the aim's part fades from whole at that rate to none at twice it; a car turning with the
// path, even at its limit, or away from the aim, or on the recovery lines, keeps it whole.
TEST_F(DriverHeldTurnTest, TheAimFadesWhileTheCarTurnsTowardsItFasterThanItsTyresHold) {
  Place(-200.0f, 0.0f, kSpeed, 5.0f);
  const float guess = slot_.GetVehicle().GetCornerSpeedGuess(100.0f, 1.0f);
  ASSERT_GT(guess, 20.0f);
  const float held = guess * guess / 100.0f / kSpeed;
  const float aim = 0.8f;  // right, as the line lies
  slot_.track.speed = kSpeed;
  const struct {
    float rate;  // the car's, x the held rate; positive turns right
    float path;  // the path's, x the held rate
    int line;
    float kept;  // share of the aim left
  } cases[] = {
      {0.0f, 0.0f, kLine, 1.0f},  {0.5f, 0.0f, kLine, 1.0f},  {1.0f, 0.0f, kLine, 1.0f},
      {1.5f, 0.0f, kLine, 0.5f},  {2.0f, 0.0f, kLine, 0.0f},  {3.0f, 0.0f, kLine, 0.0f},
      {-3.0f, 0.0f, kLine, 1.0f}, {3.0f, 0.0f, 4, 1.0f},
      // In a turn: with the path at the limit, and beyond the path by half and by twice the
      // held rate.
      {1.0f, 1.0f, kLine, 1.0f},  {1.5f, 1.0f, kLine, 1.0f},  {2.5f, 1.0f, kLine, 0.5f},
      {3.0f, 1.0f, kLine, 0.0f},  {-1.0f, -1.0f, kLine, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " path " << c.path << " line " << c.line);
    slot_.lines.lineState = c.line;
    slot_.control.yawRate = c.rate * held;
    EXPECT_NEAR(slot_.LimitAimToHeldTurn(aim, c.path * held), aim * c.kept, 1e-5f);
    // Mirrored: turning left towards a line on the left.
    slot_.control.yawRate = -c.rate * held;
    EXPECT_NEAR(slot_.LimitAimToHeldTurn(-aim, -c.path * held), -aim * c.kept, 1e-5f);
  }
  // Below the damping's speed the aim is whole.
  slot_.lines.lineState = kLine;
  slot_.control.yawRate = 3.0f * held;
  slot_.track.speed = 5.0f;
  EXPECT_EQ(slot_.LimitAimToHeldTurn(aim, 0.0f), aim);
}

// Released at 35 m/s 5 m to the left of its line on a straight, with its throttle holding
// its speed, the light demo car steers across towards the line without spinning. With the
// aim's pull whole, the aim 10 m ahead asked for most of the lock, the car turned at three to
// four times the rate its tyres hold, the rear let go, and within two seconds the car had
// swung across the line and spun round, turning at 2.5 rad/s. (The car still weaves about
// the line by some metres: the aim alone steers it back only once it has crossed.)
TEST_F(DriverHeldTurnTest, ACarReleasedMetresOffItsLineAtSpeedCrossesTowardsItWithoutSpinning) {
  Place(-240.0f, 5.0f, kSpeed, 0.0f);
  Vehicle& car = slot_.GetVehicle();
  const float guess = car.GetCornerSpeedGuess(100.0f, 1.0f);
  const float held = guess * guess / 100.0f / kSpeed;
  double t = 10.0;
  float mostRate = 0.0f, mostHeading = 0.0f, nearest = 5.0f;
  for (int i = 0; i < 4 * 40; ++i) {
    slot_.UpdateTrackPosition();
    slot_.track.lastUpdateTime = static_cast<float>(t);
    slot_.lines.lineState = kLine;
    slot_.lines.targetLateral = 0.0f;
    slot_.UpdateSteering();
    const float throttle = std::clamp(0.3f + 0.2f * (kSpeed - slot_.track.speed), 0.0f, 1.0f);
    car.SetControls(throttle, 0.0f, slot_.control.steer);
    t += 0.025;
    car.Step(t);
    const Vec3f f = -car.GetOrientation().Column(2);
    mostRate = std::max(mostRate, std::fabs(car.GetAngularVelocity().y));
    mostHeading = std::max(mostHeading, std::fabs(std::atan2(f.z, f.x)));
    nearest = std::min(nearest, std::fabs(car.GetPosition().z));
  }
  EXPECT_LT(nearest, 0.5f) << "never reached the line";
  EXPECT_LT(mostHeading, 0.6f) << "the car turned side on";
  EXPECT_LT(mostRate, 2.5f * held);
  EXPECT_GT(Length(car.GetVelocity()), 0.9f * kSpeed);
}

}  // namespace
