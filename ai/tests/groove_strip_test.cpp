// The racing groove laid by the waypoint path display: strips fitted to the surface (ends
// pulled in where the surface ends), the draw alphas, the gates, and on the demo oval the
// groove Init lays for a session.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/tests/waypoint_fixture.h"
#include "dynamics/hat_tree.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/terrain_ini.h"
#include "tests/harness/race_harness.h"
#include "vehicles/tests/simple_car_fixture.h"

namespace {

class GrooveStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Flat ground 40 m wide in x and z around the origin: x and z within +-20 m.
    GetHatTree().BuildFromList(0, simple_car::Ground(4, 10.0), simple_car::RoadTable());
    GetPlayerFile().graphics.raceGroove.Set(true);
    GetSpecialFX().ClearKind(reaction_kind::kGroove);
    GetSpecialFX().ClearKind(reaction_kind::kWetGroove);
  }
  void TearDown() override {
    GetHatTree().Clear();
    GetAIDatabase().SetDefaults();
    GetPlayerFile().graphics.raceGroove.Reset();
    GetSpecialFX().ClearKind(reaction_kind::kGroove);
    GetSpecialFX().ClearKind(reaction_kind::kWetGroove);
  }
  // A straight along z at x = x0, perp toward +x, n waypoints 2 m apart.
  static std::vector<PathPoint> Along(float x0, int n, const char* extra = "") {
    std::vector<PathPoint> out;
    for (int i = 0; i < n; ++i) {
      PathPoint p;
      p.position = Vec3f(x0, 0.0f, -10.0f + 2.0f * static_cast<float>(i));
      p.perp = Vec3f(1, 0, 0);
      p.distance = 2.0f * static_cast<float>(i);
      p.extra = extra;
      out.push_back(p);
    }
    return out;
  }
  static int Count(int kind) {
    int n = 0;
    for (const SpecialFX::StripSegment& s : GetSpecialFX().GetStripSegments()) n += s.kind == kind;
    return n;
  }
};

TEST_F(GrooveStripTest, StripsAreFittedToTheSurface) {
  AIDatabase& db = GetAIDatabase();
  struct Case {
    const char* name;
    float x0;        // where the path runs
    float width;     // "GrooveWidth"
    float centreX;   // the strip's centre after the fit
    float halfX;     // its half-extent across
    float fraction[2];
  };
  const Case cases[] = {
      {"inside the surface: as computed", 0.0f, 4.5f, 0.0f, 2.25f, {0.0f, 1.0f}},
      // The right end (x = 20.25) lies past the edge at x = 20: pulled in once.
      {"past the right edge: pulled in 0.25 m", 18.0f, 4.5f, 17.875f, 2.125f, {0.0f, 1.0f - 0.25f / 4.5f}},
      {"past the left edge twice", -18.0f, 5.0f, -17.75f, 2.25f, {0.5f / 5.0f, 1.0f}},
      {"a groove width of 0 is a point", 0.0f, 0.0f, 0.0f, 0.0f, {0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadPath(Along(c.x0, 5), false);
    db.grooveWidth = c.width;
    AIDatabase::GrooveStrip strip;
    db.GetGrooveStrip(*db.GetWaypoint(2), &strip, 0);
    EXPECT_NEAR(strip.centre.x, c.centreX, 1e-4f);
    EXPECT_NEAR(strip.halfExtent.x, c.halfX, 1e-4f);
    EXPECT_NEAR(strip.fraction[0], c.fraction[0], 1e-5f);
    EXPECT_NEAR(strip.fraction[1], c.fraction[1], 1e-5f);
    if (c.width > 0.0f) {
      EXPECT_NEAR(strip.centre.y, db.grooveHeight, 1e-5f);  // flat ground at y = 0
    } else {
      EXPECT_EQ(strip.centre.y, 0.0f);
    }
  }
  // Off the surface altogether the strip stays as computed.
  ReadPath(Along(100.0f, 5), false);
  AIDatabase::GrooveStrip strip;
  db.GetGrooveStrip(*db.GetWaypoint(2), &strip, 1);
  EXPECT_EQ(strip.centre, db.GetWaypoint(2)->position + db.GetWaypoint(2)->perp * db.GetWaypoint(2)->wetLateral);
  EXPECT_EQ(strip.halfExtent.x, db.grooveWidthWet * 0.5f);
}

TEST_F(GrooveStripTest, ThePathDisplaysGatesAndAlphas) {
  AIDatabase& db = GetAIDatabase();
  // An open path: the walk to the end of the loop finds no next link and lays nothing.
  ReadPath(Along(0.0f, 6, "wp_galpha=0.4"), false);
  db.DrawWaypointPath(0, -1);
  EXPECT_EQ(GetSpecialFX().GetStripSegments().size(), 0u);
  // A stretch of it: one groove and one wet strip per segment, alpha 0.4 x 254.
  db.DrawWaypointPath(0, 5);
  ASSERT_EQ(Count(reaction_kind::kGroove), 5);
  ASSERT_EQ(Count(reaction_kind::kWetGroove), 5);
  EXPECT_EQ(GetSpecialFX().GetStripSegments()[0].colourA >> 24, static_cast<uint32_t>(0.4f * 254.0f));
  // Drawn again, the old strips go first.
  db.DrawWaypointPath(0, 5);
  EXPECT_EQ(Count(reaction_kind::kGroove), 5);
  // "Race Groove" off: nothing.
  GetSpecialFX().ClearKind(reaction_kind::kGroove);
  GetPlayerFile().graphics.raceGroove.Set(false);
  db.DrawWaypointPath(0, 5);
  EXPECT_EQ(Count(reaction_kind::kGroove), 0);
  GetPlayerFile().graphics.raceGroove.Set(true);

  // Marked waypoints (bit 32, same kind) carry the alpha; those between follow linearly.
  std::vector<PathPoint> marked = Along(0.0f, 6);
  marked[0].extra = "wp_galpha=0.0 wp_marks=32";
  marked[4].extra = "wp_galpha=1.0 wp_marks=32";
  ReadPath(marked, false);
  db.DrawWaypointPath(0, 5);
  std::vector<uint32_t> alphas;
  for (const SpecialFX::StripSegment& s : GetSpecialFX().GetStripSegments())
    if (s.kind == reaction_kind::kGroove) alphas.push_back(s.colourA >> 24);
  ASSERT_EQ(alphas.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(alphas[static_cast<size_t>(i)], static_cast<uint32_t>(i * 0.25f * 254.0f)) << i;
}

// A session on the demo oval: Init lays one groove and one wet strip per main-path
// waypoint, each lying on the surface.
TEST(GrooveStripSession, InitLaysTheGrooveAlongTheOval) {
  harness::RaceHarness h;
  ASSERT_TRUE(h.Start());
  GetPlayerFile().graphics.raceGroove.Set(true);
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{{0}}));
  int mainPath = 0;
  for (int i = 0; i < GetAIDatabase().GetWaypointCount(); ++i) mainPath += GetAIDatabase().GetWaypoint(i)->branchId == 0;
  int groove = 0, wet = 0, checked = 0;
  for (const SpecialFX::StripSegment& s : GetSpecialFX().GetStripSegments()) {
    groove += s.kind == reaction_kind::kGroove;
    wet += s.kind == reaction_kind::kWetGroove;
    if (s.kind != reaction_kind::kGroove) continue;
    EXPECT_EQ(s.colourA >> 24, static_cast<uint32_t>(0.4f * 254.0f));
    for (const Vec3f& p : {s.a[0], s.a[1]}) {
      HatQuery q;
      q.x = p.x;
      q.y = p.y;
      q.z = p.z;
      q.limit = 1.0;
      ASSERT_NE(GetHatTree().FindPoly(q), nullptr);
      EXPECT_NEAR(p.y, q.height + GetAIDatabase().grooveHeight, 0.05);
      ++checked;
    }
  }
  EXPECT_EQ(groove, mainPath);
  EXPECT_EQ(wet, mainPath);
  EXPECT_GT(checked, 500);
  h.EndSession();
  h.Finish();
}

}  // namespace
