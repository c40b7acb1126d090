// The demo oval's grid, pit and garage spots from its description: the grid on the front
// straight behind the start line in two columns, 8 m between rows; the pit and garage
// spots along the pit road. Every spot heads along the track, on its surface.
#include "ai/ai_db.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"

namespace harness {

namespace {

constexpr double kRowSpacing = 8.0;
constexpr double kColumnOffset = 3.0;  // either side of the centre line
constexpr int kGridSpots = 10;

Vec3f ToFloat(const Vec3d& v) { return Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }

// Body axes as columns: x = y x z, y the surface normal, z against the heading.
TrackSpot Spot(const Vec3d& position, const Vec3d& heading, const Vec3d& up) {
  const Vec3d z = -heading;
  const Vec3d x(up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x);
  TrackSpot spot;
  spot.position = ToFloat(position);
  spot.orientation.SetColumn(0, ToFloat(x));
  spot.orientation.SetColumn(1, ToFloat(up));
  spot.orientation.SetColumn(2, ToFloat(z));
  return spot;
}

}  // namespace

void FillSpotsFromDemoTrack() {
  const track::TrackDescription track;
  const track::Layout& layout = track.layout();
  std::vector<TrackSpot> grid;
  for (int i = 0; i < kGridSpots; ++i) {
    const double s = track.Wrap(-kRowSpacing * (i / 2 + 1));
    const double t = (i % 2 == 0) ? kColumnOffset : -kColumnOffset;
    grid.push_back(Spot(track.SurfacePoint(s, t), track.Heading(s), track.SurfaceNormal(s)));
  }
  // The pit road lies flat on the infield side, beyond the apron and the pit wall.
  const double inner = layout.halfWidth + layout.rumbleWidth + layout.apronWidth + layout.pitWallWidth;
  const double pitLane = inner + layout.pitRoadWidth * 0.25;
  const double garageLane = inner + layout.pitRoadWidth * 0.75;
  const double length = 2.0 * layout.pitHalfLength;
  std::vector<TrackSpot> pits, garages;
  const Vec3d up(0, 1, 0);
  for (int i = 0; i < AIDatabase::kPitSpots; ++i) {
    const double s = track.Wrap(-layout.pitHalfLength + length * (i + 0.5) / AIDatabase::kPitSpots);
    pits.push_back(Spot(track.GroundPoint(s, pitLane), track.Heading(s), up));
    garages.push_back(Spot(track.GroundPoint(s, garageLane), track.Heading(s), up));
  }
  AIDatabase& db = GetAIDatabase();
  db.SetSpots(grid, pits, garages);
  db.SetTrackValues(static_cast<float>(track.Length()), 0);
}

}  // namespace harness
