// Fuzzes the AI waypoint file: the bytes are read as a waypoint file, then Restart derives
// the geometry and a few lookups run on the result. Counts must stay within their limits,
// every link inside the array, and every walk must end.
#include <cstdint>
#include <string>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("aiw", ".AIW", data, size);
  if (path.empty()) return 0;
  AIDatabase& db = GetAIDatabase();
  db.SetDefaults();
  if (!db.ReadWaypointFile(path.c_str())) __builtin_trap();
  os::RemoveFile(path.c_str());
  const int n = db.GetWaypointCount();
  if (n < 0 || n > AIDatabase::kMaxWaypoints) __builtin_trap();
  if (db.pitLaneCount < 0 || db.pitLaneCount > AIDatabase::kMaxPitLanes) __builtin_trap();
  for (int i = 0; i < n; ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    for (int32_t link : {w->prevIndex, w->nextIndex, w->branchIndex})
      if (link < -1 || link >= n) __builtin_trap();
  }
  db.RestartWith(0.7f, TrackInfo::kSpeedway);
  for (int frame = 0; frame < 8; ++frame) db.UpdateWith(frame % 2 == 0 ? 1.0f : 0.2f);
  const Waypoint* hint = nullptr;
  for (const Vec3f& p : {Vec3f(0, 0, 0), Vec3f(10, 1, -5), Vec3f(-300, 0, 40)}) {
    hint = db.FindNearestWaypoint(p, hint);
    db.FindWaypointOnBranch(p, 1);
    db.TrackWaypointOnBranch(p, 0, hint);
  }
  Vec3f position, orientation;
  for (int slot : {-1, 0, 6, 9, 10, 43, 300}) {
    db.GetGridSpot(slot, &position, &orientation);
    db.GetTeleportSpot(slot, &position, &orientation);
    db.GetPitSpot(slot, &position, &orientation);
  }
  db.Post();
  return 0;
}
