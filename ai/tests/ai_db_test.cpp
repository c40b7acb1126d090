// The waypoint-file reader and the database built from it: the reading rules, spots,
// skill, Restart's derivations, the re-blend and hostile files.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "player/plrfile.h"
#include "race/steward.h"

namespace {

class AIDatabaseTest : public ::testing::Test {
 protected:
  void TearDown() override {
    GetPlayerFile().game.settingsType.Set(0);
    db().SetDefaults();
  }
  static AIDatabase& db() { return GetAIDatabase(); }
  // Reads `text` as a waypoint file.
  bool Read(const std::string& text) {
    // Each test writes its own file: ctest runs the tests of this fixture at once.
    const std::string path = ::testing::TempDir() + "ai_db_test_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".AIW";
    std::ofstream(path, std::ios::binary) << text;
    db().SetDefaults();
    const bool read = db().ReadWaypointFile(path.c_str());
    std::remove(path.c_str());
    return read;
  }
  // One waypoint record with the given links.
  static std::string Record(int i, int prev, int next, int branch, const char* extra = "") {
    return "wp_pos=(" + std::to_string(i * 5) + ",0,0) wp_perp=(0,0,-1) wp_normal=(0,1,0) wp_width=(9,9,9,9) "
           "wp_dwidth=(10,10,0,0) wp_branchID=0 " + extra + "\nwp_ptrs=(" + std::to_string(prev) + "," +
           std::to_string(next) + "," + std::to_string(branch) + ")\n";
  }
  // A closed straight loop of n waypoints (a 5 m spacing along x).
  static std::string Loop(int n) {
    std::string s = "number_waypoints=" + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) s += Record(i, (i + n - 1) % n, (i + 1) % n, -1);
    return s;
  }
};

TEST_F(AIDatabaseTest, FeatureCountsAndSpotTables) {
  ASSERT_TRUE(Read("[Features]\nstartinggrid=4\npitspots=50\npitlanes=2\n\n[PITS]\nTeamIndex=43\nPitPos=(1,2,3)\n"
                   "TeamIndex=44\nPitPos=(4,5,6)\n\n" + Loop(3)));
  EXPECT_EQ(db().startingGridCount, 10);
  EXPECT_EQ(db().pitSpotCount, 50);
  EXPECT_EQ(db().GetPitSpotCount(), 50);
  EXPECT_EQ(db().firstGridBranch, 3);
  EXPECT_EQ(db().firstPitSpotBranch, 13);
  EXPECT_EQ(db().branchEnd, 63);
  Vec3f p, o;
  EXPECT_TRUE(db().GetPitSpot(43, &p, &o));
  EXPECT_EQ(p, Vec3f(1, 2, 3));
  EXPECT_TRUE(db().GetPitSpot(44, &p, &o));  // record 44 exists but [PITS] fills 0..43 only
  EXPECT_EQ(p, Vec3f());
  EXPECT_TRUE(db().GetGridSpot(9, &p, &o));
  EXPECT_FALSE(db().GetGridSpot(10, &p, &o));
  EXPECT_FALSE(db().GetPitSpot(-1, &p, &o));  // outside: zeros, never before the table
  EXPECT_EQ(p, Vec3f());
  // The garage spot of a team is its pit spot.
  EXPECT_TRUE(db().GetGarageSpot(43, 0, &p, &o));
  EXPECT_EQ(p, Vec3f(1, 2, 3));
}

// The offset of a point along a pit spot's heading: a spot facing +x (its z axis along -x)
// and one facing between -x and -z; height and the sideways offset do not count.
TEST_F(AIDatabaseTest, OffsetAlongPitHeadingMeasuresPastTheSpot) {
  TrackSpot east{Vec3f(10.0f, 1.0f, 20.0f), Mat3f::Identity()};
  east.orientation.SetColumn(0, Vec3f(0.0f, 0.0f, 1.0f));
  east.orientation.SetColumn(2, Vec3f(-1.0f, 0.0f, 0.0f));
  const float h = std::sqrt(0.5f);
  TrackSpot diagonal{Vec3f(0.0f, 0.0f, 0.0f), Mat3f::Identity()};
  diagonal.orientation.SetColumn(0, Vec3f(h, 0.0f, -h));
  diagonal.orientation.SetColumn(2, Vec3f(h, 0.0f, h));
  db().SetSpots({}, {east, diagonal}, {});
  struct Case {
    int spot;
    Vec3f point;
    float offset;
  };
  const Case kCases[] = {
      {0, Vec3f(15.0f, 1.0f, 20.0f), 5.0f},   // 5 m past
      {0, Vec3f(8.0f, 9.0f, 27.0f), -2.0f},   // 2 m short, beside and above
      {0, Vec3f(10.0f, 1.0f, 20.0f), 0.0f},   // on the spot
      {1, Vec3f(-3.0f, 0.0f, -3.0f), 6.0f * h},
      {1, Vec3f(3.0f, 0.0f, 3.0f), -6.0f * h},
      {1, Vec3f(1.0f, 0.0f, -1.0f), 0.0f},    // straight beside it
      {-1, Vec3f(5.0f, 0.0f, 5.0f), 0.0f},    // outside the table
  };
  for (const Case& c : kCases) EXPECT_NEAR(db().OffsetAlongPitHeading(c.spot, c.point), c.offset, 1e-4f) << c.spot;
}

TEST_F(AIDatabaseTest, TrackKeysAndTheirCorrections) {
  struct Case {
    const char* line;
    float worst, best, release0, release1;
  } cases[] = {
      {"WorstAdjust=0.5", 0.8f, 1.2f, 0.8f, 0.87f},
      {"BestAdjust=1.5", 0.8f, 1.2f, 0.8f, 0.87f},
      {"WorstAdjust=0.9", 0.9f, 1.2f, 0.8f, 0.87f},
      {"PaceCarReleaseDist=(0.9,1.2)", 0.8f, 1.2f, 0.8f, 0.87f},
      {"PaceCarReleaseDist=(0.08,0.10)", 0.8f, 1.2f, 0.08f, 0.10f},
      // Two track keys on one line: only the first in key order is stored.
      {"BestAdjust=1.1 WorstAdjust=0.95", 0.95f, 1.2f, 0.8f, 0.87f},
      // A key with a value missing is absent, so the next key counts.
      {"PaceCarReleaseDist=(0.5) BestAdjust=1.1", 0.8f, 1.1f, 0.8f, 0.87f},
      // A value that is not finite does not scan.
      {"WorstAdjust=nan", 0.8f, 1.2f, 0.8f, 0.87f},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Read(std::string(c.line) + "\n"));
    EXPECT_FLOAT_EQ(db().worstAdjust, c.worst) << c.line;
    EXPECT_FLOAT_EQ(db().bestAdjust, c.best) << c.line;
    EXPECT_FLOAT_EQ(db().paceCarRelease[0], c.release0) << c.line;
    EXPECT_FLOAT_EQ(db().paceCarRelease[1], c.release1) << c.line;
  }
}

TEST_F(AIDatabaseTest, SkillByStrengthAndSettingsType) {
  PlayerFile& profile = GetPlayerFile();
  struct Case {
    int type, strength;
    float skill;
  } cases[] = {{0, 70, 0.8f}, {0, 85, 0.9f}, {0, 100, 1.0f}, {0, 120, 1.2f},
               {4, 85, 0.9f}, {8, 120, 1.2f}, {8, 70, 0.8f}};
  for (const Case& c : cases) {
    profile.game.settingsType.Set(c.type);
    profile.game.aiDriverStrength.Set(100);
    profile.game.aiDriverStrengthChampionship.Set(100);
    profile.game.aiDriverStrengthCareer.Set(100);
    KeyValueInt& key = c.type == 8   ? profile.game.aiDriverStrengthCareer
                       : c.type == 4 ? profile.game.aiDriverStrengthChampionship
                                     : profile.game.aiDriverStrength;
    key.Set(c.strength);
    const std::string saved = profile.scene.aiDatabaseFile.Get();
    profile.scene.aiDatabaseFile.Set("");
    db().Init();
    profile.scene.aiDatabaseFile.Set(saved.c_str());
    EXPECT_FLOAT_EQ(db().skill, c.skill) << c.type << " " << c.strength;
  }
  profile.game.aiDriverStrength.Set(100);
  profile.game.aiDriverStrengthChampionship.Set(100);
  profile.game.aiDriverStrengthCareer.Set(100);
}

TEST_F(AIDatabaseTest, GridSlotsAreExtrapolated) {
  ASSERT_TRUE(Read("[GRID]\nGridIndex=0\nPos=(0,0,-10)\nOri=(0,1,0)\nGridIndex=1\nPos=(5,0,-10)\n"
                   "GridIndex=2\nPos=(0,0,-18)\nOri=(0,2,0)\nGridIndex=3\nPos=(5,0,-18)\n\n"));
  Vec3f p, o;
  ASSERT_TRUE(db().GetGridSpot(6, &p, &o));
  EXPECT_EQ(p, Vec3f(0, 0, -34));  // slot 2 + (slot 2 - slot 0) x 2
  EXPECT_EQ(o, Vec3f(0, 2, 0));
  ASSERT_TRUE(db().GetGridSpot(4, &p, &o));
  EXPECT_EQ(p, Vec3f(0, 0, -26));
  ASSERT_TRUE(db().GetGridSpot(2, &p, &o));
  EXPECT_EQ(p, Vec3f(0, 0, -18));
  // The second column from slots 1 and 3; the pole's own spot with only one defined.
  ASSERT_TRUE(Read("[GRID]\nGridIndex=0\nPos=(0,0,-10)\nGridIndex=1\nPos=(5,0,-10)\n\n"));
  ASSERT_TRUE(db().GetGridSpot(5, &p, &o));
  EXPECT_EQ(p, Vec3f(0, 0, -10));
}

TEST_F(AIDatabaseTest, SectionsNeedBlankLinesBetweenThem) {
  ASSERT_TRUE(Read("[GRID]\nGridIndex=0\nPos=(1,1,1)\n[TELEPORT]\nGridIndex=1\nPos=(2,2,2)\n\n"));
  Vec3f p, o;
  db().GetTeleportSpot(1, &p, &o);
  EXPECT_EQ(p, Vec3f());  // the second header was not seen
  db().GetGridSpot(1, &p, &o);
  EXPECT_EQ(p, Vec3f(2, 2, 2));  // its keys went to the grid
}

TEST_F(AIDatabaseTest, PathRecordsLinksAndTheEndOfReading) {
  // No count: the dummy path.
  ASSERT_TRUE(Read("lap_length=1000\n"));
  ASSERT_EQ(db().GetWaypointCount(), 2);
  EXPECT_EQ(db().GetWaypoint(0)->next, db().GetWaypoint(1));
  EXPECT_EQ(db().GetWaypoint(1)->prev, db().GetWaypoint(0));
  EXPECT_EQ(db().GetWaypoint(1)->racingPoint, Vec3f(0, 0, 1));
  EXPECT_EQ(db().GetWaypoint(0)->branch, nullptr);
  EXPECT_FLOAT_EQ(db().lapLength, 1000.0f);

  // Keys before the count are ignored; out-of-range links are stored back as -1; lines after
  // the last record are not read.
  ASSERT_TRUE(Read("wp_pos=(9,9,9)\nnumber_waypoints=2\n" + Record(0, 1, 1, 7) + Record(1, 0, 5, -3) +
                   "lap_length=777\n"));
  ASSERT_EQ(db().GetWaypointCount(), 2);
  const Waypoint* a = db().GetWaypoint(0);
  const Waypoint* b = db().GetWaypoint(1);
  EXPECT_EQ(a->position, Vec3f(0, 0, 0));
  EXPECT_EQ(a->branchIndex, -1);
  EXPECT_EQ(a->branch, nullptr);
  EXPECT_EQ(b->nextIndex, -1);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(a->delta, Vec3f(5, 0, 0));
  EXPECT_EQ(b->delta, Vec3f(5, 0, 0));  // from the previous waypoint
  EXPECT_FLOAT_EQ(db().lapLength, 3.0f);
  EXPECT_EQ(db().GetWaypoint(2), nullptr);

  // "wp_galpha" outside driving school, "wp_alpha" in it; "wp_wpse" 7 is a permanent marker at
  // the pit-road limit.
  const std::string one = "number_waypoints=1\n" + Record(0, 0, 0, -1, "wp_alpha=0.9 wp_galpha=0.4 wp_wpse=(7,3) wp_score=(1.6,12.5)");
  ASSERT_TRUE(Read(one));
  const Waypoint* w = db().GetWaypoint(0);
  EXPECT_FLOAT_EQ(w->drawAlpha, 0.4f);
  EXPECT_EQ(w->specialElement, 1);
  EXPECT_EQ(w->markerExpiry, FLT_MAX);
  ASSERT_NE(w->markedSpeed, nullptr);
  EXPECT_EQ(w->zone, 2);
  EXPECT_FLOAT_EQ(w->pathDistance, 12.5f);
  GetSteward().SetPitRoadSpeedLimit(20.0f);
  EXPECT_EQ(*w->markedSpeed, 20.0f);  // linked, not copied
  GetSteward().SetPitRoadSpeedLimit(24.5872f);
  GetPlayerFile().game.settingsType.Set(6);
  ASSERT_TRUE(Read(one));
  EXPECT_FLOAT_EQ(db().GetWaypoint(0)->drawAlpha, 0.9f);
}

TEST_F(AIDatabaseTest, HostileFilesLoadOrFallBackAndRestartEnds) {
  struct Case {
    const char* name;
    std::string text;
    int count;
  } cases[] = {
      {"negative count", "number_waypoints=-5\n", 2},
      {"huge count", "number_waypoints=2000000000\n", 2},
      {"pit lanes -3", "[Features]\npitlanes=-3\n\n" + Loop(3), 3},
      {"spots near 2^31", "[Features]\npitspots=46341\ngaragespots=46341\n\n" + Loop(3), 3},
      {"nan and inf", "number_waypoints=2\nwp_pos=(nan,0,0) wp_perp=(inf,0,0)\nwp_ptrs=(1,1,-1)\n"
                      "wp_pos=(1e39,0,0) wp_score=(1e30,5)\nwp_ptrs=(0,0,-1)\n", 2},
      {"self links", "number_waypoints=2\nwp_ptrs=(0,0,0)\nwp_ptrs=(1,1,1)\n", 2},
      {"zero-length segments", "number_waypoints=4\n" + std::string(4, ' ') + "\nwp_ptrs=(3,1,-1)\nwp_ptrs=(0,2,-1)\n"
                               "wp_ptrs=(1,3,-1)\nwp_ptrs=(2,0,-1)\n", 4},
      {"five bytes", "numbe", 2},
      {"records cut short", "number_waypoints=5\nwp_ptrs=(1,1,1)\n", 5},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Read(c.text)) << c.name;
    EXPECT_EQ(db().GetWaypointCount(), c.count) << c.name;
    EXPECT_GE(db().pitLaneCount, 0) << c.name;
    EXPECT_LE(db().pitSpotCount, AIDatabase::kMaxPitSpotCount) << c.name;
    for (int i = 0; i < db().GetWaypointCount(); ++i) {
      EXPECT_TRUE(std::isfinite(db().GetWaypoint(i)->position.x)) << c.name;
    }
    db().RestartWith(1.0f, TrackInfo::kSpeedway);
    Vec3f p, o;
    db().GetGridSpot(0, &p, &o);
    db().FindNearestWaypoint(Vec3f(1, 0, 1));
    db().FindNearestWaypoint(Vec3f(1, 0, 1), db().GetWaypoint(0));
    db().FindWaypointOnBranch(Vec3f(0, 0, 0), 0);
  }
  // A path longer than its field is refused, not cut.
  const std::string longPath(300, 'a');
  db().SetDefaults();
  EXPECT_FALSE(db().ReadWaypointFile(longPath.c_str()));
  EXPECT_STREQ(db().GetWaypointFilePath(), "");
  // Without a file there are no tables: lookups give zeros.
  EXPECT_FALSE(db().ReadWaypointFile("no/such/file.AIW"));
  Vec3f p(1, 1, 1), o(1, 1, 1);
  EXPECT_FALSE(db().GetGridSpot(0, &p, &o));
  EXPECT_EQ(p, Vec3f());
  EXPECT_EQ(db().FindNearestWaypoint(Vec3f()), nullptr);
}

TEST_F(AIDatabaseTest, ReblendRunsInThreePassesOfTwentyWaypoints) {
  const int n = 45;
  std::string text = "number_waypoints=45\n";
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / n;
    char line[256];
    std::snprintf(line, sizeof line,
                  "wp_pos=(%.4f,0,%.4f) wp_perp=(%.5f,0,%.5f) wp_width=(9,9,9,9) wp_dwidth=(10,10,0,0) "
                  "wp_path=(2.0,-3.0) wp_branchID=0\nwp_ptrs=(%d,%d,-1)\n",
                  100 * std::cos(a), 100 * std::sin(a), std::cos(a), std::sin(a), (i + n - 1) % n, (i + 1) % n);
    text += line;
  }
  ASSERT_TRUE(Read(text));
  db().RestartWith(1.0f, TrackInfo::kSpeedway);
  db().UpdateWith(0.95f);  // a change of 0.05 starts nothing
  EXPECT_EQ(db().GetUpdateCursor(), -1);
  db().UpdateWith(1.05f);
  EXPECT_EQ(db().GetUpdateCursor(), -1);
  int frames = 0;
  do {
    db().UpdateWith(0.94f);
    ++frames;
  } while (db().GetUpdateCursor() != -1 && frames < 100);
  EXPECT_EQ(frames, 3 * 3);  // 3 x ceil(45 / 20)
  std::vector<Waypoint> blended;
  for (int i = 0; i < n; ++i) blended.push_back(*db().GetWaypoint(i));
  db().RestartWith(0.94f, TrackInfo::kSpeedway);
  for (int i = 0; i < n; ++i) {
    const Waypoint& a = blended[static_cast<size_t>(i)];
    const Waypoint& b = *db().GetWaypoint(i);
    EXPECT_EQ(a.racingPoint, b.racingPoint) << i;
    EXPECT_EQ(a.direction, b.direction) << i;
    EXPECT_EQ(a.leftRoom, b.leftRoom) << i;
    EXPECT_EQ(a.turnRadius, b.turnRadius) << i;
  }
}

TEST(TrackInfoTest, SegmentsOfA2400mLap) {
  TrackInfo info;
  info.SetSegments(TrackInfo::kSpeedway, 2400.0f, TrackInfo::kDefaultFractions);
  struct Case {
    float distance;
    int segment;
    float fraction;
  } cases[] = {{100.0f, 5, 400.0f / 600.0f}, {300.0f, 0, 0.0f},   {2399.0f, 5, 299.0f / 600.0f},
               {-100.0f, 5, 200.0f / 600.0f}, {4900.0f, 5, 400.0f / 600.0f}, {2400.0f, 5, 300.0f / 600.0f},
               {700.0f, 1, 100.0f / 300.0f},  {NAN, -1, -1.0f}};
  for (const Case& c : cases) {
    int segment = 99;
    EXPECT_NEAR(info.GetSegmentFraction(c.distance, &segment), c.fraction, 1e-5f) << c.distance;
    EXPECT_EQ(segment, c.segment) << c.distance;
    EXPECT_EQ(info.GetSegmentIndex(c.distance), c.segment) << c.distance;
  }
  info.SetSegments(TrackInfo::kSpeedway, 0.0f, TrackInfo::kDefaultFractions);
  EXPECT_EQ(info.GetSegmentIndex(100.0f), -1);
  EXPECT_EQ(info.GetSegmentFraction(100.0f), -1.0f);
  info.SetSegments(TrackInfo::kRoadCourse, 2400.0f, TrackInfo::kDefaultFractions);
  EXPECT_EQ(info.GetSegmentIndex(100.0f), -1);
  EXPECT_EQ(info.GetSegmentStart(0), -1.0f);
}

TEST_F(AIDatabaseTest, TrackTypeFactorsAtRestart) {
  struct Case {
    int type;
    float factor, floor;
  } cases[] = {{0, 0.8f, 20.0f}, {1, 0.9f, 18.0f}, {2, 0.5f, 15.0f}, {3, 0.8f, 15.0f}};
  for (const Case& c : cases) {
    db().ruleCheck = 5;
    db().RestartWith(1.0f, c.type);
    EXPECT_EQ(db().trackTypeFactor, c.factor) << c.type;
    EXPECT_EQ(db().slowCarFloor, c.floor) << c.type;
    EXPECT_EQ(db().ruleCheck, 0);
  }
}

}  // namespace
