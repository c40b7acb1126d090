// The demo oval's waypoint file from the track description.
#include "tools/lib/demo_waypoints.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/math/math_routines.h"

namespace demo_waypoints {

namespace {

using track::TrackDescription;

// The paved lead-in and lead-out beyond each end of the pit wall.
constexpr double kPitLead = 80.0;

// A half cosine from 0 to 1 that is level at both ends, so ramps built on it join straight
// stretches without a kink: 0.25 gives about 0.146 and 0.5 gives 0.5. Callers rely on the clamping
// when they pass positions far outside a ramp.
double Smooth(double u) {
  if (u <= 0.0) return 0.0;
  if (u >= 1.0) return 1.0;
  return (1.0 - std::cos(kPiD * u)) * 0.5;
}

// The half width is measured along the banked surface; the cosine projects it onto the horizontal,
// in which the waypoint widths are given.
double HorizontalHalfWidth(const TrackDescription& d, double s) { return d.HalfWidth(s) * std::cos(d.Banking(s)); }

// Horizontal distances inward from the racing surface's inside edge.
double ApronEdge(const TrackDescription& d) { return d.layout().rumbleWidth + d.layout().apronWidth; }
// The face on the pit road's side, since the wall's own width is included.
double PitWallFace(const TrackDescription& d) { return ApronEdge(d) + d.layout().pitWallWidth; }
double PitDrivingLine(const TrackDescription& d) { return PitWallFace(d) + kPitDrivingLine; }
double PitRoadEdge(const TrackDescription& d) { return PitWallFace(d) + d.layout().pitRoadWidth; }

// The point h metres horizontally inward from the inside edge (negative: on the banked
// racing surface).
Vec3d InsidePoint(const TrackDescription& d, double s, double h) {
  // On the banking a horizontal distance is divided by the cosine to become one along the surface.
  // At h = 0 the lateral value is the half width in both cases, so the two branches meet at the
  // inside edge.
  const double hw = d.HalfWidth(s);
  if (h < 0.0) return d.SurfacePoint(s, hw + h / std::cos(d.Banking(s)));
  return d.GroundPoint(s, hw + h);
}

// The pit lane's inward distance at sigma, the distance from the line (negative before it).
double PitLaneInset(const TrackDescription& d, double sigma) {
  // Ramps from a line on the racing surface, negative like the insets InsidePoint takes there, to
  // the driving line beside the pit wall, and back again. Half a ramp before the wall the lane is
  // midway between the two; beyond the ramps Smooth holds it at the joining inset.
  const double wall = d.layout().pitHalfLength;
  const double from = -kPitJoinInset, to = PitDrivingLine(d);
  if (sigma < -wall) return from + (to - from) * Smooth((sigma - (-wall - kPitRamp)) / kPitRamp);
  if (sigma > wall) return to + (from - to) * Smooth((sigma - wall) / kPitRamp);
  return to;
}

// Drops the height and turns the direction a quarter in the horizontal plane: a heading along +z
// gives +x. A heading that is straight up or zero gives a zero vector instead of a division by
// zero.
Vec3d Right(const Vec3d& forward) {
  Vec3d r(forward.z, 0.0, -forward.x);
  const double l = std::sqrt(r.x * r.x + r.z * r.z);
  return l > 0.0 ? Vec3d(r.x / l, 0.0, r.z / l) : Vec3d(0, 0, 0);
}

// The conversion routine takes single precision, hence the narrowing. If it reports failure the
// angles are zero.
Vec3d Euler(const Vec3d& forward, const Vec3d& up) {
  EulerAngles e;
  const Vec3f f(static_cast<float>(forward.x), static_cast<float>(forward.y), static_cast<float>(forward.z));
  const Vec3f u(static_cast<float>(up.x), static_cast<float>(up.y), static_cast<float>(up.z));
  if (!VectorsToEuler(f, u, &e)) return Vec3d(0, 0, 0);
  return Vec3d(e.x, e.y, e.z);
}

int MainIndexAt(const TrackDescription& d, double sigma) {
  // Rounds to the nearest main waypoint. A distance just short of a full lap can round up to
  // kMainCount, which the remainder below turns into index 0.
  const int i = static_cast<int>(std::lround(d.Wrap(sigma) / kSpacing));
  return i % kMainCount;
}

Spot GridSpot(const TrackDescription& d, double front, int slot) {
  // Two slots share a row through the integer division: slots 0 and 1 stand in row 0, slot 5 in
  // row 2. The distance runs backwards from the line, so it has to be wrapped.
  const double s = d.Wrap(-front - kGridRowSpacing * (slot / 2));
  // The pole and the odd places on the inside (positive t: towards the infield).
  const double t = (slot % 2 == 0 ? 0.5 : -0.5) * kGridColumns / std::cos(d.Banking(s));
  Spot spot;
  spot.position = d.SurfacePoint(s, t);
  spot.orientation = Euler(d.Heading(s), d.SurfaceNormal(s));
  return spot;
}

// Declared separately because GCC does not accept the attribute in this place on a definition. It
// lets the compiler check the arguments against the format.
void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
  // Longer text is cut to 383 characters; the line break is added afterwards, so even a cut line
  // stays a line of its own.
  char line[384];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *out += line;
  *out += '\n';
}

}  // namespace

double SectorMark(const TrackDescription& d, int line) { return d.Length() * line / 3.0; }

// Takes distances outside the lap too. A point exactly on a sector mark belongs to the sector that
// begins there.
int Zone(const TrackDescription& d, double s) {
  s = d.Wrap(s);
  if (s < SectorMark(d, 1)) return 0;
  if (s < SectorMark(d, 2)) return 1;
  return 2;
}

// Left negative, not wrapped, so that Build can compare it directly with its signed distance from
// the line.
double PitInDistance(const TrackDescription& d) { return -d.layout().pitHalfLength; }
double PitOutDistance(const TrackDescription& d) { return d.layout().pitHalfLength; }

// The pace car's stall has a distance of its own; the others are evenly spaced from the first one,
// counted from 0.
double StallDistance(int stall) {
  if (stall == kPaceCarStall) return kPaceCarStallDistance;
  return kFirstStall + kStallSpacing * stall;
}

Vec3d StallCentre(const TrackDescription& d, int stall) { return StallPoint(d, StallDistance(stall), 0.0); }

// The distance may be negative and is wrapped here. A positive last argument moves the point
// further from the racing surface, away from the driving line.
Vec3d StallPoint(const TrackDescription& d, double distance, double beyond) {
  return InsidePoint(d, d.Wrap(distance), PitDrivingLine(d) + kStallOffset + beyond);
}

// The largest last argument for StallPoint that still stays on the pit road. The wall and apron
// widths cancel out, leaving the road width less the driving line's distance from the wall and the
// stall offset.
double StallToPitRoadEdge(const TrackDescription& d) { return PitRoadEdge(d) - PitDrivingLine(d) - kStallOffset; }

double RacingLine(const TrackDescription& d, double s) {
  const track::Layout& l = d.layout();
  // Distance 0 lies in the middle of a straight, so the first turn begins after half a straight
  // and the second after three halves and a turn.
  const double half = l.straightLength * 0.5, turn = kPiD * l.turnRadius;
  s = d.Wrap(s);
  // Distance into the nearer turn's middle third: the line is inside there and ramps out
  // over kLineRamp on either side.
  double best = 1.0;
  // The ramps are not carried across the line, so kLineRamp must not exceed half a straight plus a
  // third of a turn; a longer one would make the path jump there.
  for (double start : {half, 3.0 * half + turn}) {
    const double a = start + turn / 3.0, b = start + 2.0 * turn / 3.0;
    double u;
    if (s < a) {
      u = Smooth((s - (a - kLineRamp)) / kLineRamp);
    } else if (s <= b) {
      u = 1.0;
    } else {
      u = 1.0 - Smooth((s - b) / kLineRamp);
    }
    // Maps the ramp from 0..1 to +1..-1, so the path crosses the centre halfway through a ramp.
    // Taking the minimum lets whichever turn pulls harder decide.
    best = std::min(best, 1.0 - 2.0 * u);
  }
  return kLineLateral * best;
}

std::vector<double> SegmentFractions(const TrackDescription& d) {
  const track::Layout& l = d.layout();
  const double half = l.straightLength * 0.5, turn = kPiD * l.turnRadius, lap = d.Length();
  // The ends of the opening half straight, the middle and end of the first turn, the end of the
  // far straight, then the middle and end of the second turn, in rising order. The rest of the lap
  // is the other half of the first straight.
  return {half / lap,
          (half + turn / 2.0) / lap,
          (half + turn) / lap,
          (3.0 * half + turn) / lap,
          (3.0 * half + 1.5 * turn) / lap,
          (3.0 * half + 2.0 * turn) / lap};
}

// Waypoints refer to one another by their index in the list, so the order matters: the main path
// comes first, starting at 0, then the pit lane, then the stalls. The later parts look up and link
// to the earlier ones.
File Build(const TrackDescription& d) {
  File f;
  f.lapLength = d.Length();
  f.sector1 = SectorMark(d, 1);
  f.sector2 = SectorMark(d, 2);
  const track::Layout& l = d.layout();

  // Main path.
  for (int i = 0; i < kMainCount; ++i) {
    const double s = kSpacing * i;
    Waypoint w;
    w.position = d.Centre(s);
    w.perp = Right(d.Heading(s));
    w.normal = d.SurfaceNormal(s);
    w.dry = RacingLine(d, s);
    w.wet = w.dry + kWetOffset;
    const double hw = HorizontalHalfWidth(d, s);
    w.width[0] = w.width[2] = hw;
    w.width[1] = w.width[3] = hw;
    // The apron's inner edge, where the pit wall stands its face: the same distance.
    w.sideWidth[0] = hw + ApronEdge(d);
    w.sideWidth[1] = hw;
    w.zone = Zone(d, s);
    w.distance = s;
    // Adding the count first keeps the value positive: for waypoint 0 a plain -1 would stay
    // negative under the remainder.
    w.prev = (i + kMainCount - 1) % kMainCount;
    w.next = (i + 1) % kMainCount;
    w.branchId = 0;
    f.waypoints.push_back(w);
  }

  // Pit lane, entry first: sigma runs from before the line to after it.
  const double wall = l.pitHalfLength;
  const double first = -wall - kPitRamp, last = wall + kPitRamp;
  f.pitLaneFirst = static_cast<int>(f.waypoints.size());
  // One more than the number of gaps, so that both ends get a waypoint: a span of 40 spacings has
  // 41 points.
  f.pitLaneCount = static_cast<int>(std::lround((last - first) / kSpacing)) + 1;
  // The lane leaves the main path one spacing before its own first waypoint, and further down it
  // rejoins one spacing after its last.
  f.pitEntryMain = MainIndexAt(d, first - kSpacing);
  auto pitPoint = [&](double sigma) { return InsidePoint(d, d.Wrap(sigma), PitLaneInset(d, sigma)); };
  for (int k = 0; k < f.pitLaneCount; ++k) {
    const double sigma = first + kSpacing * k;
    const double s = d.Wrap(sigma);
    const double h = PitLaneInset(d, sigma);
    Waypoint w;
    w.position = pitPoint(sigma);
    // The direction comes from points half a metre to either side on the lane itself, so on the
    // ramps it follows the slanting path and not the track's heading.
    const Vec3d ahead = pitPoint(sigma + 0.5), behind = pitPoint(sigma - 0.5);
    w.perp = Right(ahead - behind);
    // A negative inset is still on the banked surface; past the inside edge the ground is taken as
    // level.
    w.normal = h < 0.0 ? d.SurfaceNormal(s) : Vec3d(0, 1, 0);
    const bool pitRoad = std::fabs(sigma) <= wall;
    const bool paved = std::fabs(sigma) <= wall + kPitLead;
    // Room on the inward side: to the pit road's edge where there is paving, otherwise only to the
    // apron's edge.
    w.width[0] = w.width[2] = (paved ? PitRoadEdge(d) : ApronEdge(d)) - h;
    // Room on the other side: beside the wall it ends at the wall's face, elsewhere it reaches
    // across the whole racing surface to its outer edge.
    w.width[1] = w.width[3] = pitRoad ? h - PitWallFace(d) : h + 2.0 * HorizontalHalfWidth(d, s);
    for (int j = 0; j < 4; ++j) w.sideWidth[j] = w.width[j];
    // Sector and lap distance are copied from the main waypoint alongside, so progress in the lane
    // is scored on the same scale as on the track.
    const int beside = MainIndexAt(d, sigma);
    w.zone = f.waypoints[static_cast<size_t>(beside)].zone;
    w.distance = f.waypoints[static_cast<size_t>(beside)].distance;
    w.prev = k == 0 ? f.pitEntryMain : f.pitLaneFirst + k - 1;
    w.next = k + 1 == f.pitLaneCount ? MainIndexAt(d, last + kSpacing) : f.pitLaneFirst + k + 1;
    w.branchId = 1;
    w.pitSpeed = sigma >= PitInDistance(d) && sigma <= PitOutDistance(d);
    f.waypoints.push_back(w);
  }
  // Set only now, but the index was already fixed by the size of the main path; this makes the
  // fork at which the lane can be entered.
  f.waypoints[static_cast<size_t>(f.pitEntryMain)].branch = f.pitLaneFirst;

  // Pit stalls: two waypoints each, the second kStallDepth further on.
  std::vector<int> stalls;
  for (int i = 0; i < kRaceStalls; ++i) stalls.push_back(i);
  stalls.push_back(kPaceCarStall);
  for (int stall : stalls) {
    const double sigma = StallDistance(stall);
    const int index = static_cast<int>(f.waypoints.size());
    // The nearest lane waypoint becomes the fork to the stall. It holds a single branch, so two
    // stalls nearest to the same waypoint would leave only the later one linked; the stall spacing
    // has to prevent that.
    const int laneIndex = f.pitLaneFirst + static_cast<int>(std::lround((sigma - first) / kSpacing));
    f.waypoints[static_cast<size_t>(laneIndex)].branch = index;
    const Waypoint& main = f.waypoints[static_cast<size_t>(MainIndexAt(d, sigma))];
    for (int j = 0; j < 2; ++j) {
      const double at = sigma + kStallDepth * j;
      Waypoint w;
      w.position = InsidePoint(d, d.Wrap(at), PitDrivingLine(d) + kStallOffset);
      w.perp = Right(d.Heading(at));
      w.normal = Vec3d(0, 1, 0);
      w.dry = w.wet = -kStallOffset;
      for (int k = 0; k < 4; ++k) w.width[k] = w.sideWidth[k] = kStallDepth;
      w.zone = main.zone;
      w.distance = main.distance;
      // The two waypoints link only to each other, and -1 marks the open ends. The way in is the
      // lane waypoint's branch.
      w.prev = j == 0 ? -1 : index;
      w.next = j == 0 ? index + 1 : -1;
      w.branchId = kFirstPitSpotBranch + stall;
      w.pitLaneKey = true;
      f.waypoints.push_back(w);
    }
    Spot spot;
    // The same place as the first of the two waypoints, facing along the track on level ground.
    spot.position = StallCentre(d, stall);
    spot.orientation = Euler(d.Heading(sigma), Vec3d(0, 1, 0));
    f.pits.emplace_back(stall, spot);
  }

  // Both tables use the same two-column layout and differ only in how far behind the line the
  // front row stands.
  for (int i = 0; i < kGridSlots; ++i) {
    f.grid.push_back(GridSpot(d, kGridFront, i));
    f.teleport.push_back(GridSpot(d, kTeleportFront, i));
  }
  return f;
}

// Writes the settings, the feature counts, the grid and teleport spots, the pits and last the
// waypoints, in list order because the links are list positions.
std::string Write(const File& f) {
  std::string out;
  Append(&out, "lap_length=%.4f", f.lapLength);
  Append(&out, "sector_1_length=%.4f", f.sector1);
  Append(&out, "sector_2_length=%.4f", f.sector2);
  Append(&out, "TrackType=0");
  Append(&out, "pitlanepaths=(7,8)");
  Append(&out, "LeftHandedPits=1");
  Append(&out, "FuelUse=1.0");
  Append(&out, "TireWearMulti=1.0");
  Append(&out, "AIRange=0.1");
  Append(&out, "WorstAdjust=0.8");
  Append(&out, "MidAdjust=1.0");
  Append(&out, "BestAdjust=1.2");
  Append(&out, "GrooveWidth=4.5");
  Append(&out, "GrooveWidthWet=4.0");
  Append(&out, "GrooveHeight=0.04");
  Append(&out, "DelayPitCrewLoad=0");
  Append(&out, "PaceCarReleaseDist=(%.2f,%.2f)", kReleaseWindow[0], kReleaseWindow[1]);
  out += "\n[Features]\n";
  Append(&out, "pitlanes=%d", kPitLanes);
  Append(&out, "startinggrid=%d", kStartingGrid);
  Append(&out, "pitspots=%d", kPitSpots);
  Append(&out, "garagespots=1");
  const char* sections[2] = {"[GRID]", "[TELEPORT]"};
  const std::vector<Spot>* tables[2] = {&f.grid, &f.teleport};
  for (int t = 0; t < 2; ++t) {
    out += "\n";
    out += sections[t];
    out += "\n";
    for (size_t i = 0; i < tables[t]->size(); ++i) {
      const Spot& s = (*tables[t])[i];
      // The numbering starts again from 0 in each of the two tables.
      Append(&out, "GridIndex=%zu", i);
      Append(&out, "Pos=(%.4f,%.4f,%.4f)", s.position.x, s.position.y, s.position.z);
      Append(&out, "Ori=(%.6f,%.6f,%.6f)", s.orientation.x, s.orientation.y, s.orientation.z);
    }
  }
  out += "\n[PITS]\n";
  for (const auto& [stall, s] : f.pits) {
    // The stall's own number, not its place in the list, because the pace car's stall was added
    // after the race stalls.
    Append(&out, "TeamIndex=%d", stall);
    Append(&out, "PitPos=(%.4f,%.4f,%.4f)", s.position.x, s.position.y, s.position.z);
    Append(&out, "PitOri=(%.6f,%.6f,%.6f)", s.orientation.x, s.orientation.y, s.orientation.z);
  }
  out += "\n";
  Append(&out, "number_waypoints=%zu", f.waypoints.size());
  for (const Waypoint& w : f.waypoints) {
    Append(&out, "wp_pos=(%.4f,%.4f,%.4f)", w.position.x, w.position.y, w.position.z);
    Append(&out, "wp_perp=(%.6f,%.6f,%.6f)", w.perp.x, w.perp.y, w.perp.z);
    Append(&out, "wp_normal=(%.6f,%.6f,%.6f)", w.normal.x, w.normal.y, w.normal.z);
    Append(&out, "wp_width=(%.4f,%.4f,%.4f,%.4f)", w.width[0], w.width[1], w.width[2], w.width[3]);
    Append(&out, "wp_dwidth=(%.4f,%.4f,0,0)", w.sideWidth[0], w.sideWidth[1]);
    Append(&out, "wp_path=(%.4f,%.4f)", w.dry, w.wet);
    Append(&out, "wp_score=(%d,%.4f)", w.zone, w.distance);
    Append(&out, "wp_galpha=%.2f", kDrawAlpha);
    Append(&out, "wp_branchID=%d", w.branchId);
    if (w.pitLaneKey) Append(&out, "wp_pitlane=1");
    if (w.pitSpeed) Append(&out, "wp_wpse=(1,0)");
    // Previous, next and branch are indices into the list as written, so leaving out or reordering
    // waypoints here would break the links.
    Append(&out, "wp_ptrs=(%d,%d,%d)", w.prev, w.next, w.branch);
  }
  return out;
}

}  // namespace demo_waypoints
