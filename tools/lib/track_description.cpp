// The demo oval as functions of distance: plan, banking, cross-section and projection.
#include "tools/lib/track_description.h"

#include <algorithm>
#include <cmath>

namespace track {

namespace {
constexpr double kDegrees = kPiD / 180.0;
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

// Both derived lengths are computed once here; nothing updates them later, so the layout must stay
// as it was given.
TrackDescription::TrackDescription(const Layout& layout)
    : layout_(layout),
      halfStraight_(layout.straightLength * 0.5),
      turnLength_(kPiD * layout.turnRadius) {}

// With the default layout this is 4 * 178.65 + 2 * 392.70, about 1500 m.
double TrackDescription::Length() const { return 4.0 * halfStraight_ + 2.0 * turnLength_; }

double TrackDescription::Wrap(double s) const {
  const double l = Length();
  double w = std::fmod(s, l);
  // fmod keeps the sign of s, so a distance behind the start line comes out negative and is moved
  // up by one lap.
  if (w < 0) w += l;
  // A tiny negative remainder plus l can round to l itself, which lies outside the half-open
  // range.
  if (w >= l) w = 0;
  return w;
}

// The start line splits the front straight, so a lap meets five pieces. By default they begin at
// 0, 178.65, 571.35, 928.65 and 1321.35; s = 600 is on the back straight with 28.65 along. A joint
// belongs to the piece that begins there.
TrackDescription::Piece TrackDescription::PieceAt(double s, double* along) const {
  const double a = halfStraight_, t = turnLength_;
  s = Wrap(s);
  if (s < a) {
    *along = s;
    return Piece::kFrontSecondHalf;
  }
  if (s < a + t) {
    *along = s - a;
    return Piece::kTurn1;
  }
  if (s < 3 * a + t) {
    *along = s - (a + t);
    return Piece::kBack;
  }
  if (s < 3 * a + 2 * t) {
    *along = s - (3 * a + t);
    return Piece::kTurn2;
  }
  *along = s - (3 * a + 2 * t);
  return Piece::kFrontFirstHalf;
}

Vec3d TrackDescription::Heading(double s) const {
  double along;
  const double r = layout_.turnRadius;
  switch (PieceAt(s, &along)) {
    case Piece::kFrontSecondHalf:
    case Piece::kFrontFirstHalf:
      return {1, 0, 0};
    case Piece::kBack:
      return {-1, 0, 0};
    case Piece::kTurn1: {
      // Arc length over radius is the angle turned so far, from 0 to pi, which swings the heading
      // from +x through +z to -x.
      const double th = along / r;
      return {std::cos(th), 0, std::sin(th)};
    }
    case Piece::kTurn2: {
      const double th = along / r;
      return {-std::cos(th), 0, -std::sin(th)};
    }
  }
  return {1, 0, 0};
}

// The heading turned a quarter in the plan: +x gives +z, which points from the front straight at z
// = -r to the infield.
Vec3d TrackDescription::Left(double s) const {
  const Vec3d h = Heading(s);
  return {-h.z, 0, h.x};
}

double TrackDescription::Curvature(double s) const {
  double along;
  const Piece p = PieceAt(s, &along);
  return (p == Piece::kTurn1 || p == Piece::kTurn2) ? 1.0 / layout_.turnRadius : 0.0;
}

double TrackDescription::BankDegreesAt(double s) const {
  // How far into a turn: 0 on the straights, 1 in the turns, linear over the transition
  // centred on each joint of straight and turn.
  const double a = halfStraight_, t = turnLength_, w = layout_.bankTransition;
  s = Wrap(s);
  // The smaller of the entry and exit ramps holds, cut to 0..1. With w = 60 and a turn starting at
  // 178.65, the share is 0 at 148.65, 0.5 at the joint and 1 at 208.65, so the bank goes 4, 12, 20
  // degrees. The transition length divides here and must be above 0.
  auto turnShare = [&](double start, double end) {
    return Clamp01(std::min((s - start) / w + 0.5, (end - s) / w + 0.5));
  };
  // The ramps don't wrap, so half a transition must fit between a turn and the start line.
  const double share = std::max(turnShare(a, a + t), turnShare(3 * a + t, 3 * a + 2 * t));
  return layout_.straightBankDegrees + (layout_.turnBankDegrees - layout_.straightBankDegrees) * share;
}

double TrackDescription::Banking(double s) const { return BankDegreesAt(s) * kDegrees; }

double TrackDescription::HalfWidth(double) const { return layout_.halfWidth; }

Vec3d TrackDescription::Centre(double s) const {
  double along;
  const double a = halfStraight_, r = layout_.turnRadius;
  Vec3d c;
  switch (PieceAt(s, &along)) {
    case Piece::kFrontSecondHalf:
      c = {along, 0, -r};
      break;
    case Piece::kTurn1: {
      const double th = along / r;
      c = {a + r * std::sin(th), 0, -r * std::cos(th)};
      break;
    }
    case Piece::kBack:
      c = {a - along, 0, r};
      break;
    case Piece::kTurn2: {
      const double th = along / r;
      c = {-a - r * std::sin(th), 0, r * std::cos(th)};
      break;
    }
    case Piece::kFrontFirstHalf:
      c = {-a + along, 0, -r};
      break;
  }
  // The inside edge lies this far below the centre line, so raising the centre by it puts that
  // edge at 0. With a half width of 9 the centre is about 0.63 m high at 4 degrees and 3.08 m at
  // 20.
  c.y = HalfWidth(s) * std::sin(Banking(s));
  return c;
}

// Tilting shortens the horizontal part by cos b and adds a drop of sin b, so the length stays 1
// and offsets along it are true metres on the slope.
Vec3d TrackDescription::BankedLeft(double s) const {
  const double b = Banking(s);
  const Vec3d l = Left(s);
  return {l.x * std::cos(b), -std::sin(b), l.z * std::cos(b)};
}

Vec3d TrackDescription::SurfacePoint(double s, double t) const { return Centre(s) + BankedLeft(s) * t; }

Vec3d TrackDescription::SurfaceNormal(double s) const {
  // Banked-left x heading points up the banked surface's normal.
  const Vec3d n = Cross(BankedLeft(s), Heading(s));
  return Normalized(n);
}

Vec3d TrackDescription::GroundPoint(double s, double t) const {
  const double hw = HalfWidth(s);
  // Banking narrows the surface seen from above, 9 m to about 8.46 m at 20 degrees. Starting from
  // the real inside edge and going on horizontally leaves no gap between the banked surface and
  // the flat ground.
  Vec3d p = SurfacePoint(s, hw) + Left(s) * (t - hw);
  // The edge's height cancels to 0 only up to rounding.
  p.y = 0;
  return p;
}

bool TrackDescription::HasPitRoad(double s) const {
  const double w = Wrap(s);
  // After wrapping, the stretch before the start line sits at the end of the lap, so [-170, 170]
  // becomes w up to 170 or from about 1330.
  return w <= layout_.pitHalfLength || w >= Length() - layout_.pitHalfLength;
}

bool TrackDescription::HasPitLead(double s) const {
  const double w = Wrap(s);
  const double from = layout_.pitHalfLength, to = layout_.pitHalfLength + layout_.pitLeadLength;
  // The ends of the pit road itself are left out here, so at a shared end HasPitRoad holds and
  // this doesn't.
  return (w > from && w <= to) || (w < Length() - from && w >= Length() - to);
}

std::vector<Band> TrackDescription::Bands(double s) const {
  const Layout& l = layout_;
  const double hw = HalfWidth(s);
  std::vector<Band> bands;
  bands.push_back({Surface::kWall, materials::kWall, -hw, -hw - l.wallWidth});
  bands.push_back({Surface::kRacing, materials::kRacing, hw, -hw});
  // The running left edge makes neighbouring bands share an offset exactly. With the default
  // widths it goes 9, 10.2, 18.2, 18.8 and 30.8 beside the pit road.
  double edge = hw;
  bands.push_back({Surface::kRumble, materials::kRumble, edge + l.rumbleWidth, edge});
  edge += l.rumbleWidth;
  bands.push_back({Surface::kApron, materials::kApron, edge + l.apronWidth, edge});
  edge += l.apronWidth;
  if (HasPitRoad(s)) {
    bands.push_back({Surface::kPitWall, materials::kPitWall, edge + l.pitWallWidth, edge});
    edge += l.pitWallWidth;
    bands.push_back({Surface::kPitRoad, materials::kPitRoad, edge + l.pitRoadWidth, edge});
  } else if (HasPitLead(s)) {
    // One band also takes up the width of the missing pit wall, so its left edge stays at the pit
    // road's 30.8 and the two line up.
    bands.push_back({Surface::kPitRoad, materials::kPitRoad, edge + l.pitWallWidth + l.pitRoadWidth, edge});
  }
  return bands;
}

Vec3d TrackDescription::Spine(double s) const {
  double along;
  switch (PieceAt(s, &along)) {
    // All sections of a turn end on its centre, like the spokes of a wheel; on the straights the
    // end point slides along x with the section.
    case Piece::kTurn1:
      return {halfStraight_, 0, 0};
    case Piece::kTurn2:
      return {-halfStraight_, 0, 0};
    default:
      break;
  }
  return {Centre(s).x, 0, 0};
}

void TrackDescription::Project(const Vec3d& p, double* sOut, double* tOut) const {
  const double a = halfStraight_, t = turnLength_, r = layout_.turnRadius;
  double s, horizontal;
  // Between the turn centres the point belongs to a straight and the sign of z tells which; beyond
  // them it belongs to the turn on that side.
  if (std::fabs(p.x) <= a) {
    if (p.z < 0) {
      // Negative on the first half of the front straight; the Wrap below moves it to the end of
      // the lap.
      s = p.x;
      horizontal = p.z + r;
    } else {
      s = a + t + (a - p.x);
      horizontal = r - p.z;
    }
  } else if (p.x > a) {
    const double vx = p.x - a, vz = p.z;
    // The angle is measured from the turn's entry at -z, so it is 0 there, pi / 2 at the far end
    // and pi at the exit.
    s = a + r * std::atan2(vx, -vz);
    horizontal = r - std::hypot(vx, vz);
  } else {
    const double vx = p.x + a, vz = p.z;
    s = 3 * a + t + r * std::atan2(-vx, vz);
    horizontal = r - std::hypot(vx, vz);
  }
  s = Wrap(s);
  if (sOut != nullptr) *sOut = s;
  // A step t on the slope covers only t * cos b in the plan, so dividing by the cosine restores
  // the banked offset. Either output may be null when the caller doesn't need it.
  if (tOut != nullptr) *tOut = horizontal / std::cos(Banking(s));
}

std::vector<double> TrackDescription::Rows(double straightStep, double turnStep) const {
  const double a = halfStraight_, t = turnLength_, w = layout_.bankTransition * 0.5;
  const double l = Length();
  std::vector<double> joints = {0.0, l};
  // Each joint brings the start and end of its bank change too, so no interval between rows
  // straddles a kink in the bank.
  for (double j : {a, a + t, 3 * a + t, 3 * a + 2 * t}) {
    joints.push_back(j - w);
    joints.push_back(j);
    joints.push_back(j + w);
  }
  joints.push_back(layout_.pitHalfLength);
  joints.push_back(l - layout_.pitHalfLength);
  joints.push_back(layout_.pitHalfLength + layout_.pitLeadLength);
  joints.push_back(l - layout_.pitHalfLength - layout_.pitLeadLength);
  std::sort(joints.begin(), joints.end());
  std::vector<double> rows;
  for (size_t i = 0; i + 1 < joints.size(); ++i) {
    const double from = joints[i], to = joints[i + 1];
    // Joints that coincide would otherwise give two rows at one distance.
    if (to - from < 1e-9) continue;
    // The middle of the interval is tested because its ends may be joints, where straight and turn
    // meet.
    const double step = Curvature(0.5 * (from + to)) != 0.0 ? turnStep : straightStep;
    // Rounding up keeps the spacing within the step: 148.65 m at 10 m gives 15 parts of 9.91 m.
    // The small allowance stops a rounding error from adding a part to an exact multiple.
    const int n = std::max(1, static_cast<int>(std::ceil((to - from) / step - 1e-9)));
    // The end is left to the next interval as its first row, which is also why the lap length
    // itself is not returned.
    for (int k = 0; k < n; ++k) rows.push_back(from + (to - from) * k / n);
  }
  return rows;
}

}  // namespace track
