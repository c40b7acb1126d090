// The demo oval's AI waypoint file ("Tracks/Oval/Oval.AIW"), built from the track's
// parametric description so that the waypoints and the meshes agree by construction:
// the main path of 300 waypoints 5 m apart along the centre line with its racing line, the
// pit lane, the pit stalls, the grid and the teleport spots (docs/waypoint-file.md).
//
// Lateral frame of the file: perp is horizontal and points right of travel (the outside of
// the oval's left turns); every lateral, width and offset is a horizontal distance.
#pragma once

#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "tools/lib/track_description.h"

namespace demo_waypoints {

inline constexpr char kFile[] = "Tracks/Oval/Oval.AIW";
inline constexpr double kSpacing = 5.0;
inline constexpr int kMainCount = 300;
// The racing line: outside on the straights, inside through the middle third of a turn,
// changing over kLineRamp metres; the wet line lies kWetOffset further out.
inline constexpr double kLineLateral = 4.5;
inline constexpr double kLineRamp = 160.0;
inline constexpr double kWetOffset = 1.0;
inline constexpr double kDrawAlpha = 0.4;
// The pit lane: it leaves the main path kPitRamp metres before the pit wall begins and
// rejoins kPitRamp metres after it ends; on the pit road it runs kPitDrivingLine from the
// pit wall's face, the stalls lie kStallOffset left of that line.
inline constexpr double kPitRamp = 150.0;
inline constexpr double kPitJoinInset = 4.0;  // how far inside the racing surface's edge it joins
inline constexpr double kPitDrivingLine = 3.5;
inline constexpr double kStallOffset = 6.0;
inline constexpr int kRaceStalls = 10;
inline constexpr int kPaceCarStall = 43;
inline constexpr double kFirstStall = -120.0;  // stall 0, metres from the line
inline constexpr double kStallSpacing = 15.0;
inline constexpr double kPaceCarStallDistance = 135.0;
inline constexpr double kStallDepth = 3.0;  // the second waypoint of a stall lies this far on
// The pace car's release window, fractions of the lap.
inline constexpr double kReleaseWindow[2] = {0.08, 0.10};
// Grid: two columns kGridColumns apart, kGridRowSpacing between rows, the front row
// kGridFront behind the line (teleport spots kTeleportFront).
inline constexpr double kGridColumns = 5.0;
inline constexpr double kGridRowSpacing = 8.0;
inline constexpr double kGridFront = 10.0;
inline constexpr double kTeleportFront = 140.0;
inline constexpr int kGridSlots = 10;

// Branch ids of the file's layout.
inline constexpr int kPitLanes = 1;
inline constexpr int kStartingGrid = 10;
inline constexpr int kPitSpots = 44;
inline constexpr int kFirstPitSpotBranch = 1 + kPitLanes + kStartingGrid;

struct Waypoint {
  Vec3d position, perp, normal;
  double dry = 0.0, wet = 0.0;
  double width[4] = {0, 0, 0, 0};
  double sideWidth[4] = {0, 0, 0, 0};
  int zone = 0;
  double distance = 0.0;
  int prev = -1, next = -1, branch = -1;
  int branchId = 0;
  bool pitSpeed = false;  // "wp_wpse=(1,0)": the pit-road speed limit holds
  bool pitLaneKey = false;  // writes "wp_pitlane=1"
};

struct Spot {
  Vec3d position;
  Vec3d orientation;  // Euler angles (x pitch, y heading, z roll)
};

struct File {
  double lapLength = 0.0;
  double sector1 = 0.0, sector2 = 0.0;
  std::vector<Waypoint> waypoints;  // main path, pit lane, pit stalls
  int pitLaneFirst = 0, pitLaneCount = 0;
  int pitEntryMain = 0;  // the main waypoint that branches into the pit lane
  std::vector<Spot> grid, teleport;
  std::vector<std::pair<int, Spot>> pits;  // stall, spot
};

// The distances of the sector lines: a third and two thirds of the lap.
double SectorMark(const track::TrackDescription& d, int line);
// The zone of a distance along the lap: 0 up to the sector-1 line, 1 to sector 2, then 2.
int Zone(const track::TrackDescription& d, double s);
// Where the pit lane's speed limit begins and ends (metres from the line, negative before).
double PitInDistance(const track::TrackDescription& d);
double PitOutDistance(const track::TrackDescription& d);
// The distance of a stall (0..9 race cars, 43 the pace car) and its centre on the pit road.
double StallDistance(int stall);
Vec3d StallCentre(const track::TrackDescription& d, int stall);
// A point on the ground of the pit side: `distance` from the line, `beyond` metres further
// inward than the stalls' centres (negative: towards the pit lane's driving line). The
// stalls' centres and the scene's pit boxes and boards are placed with it.
Vec3d StallPoint(const track::TrackDescription& d, double distance, double beyond);
// The inward distance of the pit road's inner edge beyond the stalls' centres.
double StallToPitRoadEdge(const track::TrackDescription& d);
// The dry racing line's lateral (positive outside) at a distance.
double RacingLine(const track::TrackDescription& d, double s);
// The fractions of the lap at which the turns begin, are halfway and end, in the order of
// the season race's segment keys ("Turn 1", "Turn 2", "Back Straight", "Turn 3", "Turn 4",
// "Front Straight").
std::vector<double> SegmentFractions(const track::TrackDescription& d);

File Build(const track::TrackDescription& d);
std::string Write(const File& file);

}  // namespace demo_waypoints
