// The demo oval's race-control polygons.
#include "tools/lib/demo_race_lines.h"

#include <cmath>

#include "tools/lib/demo_waypoints.h"
#include "tools/lib/mesh_builder.h"
#include "tools/lib/track_description.h"

namespace {

// Blend factors (source zero, destination one): the quad leaves every pixel as it was.
constexpr uint16_t kBlendZero = 1;
constexpr uint16_t kBlendOne = 2;
// The quads reach below the ground and well above a car on the banked surface.
constexpr double kBelow = -0.5;
constexpr double kAbove = 4.0;
// Race control's responses: crossings of the timing lines and of the pit lines.
constexpr const char* kTiming = "TIMING";
constexpr const char* kPit = "PITSTOP";

}  // namespace

std::vector<DemoRaceLine> DemoRaceLines() {
  const track::TrackDescription d;
  const track::Layout& l = d.layout();
  const double apronEdge = l.halfWidth + l.rumbleWidth + l.apronWidth;
  const double pitFrom = apronEdge + l.pitWallWidth, pitTo = pitFrom + l.pitRoadWidth;
  const double outside = -(l.halfWidth + 1.0);
  return {
      {"XPITIN", d.Wrap(demo_waypoints::PitInDistance(d)), pitTo, pitFrom, kPit},
      {"XPITOUT", demo_waypoints::PitOutDistance(d), pitTo, pitFrom, kPit},
      {"XPITBAD", demo_waypoints::PitOutDistance(d) + l.pitLeadLength, pitTo, apronEdge, kPit},
      {"XFINISH", 0.0, pitTo, outside, kTiming},
      {"XSECTOR1", demo_waypoints::SectorMark(d, 1), apronEdge, outside, kTiming},
      {"XSECTOR2", demo_waypoints::SectorMark(d, 2), apronEdge, outside, kTiming},
  };
}

std::string DemoRaceLineMesh(const DemoRaceLine& line) { return std::string(line.name) + ".MTS"; }

std::string DemoRaceLineResponseKey(const DemoRaceLine& line) {
  return std::string("RESPONSE=") + line.response + ",VEHICLE";
}

std::vector<uint8_t> DemoRaceLineMeshBytes(const DemoRaceLine& line) {
  const track::TrackDescription d;
  MeshBuilder m;
  MaterialDesc invisible = SceneryMaterial(line.name, "", 0x000000);
  invisible.blendSource = kBlendZero;
  invisible.blendDestination = kBlendOne;
  m.Use(m.AddMaterial(invisible));
  // Upright across the track: the centre line's point moved horizontally along Left.
  const double s = line.distance;
  const Vec3d c = d.Centre(s), left = d.Left(s);
  const double top = c.y + d.HalfWidth(s) * std::sin(d.Banking(s)) + kAbove;
  const Vec3d inner = c + left * line.inner, outer = c + left * line.outer;
  const Vec3d p[4] = {{outer.x, kBelow, outer.z}, {inner.x, kBelow, inner.z}, {inner.x, top, inner.z}, {outer.x, top, outer.z}};
  const Vec2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Seen by a car arriving in the racing direction.
  m.FlatQuad(p, uv, d.Heading(s) * -1.0);
  return m.Build();
}
