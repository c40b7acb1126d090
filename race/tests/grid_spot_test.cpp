// Whether a car stands on its grid spot, in the strict form the formation start waits for and
// the lenient one: its speed, its distance from the spot, its offset along the spot's heading
// and its own heading, each just inside and just outside its limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_db.h"
#include "race/tests/caution_fixture.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kCar = 2;
constexpr int kPlace = 3;
constexpr float kDegrees = 3.14159265f / 180.0f;

// Heading `yaw` from -z towards -x; cars and spots look down their -z axis.
Mat3f Yawed(float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  Mat3f m = Mat3f::Identity();
  m.SetColumn(0, Vec3f(c, 0.0f, -s));
  m.SetColumn(2, Vec3f(s, 0.0f, c));
  return m;
}

class GridSpotTest : public CautionFixture {
 protected:
  void SetUp() override {
    SetUpRace(std::vector<int>(4, kModeSimplified));
    GetAIDatabase().startingGridCount = std::max(GetAIDatabase().startingGridCount, kPlace);
    GetAIDatabase().ResetSpots();
    std::vector<TrackSpot> grid(kPlace);
    grid[kPlace - 1] = TrackSpot{Vec3f(10.0f, 1.0f, 20.0f), Yawed(30.0f * kDegrees)};
    GetAIDatabase().SetSpots(grid, {}, {});
    Status(kCar).SetStartPlace(kPlace);
  }
  void TearDown() override {
    GetAIDatabase().SetDefaults();
    CautionFixture::TearDown();
  }
};

TEST_F(GridSpotTest, EachLimitJustInsideAndJustOutside) {
  struct Case {
    const char* name;
    float along;        // past the spot along its heading (m)
    float across;       // to its right (m)
    float speed;        // m/s along the heading
    float headingCos;   // of the car's heading against the spot's
    bool strict, lenient;
  };
  const Case cases[] = {
      {"standing on its spot", 0.0f, 0.0f, 0.0f, 1.0f, true, true},
      {"rolling at 0.99 m/s", 0.0f, 0.0f, 0.99f, 1.0f, true, true},
      {"rolling at 1.01 m/s", 0.0f, 0.0f, 1.01f, 1.0f, false, false},
      {"1.74 m aside", 0.0f, 1.74f, 0.0f, 1.0f, true, true},
      {"1.76 m aside", 0.0f, 1.76f, 0.0f, 1.0f, false, true},
      {"2.24 m aside", 0.0f, -2.24f, 0.0f, 1.0f, false, true},
      {"2.26 m aside", 0.0f, -2.26f, 0.0f, 1.0f, false, false},
      {"1.24 m past it", 1.24f, 0.0f, 0.0f, 1.0f, true, true},
      {"1.26 m past it", 1.26f, 0.0f, 0.0f, 1.0f, false, true},
      {"1.26 m short of it", -1.26f, 0.0f, 0.0f, 1.0f, false, true},
      {"1.49 m past it", 1.49f, 0.0f, 0.0f, 1.0f, false, true},
      {"1.51 m short of it", -1.51f, 0.0f, 0.0f, 1.0f, false, false},
      {"1.2 m past and 1.3 m aside: each within, too far together", 1.2f, 1.3f, 0.0f, 1.0f, false, true},
      {"turned to cosine 0.86", 0.0f, 0.0f, 0.0f, 0.86f, true, true},
      {"turned to cosine 0.84", 0.0f, 0.0f, 0.0f, 0.84f, false, true},
      {"turned to cosine 0.76", 0.0f, 0.0f, 0.0f, 0.76f, false, true},
      {"turned to cosine 0.74", 0.0f, 0.0f, 0.0f, 0.74f, false, false},
  };
  // The spot as the database hands it back (its records keep angles).
  const TrackSpot spot = GetAIDatabase().GetGridSpot(kPlace);
  const Vec3f ahead = spot.orientation.Column(2) * -1.0f;
  const Vec3f right = spot.orientation.Column(0);
  Vehicle& car = GetDynMan().GetSlotById(kCar)->GetVehicle();
  const VehicleStatus& status = Status(kCar);
  for (const Case& c : cases) {
    const Mat3f heading = spot.orientation * Yawed(std::acos(c.headingCos));
    car.Teleport(spot.position + ahead * c.along + right * c.across, heading);
    car.SetMotion(car.GetPosition(), car.GetOrientation(), ahead * c.speed);
    EXPECT_EQ(status.IsOnGridSpot(false), c.strict) << c.name;
    EXPECT_EQ(status.IsOnGridSpot(true), c.lenient) << c.name;
  }
  // Another place's spot is not this car's.
  car.Teleport(spot.position, spot.orientation);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
  ASSERT_TRUE(status.IsOnGridSpot(false));
  Status(kCar).SetStartPlace(1);
  EXPECT_FALSE(status.IsOnGridSpot(true));
}

}  // namespace
