// AIDatabase: lifecycle, derived data, the re-blend, lookups and spot tables. The file
// reader is in ai_db_file.cpp.
#include "ai/ai_db.h"

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/track_info.h"
#include "engine/math/math_routines.h"
#include "player/plrfile.h"
#include "presentation/weather.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_iterator.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The walk from the player's pit stall to the main path, and how far before the junction
// the pit entry lies.
constexpr int kPitEntrySteps = 700;
constexpr float kPitEntryLead = 20.0f;
// The scan keeps every waypoint this much further than the best outside distance.
constexpr float kScanSlack = 30.0f;
// Stands for no candidate yet. It is far beyond any track, and the reach squared from it, about
// 1e18, still fits a float.
constexpr float kNoBound = 1e9f;
// The height difference counts four times in the nearest-waypoint scan.
constexpr float kHeightWeight = 4.0f;

// Only good for comparing, since it is a squared distance. A waypoint 3 units above the position
// scores 4 * 9 = 36, the same as one 6 units away on the level, so a path at another height loses
// to one beside the position.
float WeightedDistanceSquared(const Vec3f& a, const Vec3f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dz * dz + kHeightWeight * dy * dy;
}

float HorizontalDistanceSquared(const Vec3f& a, const Vec3f& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// MakeTables zeroes each record, so all zeros means the file gave this slot nothing. The extra
// word is not looked at.
bool AllZero(const SpotRecord& r) {
  return r.position == Vec3f() && r.orientation == Vec3f();
}

}  // namespace

// The database is asked for hundreds of thousands of times a race minute (the drivers' plans,
// race control's order): a namespace-scope object spares every call the guard of a static
// constructed on first use. Its constructor reads nothing else, so it may be built before
// main, and it outlives every manager first used during the game.
namespace {
AIDatabase gDatabase;
}  // namespace

AIDatabase& GetAIDatabase() { return gDatabase; }

AIDatabase::AIDatabase() { SetDefaults(); }
AIDatabase::~AIDatabase() = default;

// Runs from the constructor and again at the start of Init, so no value of an earlier track
// survives. The three counts must be set before SetBranchRanges, which derives the branch numbers
// from them. Clearing waypoints_ leaves pointers held elsewhere dangling, which is why Init has
// the cars look theirs up again.
void AIDatabase::SetDefaults() {
  paceCarRelease[0] = 0.8f;
  paceCarRelease[1] = 0.87f;
  outsideAdjustment = -0.5f;
  insideAdjustment = -1.0f;
  grooveHeight = 0.04f;
  trackTypeFactor = 0.8f;
  slowCarFloor = 20.0f;
  ruleCheck = 0;
  delayPitCrewLoad = 0;
  fileTrackType = 0;
  speedOffset = 0.0f;
  tireWearMulti = 1.0f;
  grooveWidth = 4.5f;
  grooveWidthWet = 4.0f;
  aiRange = 0.1f;
  skill = 1.0f;
  worstAdjust = 0.8f;
  midAdjust = 1.0f;
  bestAdjust = 1.2f;
  waypointCount = 0;
  lapLength = 3.0f;
  sector1Length = 1.0f;
  sector2Length = 2.0f;
  referenceLapTime = -1.0f;
  fuelUse = 0.0f;
  pitLaneCount = 1;
  startingGridCount = kMinGridSpots;
  pitSpotCount = kPitSpots;
  garageSpotCount = 1;
  pitLanePaths[0] = 7;
  pitLanePaths[1] = 8;
  leftHandedPits = true;
  updatePhase = 0;
  appliedGrip = 1.0f;
  updateCursor = -1;
  SetBranchRanges();
  waypoints_.clear();
  FreeTables();
  path_[0] = '\0';
  playerPitEntryDistance_ = 0.0f;
  hasPlayerPitEntry_ = false;
}

// Branch ids run on from each other: 0 is the main path, then come the pit lanes, one path per
// grid slot and one per pit spot. With the default counts 1, 10 and 44 the grid paths start at 2,
// the pit spots at 12, and the end is 56. Call this again after a change to any of the three
// counts.
void AIDatabase::SetBranchRanges() {
  firstPitLaneBranch = 1;
  firstGridBranch = pitLaneCount + 1;
  firstPitSpotBranch = firstGridBranch + startingGridCount;
  branchEnd = firstPitSpotBranch + pitSpotCount;
}

void AIDatabase::FreeTables() {
  grid_.clear();
  pits_.clear();
  garages_.clear();
  teleports_.clear();
}

// Old records are dropped, not carried over, so anything read into the tables earlier is lost. The
// teleport table has the size of the grid, and the garage table holds garageSpotCount records for
// each pit spot.
void AIDatabase::MakeTables() {
  FreeTables();
  grid_.assign(static_cast<size_t>(startingGridCount), SpotRecord());
  teleports_.assign(static_cast<size_t>(startingGridCount), SpotRecord());
  pits_.assign(static_cast<size_t>(pitSpotCount), SpotRecord());
  garages_.assign(static_cast<size_t>(pitSpotCount) * static_cast<size_t>(garageSpotCount), SpotRecord());
}

// Two straight lines meeting at strength 100: worstAdjust at 70, midAdjust at 100, bestAdjust at
// 120. With the defaults, 85 gives 0.9 and 110 gives 1.1. Strengths outside 70 to 120 are not
// clamped but continue the line, so 40 gives 0.6.
float AIDatabase::SkillForStrength(int strength) const {
  if (strength <= 100) {
    const float f = static_cast<float>(strength - 70) / 30.0f;
    return (1.0f - f) * worstAdjust + f * midAdjust;
  }
  const float f = static_cast<float>(strength - 100) * 0.05f;
  return (1.0f - f) * midAdjust + f * bestAdjust;
}

void AIDatabase::Init() {
  TRACE(2, "Entered AIDatabase::Init()");
  SetDefaults();
  PlayerFile& profile = GetPlayerFile();
  const char* path = profile.scene.aiDatabaseFile.Get();
  if (path == nullptr) path = "";
  // path_ has kPathSize + 1 bytes, so a path of exactly kPathSize characters is still read.
  if (std::strlen(path) > static_cast<size_t>(kPathSize)) {
    TRACE(1, "AI waypoint file path longer than %d characters: not read", kPathSize);
  } else if (path[0] != '\0') {
    ReadWaypointFile(path);
  }
  // Also without a file: no car keeps a waypoint of the previous track.
  FindCarsPitSpotWaypoints();
  int strength = profile.game.aiDriverStrength.Get();
  const int type = profile.game.settingsType.Get();
  if (type == 8) {
    strength = profile.game.aiDriverStrengthCareer.Get();
  } else if (type == 4) {
    strength = profile.game.aiDriverStrengthChampionship.Get();
  }
  // Must follow the file read, because the file may replace the three adjust values this is
  // computed from.
  skill = SkillForStrength(strength);
}

// One minus the mean of the two wetness values: 0.2 on the path and 0.6 off it give a grip of 0.6.
float AIDatabase::ComputeGrip() {
  const Weather& weather = GetWeather();
  return 1.0f - (weather.GetOnPathWetness() + weather.GetOffPathWetness()) / 2.0f;
}

void AIDatabase::Restart() {
  // The session's own track type: TrackInfo reads it only after this Restart.
  RestartWith(ComputeGrip(), TrackInfo::LookUpTrackType());
}

// Derives everything again in one go, where UpdateWith spreads part of the work over ticks. The
// order matters: the distances along the pit lanes need the segment lengths, and the player's pit
// entry is found by following the links that LinkPitSpots and LinkPitLaneToMain set.
void AIDatabase::RestartWith(float grip, int trackType) {
  // (1) Factors of the track type.
  switch (trackType) {
    case TrackInfo::kSuperspeedway:
      trackTypeFactor = 0.9f;
      slowCarFloor = 18.0f;
      break;
    case TrackInfo::kShortTrack:
      trackTypeFactor = 0.5f;
      slowCarFloor = 15.0f;
      break;
    case TrackInfo::kRoadCourse:
      trackTypeFactor = 0.8f;
      slowCarFloor = 15.0f;
      break;
    // The same two values as in SetDefaults. Every case sets both, so nothing stays from the
    // previous track type.
    default:
      trackTypeFactor = 0.8f;
      slowCarFloor = 20.0f;
      break;
  }
  ruleCheck = 0;
  // (2) Grip.
  appliedGrip = grip;
  // (3) Markers, racing lines, geometry.
  for (Waypoint& w : waypoints_) {
    // Markers placed during running are expired, while permanent ones stay in force across
    // restarts.
    if (!w.HasPermanentMarker()) w.markerExpiry = -1.0f;
    w.BlendRacingLine(grip);
  }
  // Kept apart from the blend loop so that every racing point is final before any geometry is
  // taken from it. UpdateWith keeps the same separation with its phases.
  for (Waypoint& w : waypoints_) w.ComputeGeometry();
  // (4) Segment data, branch distances, lane runs.
  for (Waypoint& w : waypoints_) w.ComputeSegmentData();
  ComputeCurvatures(nullptr);
  ComputeBranchDistances();
  for (Waypoint& w : waypoints_) w.ComputeLaneRunLengths();
  // (5)
  updateCursor = -1;
  // A re-blend still under way is dropped, since every waypoint has just been given the new grip.
  updatePhase = 0;
  // (6), (7), (8)
  LinkPitSpots();
  LinkPitLaneToMain();
  ComputePlayerPitEntryDistance();
}

// Gives pit-lane waypoints their distance from the start of the lane by adding segment lengths,
// then lends pit-spot waypoints a distance from the lane next to them. Segments of 10 and 12 give
// the first three waypoints 0, 10 and 22. The second loop reads the results of the first, so the
// two can't be merged.
void AIDatabase::ComputeBranchDistances() {
  const int limit = static_cast<int>(waypoints_.size());
  // Main-path waypoints start the walks along the branches they lead into.
  for (Waypoint& w : waypoints_) {
    Waypoint* b = w.branch;
    // Only links from the main path start a walk. Grid and pit-spot paths have ids from
    // firstGridBranch up and are left out.
    if (b == nullptr || w.branchId != 0 || b->branchId < 0 || b->branchId >= firstGridBranch) continue;
    b->branchDistance = 0.0f;
    Waypoint* cur = b;
    for (int steps = 0; steps < limit; ++steps) {
      Waypoint* n = cur->next;
      // Where a lane runs into another path, that path's waypoint has a different prev, and going
      // on would overwrite distances there. The walk also ends when it comes round to its start,
      // and the step limit ends it if the links circle without passing the start.
      if (n == nullptr || n->prev != cur || n == b) break;
      n->branchDistance = cur->branchDistance + cur->segmentLength;
      cur = n;
    }
  }
  // Pit-spot waypoints take the distance of the pit lane beside them, once that is known.
  for (Waypoint& w : waypoints_) {
    Waypoint* b = w.branch;
    if (b == nullptr || b->branchId < firstPitSpotBranch) continue;
    const Waypoint* nearest = nullptr;
    float best = FLT_MAX;
    for (const Waypoint& p : waypoints_) {
      if (p.branchId != b->pitLane) continue;
      const float d = DistanceSquared(p.position, b->position);
      if (d < best) {
        best = d;
        nearest = &p;
      }
    }
    // With no waypoint on the named pit lane the distance stays as it was.
    if (nearest == nullptr) continue;
    // The mean of the nearest waypoint and the one before it: 40 and 30 give 35. Without a
    // previous waypoint the nearest one's own distance results.
    const float before = nearest->prev != nullptr ? nearest->prev->branchDistance : nearest->branchDistance;
    b->branchDistance = (nearest->branchDistance + before) / 2.0f;
  }
}

// Points each pit-spot waypoint at a waypoint of its pit lane, replacing the link from the file.
// If the lane has no waypoints, the file's link stays.
void AIDatabase::LinkPitSpots() {
  for (Waypoint& w : waypoints_) {
    if (w.branchId < firstPitSpotBranch) continue;
    Waypoint* p = FindWaypointOnBranch(w.position, w.pitLane);
    if (p == nullptr) continue;
    w.branch = p;
    w.branchIndex = IndexOf(p);
    // The stall's sideways offset from the lane waypoint, measured along its perp and ignoring
    // height. With perp (1, 0, 0) and a stall 6 units towards negative x it is -6.
    // IsPlayerPitOnLeft takes values up to zero as left.
    w.dryLateral = (w.position.x - p->position.x) * p->perp.x + (w.position.z - p->position.z) * p->perp.z;
  }
}

// Gives waypoints of the first pit lane a link to the main path where the lane runs inside the
// main path's width. Links already present are kept, including those from an earlier Restart.
void AIDatabase::LinkPitLaneToMain() {
  for (Waypoint& w : waypoints_) {
    if (w.branchId != 1 || w.branch != nullptr) continue;
    Waypoint* main = nullptr;
    float best = FLT_MAX;
    for (Waypoint& m : waypoints_) {
      if (m.branchId != 0) continue;
      const float d = HorizontalDistanceSquared(m.position, w.position);
      if (d < best) {
        best = d;
        main = &m;
      }
    }
    w.branch = nullptr;
    w.branchIndex = -1;
    if (main == nullptr || main->prev == nullptr) continue;
    const float lateral = (w.position.x - main->position.x) * main->perp.x + (w.position.z - main->position.z) * main->perp.z;
    // widths[0] bounds the negative side and widths[1] the positive one, both as positive numbers.
    // With both at 5, an offset of -3 is linked and one of 6 is not.
    const bool within = lateral < 0.0f ? -lateral <= main->widths[0] : lateral <= main->widths[1];
    if (within) {
      w.branch = main;
      w.branchIndex = IndexOf(main);
    }
  }
}

// Goes from the player's stall waypoint to its pit lane and back along prev links until the main
// path is reached. A junction at path distance 1500 gives 1480. The flag is needed because 0 is a
// possible distance and can't stand for no result.
void AIDatabase::ComputePlayerPitEntryDistance() {
  hasPlayerPitEntry_ = false;
  playerPitEntryDistance_ = 0.0f;
  VehicleSlot* player = GetDynMan().GetPlayerSlot();
  if (player == nullptr) return;
  if (player->GetPitSpotWaypoint() == nullptr) player->FindPitSpotWaypoint();
  const Waypoint* w = player->GetPitSpotWaypoint();
  if (w == nullptr) return;
  // LinkPitSpots made this link, so the walk begins on the pit lane. Without a link the loop does
  // not run and the flag stays false.
  w = w->branch;
  for (int steps = 0; w != nullptr && steps < kPitEntrySteps; ++steps) {
    if (w->branchId == 0) {
      playerPitEntryDistance_ = w->pathDistance - kPitEntryLead;
      hasPlayerPitEntry_ = true;
      return;
    }
    w = w->prev;
  }
}

void AIDatabase::Update() { UpdateWith(ComputeGrip()); }

// Spreads a re-blend over ticks: three passes over the waypoints, kBlendStep of them per call,
// each pass finished before the next starts. With 50 waypoints a pass takes 3 calls and the whole
// re-blend 9, the first being the call that notices the change. A cursor of -1 means idle.
void AIDatabase::UpdateWith(float grip) {
  if (updateCursor == -1) {
    // Compared with the grip last applied and not with the last tick's, so a slow drift adds up
    // until it passes the tolerance.
    if (std::fabs(grip - appliedGrip) <= kGripTolerance) return;
    updateCursor = 0;
    appliedGrip = grip;
    updatePhase = 0;
  }
  const int count = static_cast<int>(waypoints_.size());
  const int end = std::min(updateCursor + kBlendStep, count);
  for (int i = updateCursor; i < end; ++i) {
    Waypoint& w = waypoints_[static_cast<size_t>(i)];
    if (updatePhase == 0) {
      w.BlendRacingLine(grip);
    } else if (updatePhase == 1) {
      w.ComputeGeometry();
    } else {
      w.ComputeSegmentData();
      // Handles this waypoint alone. A null argument would redo the whole track within one tick.
      ComputeCurvatures(&w);
    }
  }
  updateCursor = end;
  // With no waypoints each call completes a pass at once, and the third returns to idle.
  if (updateCursor >= count) {
    updateCursor = 0;
    if (++updatePhase > 2) {
      updatePhase = 0;
      updateCursor = -1;
    }
  }
}

void AIDatabase::Post() {
  FreeTables();
  waypoints_.clear();
  waypointCount = 0;
  referenceLapTime = -1.0f;
  // Last, so that the cars search the emptied array and give up pointers into the old one.
  FindCarsPitSpotWaypoints();
}

// --- Waypoint lookups ---------------------------------------------------------------------

Waypoint* AIDatabase::GetWaypoint(int index) {
  // A missing link is stored as -1, so it comes back as null here.
  if (index < 0 || index >= static_cast<int>(waypoints_.size())) return nullptr;
  return &waypoints_[static_cast<size_t>(index)];
}

const Waypoint* AIDatabase::GetWaypoint(int index) const {
  if (index < 0 || index >= static_cast<int>(waypoints_.size())) return nullptr;
  return &waypoints_[static_cast<size_t>(index)];
}

// Lookups test a hint with this before following it: null, or a pointer outside the present array,
// gives -1.
int AIDatabase::IndexOf(const Waypoint* w) const {
  if (w == nullptr || waypoints_.empty() || w < waypoints_.data() || w >= waypoints_.data() + waypoints_.size()) return -1;
  return static_cast<int>(w - waypoints_.data());
}

// The lane count has to be tested because with a single pit lane, id 2 is already the first grid
// path.
bool AIDatabase::IsScanned(const Waypoint& w) const {
  return w.branchId == 0 || w.branchId == 1 || (w.branchId == 2 && pitLaneCount >= 2);
}

// Tries the cheap answer first: walk from the hint to a local minimum and return it if its cell
// holds the position. Otherwise the whole array is scanned, first for the nearest waypoint and
// then, if its cell misses too, for the smallest distance outside a cell. The result is null only
// if there is no usable hint and no scanned waypoint.
Waypoint* AIDatabase::FindNearestWaypoint(const Vec3f& position, const Waypoint* hint) {
  if (waypoints_.empty()) return nullptr;
  float bound = kNoBound;
  Waypoint* best = nullptr;
  const int limit = static_cast<int>(waypoints_.size());
  // (1) Downhill from the hint along next links, then along previous links.
  if (hint != nullptr && IndexOf(hint) >= 0) {
    Waypoint* w = GetWaypoint(IndexOf(hint));
    float d = HorizontalDistanceSquared(w->position, position);
    for (int steps = 0; steps < limit && w->next != nullptr; ++steps) {
      const float dn = HorizontalDistanceSquared(w->next->position, position);
      // Strictly nearer is required, so equal distances end the walk instead of carrying it on.
      if (!(dn < d)) break;
      d = dn;
      w = w->next;
    }
    for (int steps = 0; steps < limit && w->prev != nullptr; ++steps) {
      const float dp = HorizontalDistanceSquared(w->prev->position, position);
      if (!(dp < d)) break;
      d = dp;
      w = w->prev;
    }
    const float outside = w->DistanceOutsideCell(position);
    // A negative value means the position lies inside the cell. Any other value becomes the bound
    // the scan has to beat.
    if (outside < 0.0f) return w;
    bound = outside;
    best = w;
  }
  // (2) The scan of the main path and the pit lanes for the nearest waypoint; (3) it is the
  // answer when its cell holds the position, so the outside distances are only needed when
  // it does not.
  Waypoint* nearest = nullptr;
  float nearestDistance = FLT_MAX;
  for (Waypoint& w : waypoints_) {
    if (!IsScanned(w)) continue;
    const float d = WeightedDistanceSquared(w.position, position);
    if (d < nearestDistance) {
      nearestDistance = d;
      nearest = &w;
    }
  }
  if (nearest == nullptr) return best;
  if (nearest->DistanceOutsideCell(position) < 0.0f) return nearest;
  // The smallest outside distance among the waypoints within reach of the best so far.
  for (Waypoint& w : waypoints_) {
    if (bound <= 0.0f) break;
    if (!IsScanned(w)) continue;
    // Spares the cell test for waypoints too far off to win. With a bound of 5 the reach is 35, so
    // weighted squares of 1225 and more are skipped. The reach shrinks as better waypoints turn
    // up.
    const float reach = bound + kScanSlack;
    if (!(WeightedDistanceSquared(w.position, position) < reach * reach)) continue;
    const float outside = w.DistanceOutsideCell(position);
    if (outside < bound) {
      bound = outside;
      best = &w;
    }
  }
  return best != nullptr ? best : nearest;
}

// Returns the waypoint at or ahead of the position, not simply the nearest. It measures to racing
// points, where FindNearestWaypoint uses positions. Null means the branch has no waypoints.
Waypoint* AIDatabase::FindWaypointOnBranch(const Vec3f& position, int branchId) {
  Waypoint* nearest = nullptr;
  float best = FLT_MAX;
  for (Waypoint& w : waypoints_) {
    if (w.branchId != branchId) continue;
    const float d = DistanceSquared(w.racingPoint, position);
    if (d < best) {
      best = d;
      nearest = &w;
    }
  }
  if (nearest == nullptr) return nullptr;
  // The direction can still be zero, in which case the delta gives the sense of travel.
  const Vec3f along = LengthSquared(nearest->direction) > 0.0f ? nearest->direction : nearest->delta;
  // A negative product means the position is already past the nearest waypoint: 3 units past gives
  // -3 with a unit direction, and the next one is returned if there is one.
  if (Dot(nearest->racingPoint - position, along) >= 0.0f || nearest->next == nullptr) return nearest;
  return nearest->next;
}

// Follows a moving position cheaply by walking from the last result. It returns the nearest
// waypoint found and does not step ahead as FindWaypointOnBranch does, which takes over when the
// hint can't be used.
Waypoint* AIDatabase::TrackWaypointOnBranch(const Vec3f& position, int branchId, const Waypoint* hint) {
  if (hint != nullptr && IndexOf(hint) >= 0) {
    Waypoint* w = GetWaypoint(IndexOf(hint));
    // One branch link is followed, so a hint on the main path where a pit lane leaves it can lead
    // onto that lane.
    if (w->branchId != branchId && w->branch != nullptr) w = w->branch;
    if (w->branchId == branchId) {
      const int limit = static_cast<int>(waypoints_.size());
      float d = DistanceSquared(w->racingPoint, position);
      // Walks backwards first, then forwards from where that walk stopped.
      for (Waypoint* Waypoint::*link : {&Waypoint::prev, &Waypoint::next}) {
        for (int steps = 0; steps < limit; ++steps) {
          Waypoint* n = w->*link;
          // The walk keeps to the branch: a branch's first waypoint links back to the path
          // it leaves, which may still lie nearer.
          if (n == nullptr || n->branchId != branchId) break;
          const float dn = DistanceSquared(n->racingPoint, position);
          if (!(dn < d)) break;
          d = dn;
          w = n;
        }
      }
      return w;
    }
  }
  return FindWaypointOnBranch(position, branchId);
}

// Without a player or an assigned stall the file's flag decides. Otherwise the side is measured
// from the stall to its lane waypoint, as in LinkPitSpots.
bool AIDatabase::IsPlayerPitOnLeft() const {
  VehicleSlot* player = GetDynMan().GetPlayerSlot();
  if (player == nullptr || player->GetPitSpotIndex() < 0) return leftHandedPits;
  const Waypoint* w = player->GetPitSpotWaypoint();
  if (w == nullptr || w->branch == nullptr) return true;
  const Waypoint* p = w->branch;
  const float lateral = (w->position.x - p->position.x) * p->perp.x + (w->position.z - p->position.z) * p->perp.z;
  return lateral <= 0.0f;
}

// --- Spots ----------------------------------------------------------------------------------

bool AIDatabase::LookUp(const std::vector<SpotRecord>& table, int slot, Vec3f* position, Vec3f* orientation,
                        const char* what) const {
  // Both outputs are written even on failure, so callers that ignore the result get zeros and not
  // leftovers.
  if (slot < 0 || slot >= static_cast<int>(table.size())) {
    TRACE(1, "No %s spot %d (table of %d)", what, slot, static_cast<int>(table.size()));
    *position = Vec3f();
    *orientation = Vec3f();
    return false;
  }
  *position = table[static_cast<size_t>(slot)].position;
  *orientation = table[static_cast<size_t>(slot)].orientation;
  return true;
}

// A slot inside the table always succeeds, with a position worked out if the file gave none.
bool AIDatabase::GetGridSpot(int slot, Vec3f* position, Vec3f* orientation) const {
  if (!LookUp(grid_, slot, position, orientation, "grid")) return false;
  if (!AllZero(grid_[static_cast<size_t>(slot)])) return true;
  // An undefined slot continues its side of the grid from the two defined slots before it.
  int k = slot - 2;
  while (k >= 0 && AllZero(grid_[static_cast<size_t>(k)])) k -= 2;
  // Steps of two keep to one side of the grid. For slot 12 with slots 0 to 9 defined, k is 8, and
  // the gap from 6 to 8 is added (12 - 8) / 2 = 2 times. With fewer than two defined slots in that
  // row, the pole's record is used.
  if (k >= 2 && !AllZero(grid_[static_cast<size_t>(k - 2)])) {
    const SpotRecord& a = grid_[static_cast<size_t>(k)];
    const SpotRecord& b = grid_[static_cast<size_t>(k - 2)];
    *position = a.position + (a.position - b.position) * (static_cast<float>(slot - k) / 2.0f);
    *orientation = a.orientation;
  } else {
    *position = grid_[0].position;
    *orientation = grid_[0].orientation;
  }
  return true;
}

bool AIDatabase::GetTeleportSpot(int slot, Vec3f* position, Vec3f* orientation) const {
  return LookUp(teleports_, slot, position, orientation, "teleport");
}

bool AIDatabase::GetPitSpot(int team, Vec3f* position, Vec3f* orientation) const {
  return LookUp(pits_, team, position, orientation, "pit");
}

bool AIDatabase::GetGarageSpot(int team, int /*garage*/, Vec3f* position, Vec3f* orientation) const {
  // A car's garage is its pit stall.
  return LookUp(pits_, team, position, orientation, "garage");
}

TrackSpot AIDatabase::ToTrackSpot(const Vec3f& position, const Vec3f& orientation) {
  TrackSpot spot;
  spot.position = position;
  EulerToMatrix(orientation, spot.orientation);
  return spot;
}

SpotRecord AIDatabase::FromTrackSpot(const TrackSpot& spot) {
  SpotRecord r;
  r.position = spot.position;
  MatrixToEuler(spot.orientation, r.orientation);
  return r;
}

TrackSpot AIDatabase::GetGridSpot(int startingPlace) const {
  Vec3f p, o;
  // A car not placed yet (place 0) stands on the pole's spot until it is.
  const int slot = startingPlace >= 1 && startingPlace <= static_cast<int>(grid_.size()) ? startingPlace - 1 : 0;
  // The result is not checked: an empty table leaves zeros, which become a spot at the origin.
  GetGridSpot(slot, &p, &o);
  return ToTrackSpot(p, o);
}

TrackSpot AIDatabase::GetPitSpot(int index) const {
  Vec3f p, o;
  GetPitSpot(index, &p, &o);
  return ToTrackSpot(p, o);
}

TrackSpot AIDatabase::GetGarageSpot(int index) const {
  Vec3f p, o;
  GetGarageSpot(index, 0, &p, &o);
  return ToTrackSpot(p, o);
}

float AIDatabase::OffsetAlongPitHeading(int index, const Vec3f& point) const {
  Vec3f position, angles;
  if (!GetPitSpot(index, &position, &angles)) return 0.0f;
  const TrackSpot spot = ToTrackSpot(position, angles);
  // A spot faces along -z, as a car standing on it does.
  const Vec3f z = spot.orientation.Column(2);
  // Dividing by this ground-plane length keeps the offset in true units when the spot is pitched.
  const float length = std::sqrt(z.x * z.x + z.z * z.z);
  if (!(length > 1e-6f)) return 0.0f;
  // An unrotated spot at the origin has z = (0, 0, 1), so a point at z = -4 lies 4 beyond it.
  return -((point.x - position.x) * z.x + (point.z - position.z) * z.z) / length;
}

void AIDatabase::ResetSpots() { MakeTables(); }

void AIDatabase::SetSpots(const std::vector<TrackSpot>& grid, const std::vector<TrackSpot>& pits,
                          const std::vector<TrackSpot>& garages) {
  // Tables are made only when both are empty. Entries past a table's end are ignored, and records
  // without an entry keep their values.
  if (grid_.empty() && pits_.empty()) MakeTables();
  for (size_t i = 0; i < grid.size() && i < grid_.size(); ++i) grid_[i] = FromTrackSpot(grid[i]);
  for (size_t i = 0; i < pits.size() && i < pits_.size(); ++i) pits_[i] = FromTrackSpot(pits[i]);
  for (size_t i = 0; i < garages.size() && i < garages_.size(); ++i) garages_[i] = FromTrackSpot(garages[i]);
}

// Must run whenever waypoints_ is refilled or cleared, because the slots hold pointers into it.
void AIDatabase::FindCarsPitSpotWaypoints() {
  VehicleIterator it;
  DynMan& dyn = GetDynMan();
  for (int id = it.First(); !it.AtEnd(); id = it.Next()) {
    VehicleSlot* slot = dyn.GetSlotById(id);
    if (slot != nullptr) slot->FindPitSpotWaypoint();
  }
}

