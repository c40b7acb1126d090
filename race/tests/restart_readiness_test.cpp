// The restart test on the demo oval's waypoints, where the zone before the line begins at the
// first teleport spot: the green waits for the line-up's first car to pass three quarters of
// its lap and 20 m past that spot, and for the line-up to stand unchanged for 5 s; moving a
// car to the back of its line starts the 5 s over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/caution_fixture.h"
#include "tools/lib/demo_waypoints.h"

namespace {

const std::string kWaypoints = std::string(VORTREK_DEMO_DIR) + "/" + demo_waypoints::kFile;

class RestartReadinessTest : public CautionFixture {
 protected:
  void SetUp() override {
    SetUpRace(std::vector<int>(4, kModeSimplified));
    ASSERT_TRUE(GetAIDatabase().ReadWaypointFile(kWaypoints.c_str()));
    GetPaceCar().SetDeployed(false);
  }
  void TearDown() override {
    GetAIDatabase().SetDefaults();
    CautionFixture::TearDown();
  }

  // The lap distance of the waypoint nearest the first teleport spot.
  static float FirstTeleportSpotDistance() {
    Vec3f spot, angles;
    AIDatabase& db = GetAIDatabase();
    if (!db.GetTeleportSpot(0, &spot, &angles)) return -1.0f;
    const Waypoint* w = db.FindNearestWaypoint(spot);
    return w != nullptr ? w->pathDistance : -1.0f;
  }
  // Cars 1, 2 and 3 single file, last changed `ago` seconds before now.
  static void LineUp(float ago) {
    GetCautionLineup().Clear();
    const uint8_t entries[] = {0x41, 0x42, 0x43};
    GetCautionLineup().TakeBroadcast(entries, 3, race::Now() - ago);
  }
  static void FirstCarAt(float distance, int lineState) {
    Status(1).SetLapDistance(distance);
    Status(1).SetLineState(lineState);
  }
};

TEST_F(RestartReadinessTest, TheFirstCarPastTheTeleportZoneAndTheLineupSettled) {
  const float lap = GetAIDatabase().GetLapLength();
  const float spot = FirstTeleportSpotDistance();
  // The demo's teleport spots stand in double file before the line, past three quarters of
  // the lap: the zone test holds the green on its own between the two.
  ASSERT_GT(spot, 0.75f * lap + 20.0f);
  ASSERT_LT(spot + 30.0f, lap);
  struct Case {
    const char* name;
    float distance;
    int lineState;
    float changedAgo;
    bool ready;
  };
  const Case cases[] = {
      {"short of three quarters of the lap", 0.75f * lap - 5.0f, 2, 10.0f, false},
      {"past three quarters, short of the teleport spot", 0.5f * (0.75f * lap + spot), 2, 10.0f, false},
      {"just past the teleport spot, short of its 20 m", spot + 16.0f, 2, 10.0f, false},
      {"20 m past the teleport spot and more", spot + 24.0f, 2, 10.0f, true},
      {"just before the line", lap - 5.0f, 2, 10.0f, true},
      {"across the line, still in sector 2", 20.0f, 2, 10.0f, true},
      {"in place, the line-up changed 4.9 s ago", spot + 24.0f, 2, 4.9f, false},
      {"in place, the line-up changed 5.1 s ago", spot + 24.0f, 2, 5.1f, true},
  };
  for (const Case& c : cases) {
    LineUp(c.changedAgo);
    FirstCarAt(c.distance, c.lineState);
    EXPECT_EQ(GetSteward().IsRestartReady(), c.ready) << c.name;
  }
}

TEST_F(RestartReadinessTest, MovingACarToTheBackStartsTheSettlingOver) {
  const float spot = FirstTeleportSpotDistance();
  ASSERT_GT(spot, 0.0f);
  CautionLineup& lineup = GetCautionLineup();
  Steward& steward = GetSteward();
  LineUp(10.0f);
  FirstCarAt(spot + 24.0f, 2);
  ASSERT_TRUE(steward.IsRestartReady());
  // A car that is not in the line-up changes nothing.
  lineup.MoveToBack(0);
  EXPECT_EQ(lineup.GetCount(), 3);
  EXPECT_TRUE(steward.IsRestartReady());
  // Car 2 goes behind car 3: a change now, and the green waits 5 s from it.
  lineup.MoveToBack(2);
  EXPECT_EQ(lineup.GetOutsideLine().GetCar(1), 3);
  EXPECT_EQ(lineup.GetOutsideLine().GetCar(2), 2);
  EXPECT_DOUBLE_EQ(lineup.GetChangeTime(), static_cast<double>(race::Now()));
  EXPECT_FALSE(steward.IsRestartReady());
}

}  // namespace
