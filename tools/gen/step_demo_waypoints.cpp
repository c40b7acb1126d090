// The demo oval's AI waypoint file, built from the track description.
#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_waypoints.h"

namespace {

bool WriteDemoWaypoints(GenContext& ctx) {
  const track::TrackDescription track;
  return GenWriteFile(ctx.Path(demo_waypoints::kFile), demo_waypoints::Write(demo_waypoints::Build(track)));
}

}  // namespace

VORTREK_GEN_STEP("demo_waypoints", 52, WriteDemoWaypoints);
