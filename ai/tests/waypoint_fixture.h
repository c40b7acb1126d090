// Waypoint paths written as small waypoint files for the AI tests: points with their perp,
// normal and path distance, read as one open or closed path and derived for a dry track.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/track_info.h"

struct PathPoint {
  Vec3f position, perp, normal = Vec3f(0, 1, 0);
  float distance = 0.0f;
  const char* extra = "";  // further keys of the record
};

// Writes the points as a waypoint file of the running test and reads it into the database.
inline void ReadPath(const std::vector<PathPoint>& points, bool closed) {
  const int n = static_cast<int>(points.size());
  std::string text = "number_waypoints=" + std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    const PathPoint& p = points[static_cast<size_t>(i)];
    const int prev = i > 0 ? i - 1 : (closed ? n - 1 : -1);
    const int next = i < n - 1 ? i + 1 : (closed ? 0 : -1);
    char line[640];
    std::snprintf(line, sizeof line,
                  "wp_pos=(%.5f,%.5f,%.5f) wp_perp=(%.6f,%.6f,%.6f) wp_normal=(%.6f,%.6f,%.6f) "
                  "wp_width=(9,9,9,9) wp_dwidth=(10,10,0,0) wp_score=(0,%.4f) wp_branchID=0 %s\n"
                  "wp_ptrs=(%d,%d,-1)\n",
                  p.position.x, p.position.y, p.position.z, p.perp.x, p.perp.y, p.perp.z, p.normal.x, p.normal.y,
                  p.normal.z, p.distance, p.extra, prev, next);
    text += line;
  }
  const std::string path = ::testing::TempDir() + "waypoints_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".AIW";
  std::ofstream(path, std::ios::binary) << text;
  AIDatabase& db = GetAIDatabase();
  db.SetDefaults();
  ASSERT_TRUE(db.ReadWaypointFile(path.c_str()));
  db.RestartWith(1.0f, TrackInfo::kSpeedway);
}
