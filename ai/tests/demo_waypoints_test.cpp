// The demo oval's waypoint file as the database reads it: layout, links, distances,
// spots, and Restart's derivations on it; the nearest-waypoint search against a plain scan.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "dynamics/hat_tree.h"
#include "presentation/specialfx.h"
#include "tools/lib/demo_hat_ground.h"
#include "tools/lib/demo_waypoints.h"
#include "tools/lib/track_description.h"

namespace {

namespace dw = demo_waypoints;

const std::string kPath = std::string(VORTREK_DEMO_DIR) + "/" + dw::kFile;

class DemoWaypointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db().ReadWaypointFile(kPath.c_str()));
  }
  void TearDown() override { db().SetDefaults(); }
  static AIDatabase& db() { return GetAIDatabase(); }
  const track::TrackDescription track_;
  const dw::File file_ = dw::Build(track_);
};

TEST_F(DemoWaypointsTest, FileLayoutAsRead) {
  const int main = dw::kMainCount;
  EXPECT_EQ(db().GetWaypointCount(), static_cast<int>(file_.waypoints.size()));
  EXPECT_EQ(db().pitLaneCount, 1);
  EXPECT_EQ(db().startingGridCount, 10);
  EXPECT_EQ(db().pitSpotCount, 44);
  EXPECT_EQ(db().garageSpotCount, 1);
  EXPECT_EQ(db().firstPitSpotBranch, 12);
  EXPECT_EQ(db().branchEnd, 56);
  EXPECT_NEAR(db().lapLength, track_.Length(), 1e-3);
  EXPECT_NEAR(db().sector1Length, track_.Length() / 3, 1e-3);
  EXPECT_NEAR(db().sector2Length, track_.Length() * 2 / 3, 1e-3);
  EXPECT_EQ(db().GetFuelUse(), 1);
  EXPECT_FLOAT_EQ(db().grooveWidth, 4.5f);
  EXPECT_TRUE(db().leftHandedPits);
  EXPECT_EQ(db().pitLanePaths[0], 7);
  EXPECT_EQ(db().pitLanePaths[1], 8);
  // A closed main loop with strictly rising distances and the zones of the sector lines.
  const Waypoint* w = db().GetWaypoint(0);
  for (int i = 0; i < main; ++i) {
    ASSERT_EQ(w->branchId, 0) << i;
    EXPECT_EQ(db().IndexOf(w), i);
    const float s = w->pathDistance;
    EXPECT_EQ(w->zone, s < db().sector1Length ? 0 : (s < db().sector2Length ? 1 : 2)) << i;
    if (i > 0) {
      EXPECT_GT(s, w->prev->pathDistance) << i;
    }
    w = w->next;
  }
  EXPECT_EQ(w, db().GetWaypoint(0));
  const Waypoint* last = db().GetWaypoint(main - 1);
  EXPECT_NEAR(last->pathDistance + Length(db().GetWaypoint(0)->position - last->position), db().lapLength, 0.05f);
  // Branch ids.
  std::set<int> ids;
  for (int i = 0; i < db().GetWaypointCount(); ++i) ids.insert(db().GetWaypoint(i)->branchId);
  std::set<int> expected = {0, 1, 55};
  for (int b = 12; b <= 21; ++b) expected.insert(b);
  EXPECT_EQ(ids, expected);
  // The pit lane's first record is the entry, branched to from the main path.
  const Waypoint* entry = db().GetWaypoint(main);
  EXPECT_EQ(entry->branchId, 1);
  ASSERT_NE(entry->prev, nullptr);
  EXPECT_EQ(entry->prev->branchId, 0);
  EXPECT_EQ(entry->prev->branch, entry);
  // Spots: ten grid and teleport slots, pit records 0-9 and 43.
  for (int i = 0; i < 10; ++i) {
    Vec3f p, o;
    ASSERT_TRUE(db().GetGridSpot(i, &p, &o));
    EXPECT_GT(Length(p), 1.0f) << i;
    ASSERT_TRUE(db().GetTeleportSpot(i, &p, &o));
    EXPECT_GT(Length(p), 1.0f) << i;
  }
  for (int i = 0; i < 44; ++i) {
    Vec3f p, o;
    ASSERT_TRUE(db().GetPitSpot(i, &p, &o));
    EXPECT_EQ(Length(p) > 1.0f, i < 10 || i == 43) << i;
  }
  // The pace car's stall lies inside the release window with three waypoints to spare.
  const double stall = dw::StallDistance(dw::kPaceCarStall);
  EXPECT_GE(stall, db().paceCarRelease[0] * db().lapLength + 15.0 - 1e-3);
  EXPECT_LE(stall, db().paceCarRelease[1] * db().lapLength - 15.0 + 1e-3);
  // Every line fits the reader's line.
  std::ifstream in(kPath);
  std::string line;
  while (std::getline(in, line)) EXPECT_LT(line.size() + 1, 384u) << line;
}

TEST_F(DemoWaypointsTest, RestartDerivations) {
  db().RestartWith(1.0f, TrackInfo::kSpeedway);
  const int main = dw::kMainCount;
  for (int i = 0; i < db().GetWaypointCount(); ++i) {
    const Waypoint& w = *db().GetWaypoint(i);
    if (w.branchId > 1) continue;
    EXPECT_GT(w.leftRoom, 0.0f) << i;
    EXPECT_GT(w.rightRoom, 0.0f) << i;
  }
  // Pit-spot waypoints are linked to the pit lane, 6 m to its left.
  for (int i = 0; i < db().GetWaypointCount(); ++i) {
    const Waypoint& w = *db().GetWaypoint(i);
    if (w.branchId < db().firstPitSpotBranch) continue;
    ASSERT_NE(w.branch, nullptr) << i;
    EXPECT_EQ(w.branch->branchId, 1) << i;
    EXPECT_NEAR(w.dryLateral, -dw::kStallOffset, 0.01f) << i;
  }
  // Branch distances rise along the pit lane.
  const Waypoint* p = db().GetWaypoint(main);
  EXPECT_EQ(p->branchDistance, 0.0f);
  for (int k = 1; k < file_.pitLaneCount; ++k) {
    const Waypoint* n = db().GetWaypoint(main + k);
    EXPECT_GT(n->branchDistance, n->prev->branchDistance) << k;
  }
  // Turn radii: 120.5 m in the middle of the turns, straight in the middle of the straights.
  const track::Layout& l = track_.layout();
  const double half = l.straightLength / 2, turn = kPiD * l.turnRadius;
  for (double mid : {half + turn / 2, 3 * half + 1.5 * turn}) {
    const int i = static_cast<int>(std::lround(mid / dw::kSpacing));
    EXPECT_NEAR(db().GetWaypoint(i)->turnRadius, 120.5f, 120.5f * 0.02f) << i;
  }
  EXPECT_EQ(db().GetWaypoint(0)->turnRadius, Waypoint::kStraightRadius);
  EXPECT_EQ(db().GetWaypoint(static_cast<int>(std::lround((2 * half + turn) / dw::kSpacing)))->turnRadius,
            Waypoint::kStraightRadius);
  // The pit-lane start of the track description is the entry's distance.
  GetTrackInfo().ReadTrackType();
  EXPECT_EQ(GetTrackInfo().GetPitLaneStart(), db().GetWaypoint(main)->pathDistance);
}

TEST_F(DemoWaypointsTest, SeasonRaceSegmentsMatchTheTurns) {
  const std::vector<double> f = dw::SegmentFractions(track_);
  const double expected[6] = {0.119, 0.25, 0.381, 0.619, 0.75, 0.881};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(f[static_cast<size_t>(i)], expected[i], 0.001) << i;
  // The season race in the generated Oval.gdb carries them.
  std::ifstream in(std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.gdb");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* key : TrackInfo::kSegmentKeys) EXPECT_NE(text.find(std::string("  ") + key + "="), std::string::npos) << key;
  // The racing line changes over at least 100 m and keeps the 1.5 m margins.
  for (double s = 0; s < track_.Length(); s += 1.0) {
    const double hw = track_.HalfWidth(s) * std::cos(track_.Banking(s));
    EXPECT_LE(std::fabs(dw::RacingLine(track_, s)) + dw::kWetOffset, hw - 1.5) << s;
    EXPECT_LE(std::fabs(dw::RacingLine(track_, s + 1) - dw::RacingLine(track_, s)), 9.0 / 100 * kPiD / 2 + 1e-6) << s;
  }
}

// Every waypoint (main path, pit lane and stalls) and grid spot 0 stand on the ground tree
// built from the generated meshes, on a paved material.
TEST_F(DemoWaypointsTest, WaypointsLieOnThePavedSurface) {
  std::vector<HatInputTriangle> triangles;
  TerrainMaterialTable table;
  ASSERT_TRUE(track::ReadDemoHatGround(VORTREK_DEMO_DIR, &triangles, &table));
  HatTree tree;
  tree.BuildFromList(2, triangles, table);
  auto check = [&](const Vec3f& p, const std::string& what) -> std::string {
    HatQuery q;
    q.x = p.x;
    q.y = p.y + 0.1;
    q.z = p.z;
    q.limit = 4.0;
    q.bestDistance = 1e37;
    const HatPoly* poly = tree.FindPoly(q);
    if (poly == nullptr) {
      ADD_FAILURE() << what << ": no surface";
      return "";
    }
    EXPECT_NEAR(q.height, p.y, 0.05) << what;
    const std::string prefixes = poly->material != nullptr ? poly->material->prefixes : "";
    EXPECT_EQ(prefixes.find("GRASS"), std::string::npos) << what << " on " << prefixes;
    return prefixes;
  };
  for (int i = 0; i < db().GetWaypointCount(); ++i) check(db().GetWaypoint(i)->position, "waypoint " + std::to_string(i));
  Vec3f p, o;
  ASSERT_TRUE(db().GetGridSpot(0, &p, &o));
  EXPECT_NE(check(p, "grid spot 0").find("DRYASPHALT"), std::string::npos);
}

// The search's rule as a plain scan in index order: the nearest by weighted distance when
// its cell holds the point; else, of the waypoints within 30 m of the best bound so far, the
// one with the smallest outside distance until a cell holds the point.
const Waypoint* PlainScan(AIDatabase& db, const Vec3f& p) {
  const Waypoint* nearest = nullptr;
  const Waypoint* outside = nullptr;
  float best = 1e30f, bound = 1e9f;
  for (int i = 0; i < db.GetWaypointCount(); ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w->branchId != 0 && w->branchId != 1) continue;
    const Vec3f d = w->position - p;
    const float dist = d.x * d.x + d.z * d.z + 4.0f * d.y * d.y;
    if (dist < best) {
      best = dist;
      nearest = w;
    }
    if (bound > 0.0f && dist < (bound + 30.0f) * (bound + 30.0f) && w->DistanceOutsideCell(p) < bound) {
      bound = w->DistanceOutsideCell(p);
      outside = w;
    }
  }
  return nearest->DistanceOutsideCell(p) < 0.0f ? nearest : outside;
}

TEST_F(DemoWaypointsTest, NearestWaypointAgainstAPlainScan) {
  db().RestartWith(1.0f, TrackInfo::kSpeedway);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> along(0.0, track_.Length());
  std::uniform_real_distribution<double> across(-8.5, 18.0);  // racing surface to the apron's inner part
  const Waypoint* hint = nullptr;
  for (int i = 0; i < 400; ++i) {
    const double s = along(rng), t = across(rng);
    const Vec3d q = t < track_.HalfWidth(s) ? track_.SurfacePoint(s, t) : track_.GroundPoint(s, t);
    const Vec3f p(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z));
    const Waypoint* plain = PlainScan(db(), p);
    const Waypoint* found = db().FindNearestWaypoint(p);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, plain) << s << " " << t;
    EXPECT_LT(found->DistanceOutsideCell(p), 0.0f) << s << " " << t;
    const Waypoint* tracked = db().FindNearestWaypoint(p, hint);
    EXPECT_LT(tracked->DistanceOutsideCell(p), 0.0f) << s << " " << t;
    hint = tracked;
  }
  // Along the pit lane.
  for (int k = 0; k < file_.pitLaneCount; ++k) {
    const Waypoint* w = db().GetWaypoint(dw::kMainCount + k);
    const Vec3f p = w->position + w->perp * 0.7f;
    const Waypoint* found = db().FindNearestWaypoint(p);
    EXPECT_LT(found->DistanceOutsideCell(p), 0.0f) << k;
  }
  // Off the surface: the smallest outside distance.
  const Vec3f far(0.0f, 0.0f, -200.0f);
  const Waypoint* found = db().FindNearestWaypoint(far);
  EXPECT_FLOAT_EQ(found->DistanceOutsideCell(far), PlainScan(db(), far)->DistanceOutsideCell(far));
}

}  // namespace
