// The parametric description of the demo oval: centre line, width, banking and the surfaces
// across the track, all as functions of the distance s along the centre line. The track's
// meshes are generated from it, and later the waypoint file, cameras, collision and ground
// data; tests compare what those files hold with these functions.
//
// Coordinates follow docs/conventions-3d.md: y up, metres. The centre line lies around the
// origin with the straights parallel to x; cars run counter-clockwise seen from above
// (every turn is a left turn), the start line is at s = 0 in the middle of the front
// straight (z < 0), heading +x. A lateral offset t is measured across the track, positive
// to the driver's left (towards the infield), in the banked plane of the racing surface.
#pragma once

#include <string>
#include <vector>

#include "engine/math/math_types.h"

namespace track {

// What a band of the cross-section is made of; the material name starts with the surface
// word the game matches by prefix.
enum class Surface { kRacing, kRumble, kApron, kPitRoad, kGrass, kWall, kPitWall };

// One strip of the cross-section between two lateral offsets (inner > outer: t grows to
// the left), lying flat (y = 0) unless it is the banked racing surface.
struct Band {
  Surface surface;
  const char* material;
  double left;   // the offset nearer the infield
  double right;  // the offset nearer the outside
};

struct Layout {
  double turnRadius = 125.0;     // centre-line radius of both turns
  double straightLength = 357.3; // each straight, between the turn centres
  double halfWidth = 9.0;        // racing surface: 18 m
  double turnBankDegrees = 20.0;
  double straightBankDegrees = 4.0;
  double bankTransition = 60.0;  // length over which the bank changes, centred on the joint
  double rumbleWidth = 1.2;
  double apronWidth = 8.0;
  double pitWallWidth = 0.6;
  double pitWallHeight = 1.0;
  double pitRoadWidth = 12.0;
  double pitHalfLength = 170.0;  // the pit road runs over s in [-170, 170]
  double pitLeadLength = 80.0;   // paved way in and out beyond each end of the pit wall
  double wallWidth = 0.6;        // the wall's face stands on the racing surface's outside edge
  double wallHeight = 1.2;
};

class TrackDescription {
 public:
  explicit TrackDescription(const Layout& layout = Layout());

  const Layout& layout() const { return layout_; }
  // Length of the centre line (2 straights + 2 half circles).
  double Length() const;
  // s reduced into [0, Length()).
  double Wrap(double s) const;

  // The centre line of the racing surface: x and z of the plan, y its height. The height
  // keeps the inside edge of the racing surface at y = 0 at every bank.
  Vec3d Centre(double s) const;
  // Unit direction of travel (horizontal).
  Vec3d Heading(double s) const;
  // Unit horizontal vector to the driver's left.
  Vec3d Left(double s) const;
  // Signed curvature (1 / radius, positive for a left turn; 0 on the straights).
  double Curvature(double s) const;
  // Bank angle in radians, positive when the outside (right) edge is higher.
  double Banking(double s) const;
  double HalfWidth(double s) const;
  // Unit vector across the banked racing surface towards the left: Left cos b - up sin b.
  Vec3d BankedLeft(double s) const;
  // The point of the racing surface's plane at lateral offset t.
  Vec3d SurfacePoint(double s, double t) const;
  // The surface normal of the banked racing surface (unit, upwards).
  Vec3d SurfaceNormal(double s) const;
  // A point of the flat ground inside the racing surface (t at or above the half width):
  // the inside edge moved horizontally by t - half width, at y = 0.
  Vec3d GroundPoint(double s, double t) const;

  // True when the pit road runs beside the track at s.
  bool HasPitRoad(double s) const;
  // True on the pit road's lead-in and lead-out: beyond either end of the pit wall by at
  // most pitLeadLength, where paved pit road without a wall joins the apron to the pit road.
  bool HasPitLead(double s) const;
  // The cross-section at s from the outer wall to the infield grass's edge, ordered from
  // the outside in. The infield grass runs from the last band's left edge to the spine.
  std::vector<Band> Bands(double s) const;
  // The point of the infield's middle line that the cross-section at s ends on: a point
  // of the segment between the two turn centres.
  Vec3d Spine(double s) const;

  // The distance and lateral offset of a world point (its height is ignored for s; t is
  // measured in the banked plane), the inverse of SurfacePoint for points on the surface.
  void Project(const Vec3d& p, double* s, double* t) const;

  // Distances at which the meshes put their rows: every joint of the plan and of the bank
  // transitions and the pit road's ends, with at most `straightStep` metres between rows
  // on straights and `turnStep` in turns. Sorted, starting at 0, without Length().
  std::vector<double> Rows(double straightStep, double turnStep) const;

 private:
  // The plan: distance to segment and position along it.
  enum class Piece { kFrontSecondHalf, kTurn1, kBack, kTurn2, kFrontFirstHalf };
  Piece PieceAt(double s, double* along) const;
  double BankDegreesAt(double s) const;

  Layout layout_;
  double halfStraight_;
  double turnLength_;
};

// The demo track's files: its meshes in one archive, and the distances between the rows of
// vertices the meshes are built on.
inline constexpr char kArchive[] = "Tracks/Oval/OVAL.MAS";
inline constexpr char kSurfaceMesh[] = "OVALTRACK.MTS";  // racing surface, rumble, apron, pit road
inline constexpr char kWallMesh[] = "OVALWALLS.MTS";     // outer wall and pit wall
inline constexpr char kGrassMesh[] = "OVALGRASS.MTS";    // infield and outfield
inline constexpr char kStandsMesh[] = "OVALSTANDS.MTS";  // the grandstand
inline constexpr char kSkyMesh[] = "OVALSKY.MTS";        // sky dome, far hills and far ground
inline constexpr double kStraightRowStep = 10.0;
inline constexpr double kTurnRowStep = 2.5;

// Material names of the demo track.
namespace materials {
inline constexpr char kRacing[] = "DRYASPHALT";
inline constexpr char kRumble[] = "RUMBLESTRIP";
inline constexpr char kApron[] = "DRYAPRON";
inline constexpr char kPitRoad[] = "DRYPITROAD";
inline constexpr char kInfield[] = "GRASSINFIELD";
inline constexpr char kOutfield[] = "GRASSOUTFIELD";
inline constexpr char kWall[] = "SOLIDWALL";
inline constexpr char kPitWall[] = "SOLIDWALLPIT";
inline constexpr char kStands[] = "STANDS";
inline constexpr char kSky[] = "SKYDOME";
inline constexpr char kHills[] = "FARHILLS";
inline constexpr char kFarGround[] = "FARGROUND";
}  // namespace materials

}  // namespace track
