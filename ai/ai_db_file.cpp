// AIDatabase's waypoint-file reader: sections, track keys and the waypoint records
// (docs/waypoint-file.md).
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/ai_db.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "shell/trace_log.h"

namespace {

// The part of the file that ReadLines is in. kNone covers track keys and waypoint records, which
// stand outside the bracketed sections.
enum class Section { kNone, kFeatures, kGrid, kTeleport, kPits };

// The grid and teleport slots and the pit team slots a section may fill.
constexpr int kSectionGridSlots = 10;
constexpr int kSectionTeamSlots = 44;
// The settings type (game mode) whose drawing uses "wp_alpha".
constexpr int kDrivingSchool = 6;

// Reads `count` (1..4) floats; present only when every value scans and is finite.
bool ReadFloats(LineParser& p, const char* key, int count, float* out) {
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float* ptr[4] = {nullptr, nullptr, nullptr, nullptr};
  // Only the first `count` pointers are set, and the others go to the parser as null.
  for (int i = 0; i < count; ++i) ptr[i] = &v[i];
  if (p.GetFloats(key, ptr[0], ptr[1], ptr[2], ptr[3]) != 1) return false;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  // Copied only once all values have passed, so a refused or absent key leaves the caller's old
  // values whole.
  for (int i = 0; i < count; ++i) out[i] = v[i];
  return true;
}

bool ReadFloat(LineParser& p, const char* key, float* out) { return ReadFloats(p, key, 1, out); }

bool ReadVector(LineParser& p, const char* key, Vec3f* out) {
  float v[3];
  if (!ReadFloats(p, key, 3, v)) return false;
  *out = Vec3f(v[0], v[1], v[2]);
  return true;
}

// Works like ReadFloats, including leaving `out` untouched on failure. ReadLines relies on that to
// keep the current slot from line to line.
bool ReadInts(LineParser& p, const char* key, int count, int* out) {
  int v[4] = {0, 0, 0, 0};
  int* ptr[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int i = 0; i < count; ++i) ptr[i] = &v[i];
  if (p.GetInts(key, ptr[0], ptr[1], ptr[2], ptr[3]) != 1) return false;
  for (int i = 0; i < count; ++i) out[i] = v[i];
  return true;
}

bool ReadInt(LineParser& p, const char* key, int* out) { return ReadInts(p, key, 1, out); }

// A [Features] count within its limits; outside them the key is refused and the old value
// kept.
void ReadCount(LineParser& p, const char* key, int lowest, int refusedBelow, int refusedAbove, int32_t* value) {
  int v = 0;
  if (!ReadInt(p, key, &v)) return;
  // Too many is refused, while too few is raised to `lowest`. startinggrid=70 keeps the old count,
  // startinggrid=6 becomes 10, and pitlanes=-1 is refused because its lower limit is 0.
  if (v < refusedBelow || v > refusedAbove) {
    TRACE(1, "Waypoint file: %s=%d refused (allowed up to %d)", key, v, refusedAbove);
    return;
  }
  *value = v < lowest ? lowest : v;
}

}  // namespace

// Replaces the waypoints and tables with those of the file. If the file can't be opened they stay
// as they were, though path_ already names the new file. The tuning values are not reset here, so
// keys the file lacks keep what they had.
bool AIDatabase::ReadWaypointFile(const char* path) {
  if (path == nullptr || std::strlen(path) > static_cast<size_t>(kPathSize)) {
    TRACE(1, "AI waypoint file path longer than %d characters: not read", kPathSize);
    return false;
  }
  // Fits because the length was checked above and path_ has room for the terminator.
  std::strcpy(path_, path);
  DataFile file;
  if (!file.OpenRead(path, true)) {
    TRACE(2, "Could not open AI waypoint file %s", path);
    return false;
  }
  waypoints_.clear();
  waypointCount = 0;
  // Made from the present counts, so that spot sections have records to fill even if the file has
  // no [Features].
  MakeTables();
  leftHandedPits = true;
  ReadLines(file);
  file.Close();
  // The cars' pointers referred to the array just replaced.
  FindCarsPitSpotWaypoints();
  return true;
}

// Reads line by line with two pieces of state: the section, and the index of the waypoint being
// filled. Inside a section every line belongs to it until an empty line, so a header directly
// after section lines is not recognised.
void AIDatabase::ReadLines(DataFile& file) {
  LineParser p;
  Section section = Section::kNone;
  int slot = -1;
  int current = -1;  // the waypoint the keys go into
  bool countRead = false;
  while (file.ReadLine(p.RawLine(), LineParser::kLineSize) != nullptr) {
    if (section != Section::kNone) {
      const int kind = p.Prepare();
      if (kind == LineParser::kEmpty) {
        if (section == Section::kFeatures) {
          // The counts are now known, so the tables get their final size. This zeroes them, so
          // [Features] has to come before the spot sections or their records are lost.
          MakeTables();
          SetBranchRanges();
        }
        section = Section::kNone;
        continue;
      }
      if (kind == LineParser::kCommentOnly) continue;
      if (section == Section::kFeatures) {
        ReadCount(p, "pitlanes", 0, 0, kMaxPitLanes, &pitLaneCount);
        ReadCount(p, "startinggrid", kMinGridSpots, INT32_MIN, kMaxGridSpots, &startingGridCount);
        ReadCount(p, "pitspots", kPitSpots, INT32_MIN, kMaxPitSpotCount, &pitSpotCount);
        ReadCount(p, "garagespots", 1, INT32_MIN, kMaxGarageSpots, &garageSpotCount);
      } else if (section == Section::kPits) {
        // The index line selects the record for the lines after it. On other lines the slot keeps
        // its value.
        ReadInt(p, "TeamIndex", &slot);
        Vec3f v;
        if (slot >= 0 && slot < kSectionTeamSlots && slot < static_cast<int>(pits_.size())) {
          if (ReadVector(p, "PitPos", &v)) pits_[static_cast<size_t>(slot)].position = v;
          if (ReadVector(p, "PitOri", &v)) pits_[static_cast<size_t>(slot)].orientation = v;
        }
      } else {
        // [GRID] and [TELEPORT] use the same keys and differ only in the table they fill.
        std::vector<SpotRecord>& table = section == Section::kGrid ? grid_ : teleports_;
        ReadInt(p, "GridIndex", &slot);
        Vec3f v;
        // Slots from 10 up are skipped even if the grid is larger. For the grid table GetGridSpot
        // works those places out from the slots before them.
        if (slot >= 0 && slot < kSectionGridSlots && slot < static_cast<int>(table.size())) {
          if (ReadVector(p, "Pos", &v)) table[static_cast<size_t>(slot)].position = v;
          if (ReadVector(p, "Ori", &v)) table[static_cast<size_t>(slot)].orientation = v;
        }
      }
      continue;
    }
    // Headers are found in the raw line, case-sensitively.
    const char* raw = p.RawLine();
    if (std::strstr(raw, "[Features]") != nullptr) {
      section = Section::kFeatures;
      continue;
    }
    if (std::strstr(raw, "[GRID]") != nullptr || std::strstr(raw, "[TELEPORT]") != nullptr ||
        std::strstr(raw, "[PITS]") != nullptr) {
      section = std::strstr(raw, "[GRID]") != nullptr       ? Section::kGrid
                : std::strstr(raw, "[TELEPORT]") != nullptr ? Section::kTeleport
                                                            : Section::kPits;
      // Position lines before the section's first index line are ignored, instead of landing in a
      // slot of the previous section.
      slot = -1;
      continue;
    }
    const int kind = p.Prepare();
    if (kind == LineParser::kEmpty || kind == LineParser::kCommentOnly) continue;
    // Outside the sections, a line of this kind ends the reading of the whole file.
    if (kind == LineParser::kNoWord) break;
    int count = 0;
    if (ReadInt(p, "number_waypoints", &count)) {
      if (count < 0 || count > kMaxWaypoints) {
        TRACE(1, "Waypoint file: number_waypoints=%d refused (allowed 0 to %d)", count, kMaxWaypoints);
      } else {
        // The array gets its full size here, before any record, and does not grow afterwards, so
        // the pointers FinishRead takes into it stay valid. The key must precede the records,
        // since without it `current` is -1 and waypoint keys are ignored.
        waypoints_.assign(static_cast<size_t>(count), Waypoint());
        waypointCount = count;
        // A count of 0 is accepted but treated like a missing one, so FinishRead builds its
        // substitute path.
        countRead = count > 0;
        current = count > 0 ? 0 : -1;
      }
    } else {
      ReadTrackKey(p);
    }
    if (current >= 0) {
      Waypoint& w = waypoints_[static_cast<size_t>(current)];
      ReadWaypointKeys(p, w);
      int ptrs[3];
      // wp_ptrs closes a record, so it must be the record's last key: anything after it goes into
      // the next waypoint.
      if (ReadInts(p, "wp_ptrs", 3, ptrs)) {
        // Stored as plain indices, because a record may refer to one further down that has not
        // been read. FinishRead turns them into pointers.
        w.prevIndex = ptrs[0];
        w.nextIndex = ptrs[1];
        w.branchIndex = ptrs[2];
        if (++current >= waypointCount) break;  // lines after the last record are not read
      }
    }
  }
  // The file may end without an empty line after [Features], and its counts must still take
  // effect.
  if (section == Section::kFeatures) {
    MakeTables();
    SetBranchRanges();
  }
  // `current` also equals the number of records closed by wp_ptrs, since it moves on only there.
  FinishRead(countRead, current < 0 ? 0 : current);
}

// Takes at most one track key from a line and returns false if none is there. A refused value
// leaves its field alone.
bool AIDatabase::ReadTrackKey(LineParser& p) {
  int i2[2];
  float f2[2];
  int i = 0;
  float f = 0.0f;
  // The first key present in this order is the one stored.
  if (ReadInts(p, "pitlanepaths", 2, i2)) {
    pitLanePaths[0] = i2[0];
    pitLanePaths[1] = i2[1];
  } else if (ReadInt(p, "LeftHandedPits", &i)) {
    leftHandedPits = i != 0;
  } else if (ReadFloat(p, "WorstAdjust", &f)) {
    // The worst factor is held at 0.8 or more and the best at 1.2 or less, so 0.5 is stored as
    // 0.8. The middle one is taken as it stands.
    worstAdjust = f < 0.8f ? 0.8f : f;
  } else if (ReadFloat(p, "MidAdjust", &f)) {
    midAdjust = f;
  } else if (ReadFloat(p, "BestAdjust", &f)) {
    bestAdjust = f > 1.2f ? 1.2f : f;
  } else if (ReadFloat(p, "AIRange", &f)) {
    aiRange = f;
  } else if (ReadFloat(p, "lap_length", &f)) {
    lapLength = f;
  } else if (ReadFloat(p, "sector_1_length", &f)) {
    sector1Length = f;
  } else if (ReadFloat(p, "sector_2_length", &f)) {
    sector2Length = f;
  } else if (ReadFloat(p, "FuelUse", &f)) {
    fuelUse = f;
  } else if (ReadFloat(p, "TireWearMulti", &f)) {
    tireWearMulti = f;
  } else if (ReadFloat(p, "SpeedOffset", &f)) {
    speedOffset = f;
  } else if (ReadInt(p, "TrackType", &i)) {
    fileTrackType = i;
  } else if (ReadInt(p, "DelayPitCrewLoad", &i)) {
    delayPitCrewLoad = i;
  } else if (ReadFloat(p, "OutsideAdjustment", &f)) {
    outsideAdjustment = f;
  } else if (ReadFloat(p, "InsideAdjustment", &f)) {
    insideAdjustment = f;
  } else if (ReadFloat(p, "GrooveWidth", &f)) {
    grooveWidth = f;
  } else if (ReadFloat(p, "GrooveHeight", &f)) {
    grooveHeight = f;
  } else if (ReadFloat(p, "GrooveWidthWet", &f)) {
    grooveWidthWet = f;
  } else if (ReadFloats(p, "PaceCarReleaseDist", 2, f2)) {
    const bool inside = f2[0] >= 0.0f && f2[0] <= 1.0f && f2[1] >= 0.0f && f2[1] <= 1.0f;
    // The pair is taken or dropped together: 0.5 with 1.3 stores the defaults 0.8 and 0.87.
    paceCarRelease[0] = inside ? f2[0] : 0.8f;
    paceCarRelease[1] = inside ? f2[1] : 0.87f;
  } else {
    return false;
  }
  return true;
}

// Each key is tested on its own, and one the line lacks leaves its field alone. A record thus
// builds up over several lines, in any order until wp_ptrs.
void AIDatabase::ReadWaypointKeys(LineParser& p, Waypoint& w) {
  int i = 0;
  int i2[2];
  float f = 0.0f;
  float f2[2];
  float f4[4];
  Vec3f v;
  if (ReadInt(p, "wp_branchID", &i)) w.branchId = i;
  if (ReadFloats(p, "wp_path", 2, f2)) {
    w.dryLateral = f2[0];
    w.wetLateral = f2[1];
  }
  if (ReadFloat(p, "wp_cheat", &f)) w.cheat = f;
  if (ReadInts(p, "wp_wpse", 2, i2)) {
    if (i2[0] == 1 || i2[0] == 7) {
      // A permanent marker: cars pass here at the pit-road speed limit.
      w.specialElement = 1;
      // A pointer to the speed and not a number, which is why other elements can set it to null.
      w.markedSpeed = GetSteward().GetPitRoadSpeedLimit();
      // The largest float, so the marker does not run out.
      w.markerExpiry = FLT_MAX;
    } else {
      w.specialElement = i2[0];
      w.markedSpeed = nullptr;
    }
  }
  if (ReadVector(p, "wp_pos", &v)) {
    w.position = v;
    // The racing point starts on the waypoint itself. FindWaypointOnBranch measures to racing
    // points, so they need a value before the first blend.
    w.racingPoint = v;
  }
  const bool school = GetPlayerFile().game.settingsType.Get() == kDrivingSchool;
  if (ReadFloat(p, school ? "wp_alpha" : "wp_galpha", &f)) w.drawAlpha = f;
  if (ReadInt(p, "wp_marks", &i)) w.marks = i;
  if (ReadFloat(p, "wp_groove_lat", &f)) w.grooveLateral = f;
  if (ReadFloats(p, "wp_score", 2, f2)) {
    // The zone is a small number; a value beyond int's range is not one.
    if (std::fabs(f2[0]) < 1e9f) {
      // The check above keeps the rounded value inside int32_t. When it fails, the path distance
      // on the same line is dropped as well.
      w.zone = static_cast<int32_t>(std::lround(f2[0]));
      w.pathDistance = f2[1];
    }
  }
  if (ReadVector(p, "wp_perp", &v)) w.perp = v;
  if (ReadVector(p, "wp_normal", &v)) w.normal = v;
  if (ReadFloats(p, "wp_width", 4, f4)) std::memcpy(w.widths, f4, sizeof f4);
  if (ReadFloats(p, "wp_dwidth", 4, f4)) std::memcpy(w.sideWidths, f4, sizeof f4);
  if (ReadInt(p, "wp_bitfields", &i)) w.bitFields = i;
  if (ReadInt(p, "wp_lockedLats", &i)) w.lockedLanes = i;
  if (ReadFloats(p, "wp_stockcarlat", 2, f2)) {
    w.laneLateral[0] = f2[0];
    w.laneLateral[1] = f2[1];
  }
  if (ReadFloat(p, "wp_transitionlat", &f)) w.transitionLateral = f;
  if (ReadFloats(p, "wp_translat", 2, f2)) {
    // Writes the same field as wp_transitionlat, so the later of the two lines decides it.
    w.transitionLateral = f2[0];
    w.transitionLateral2 = f2[1];
  }
  if (ReadInt(p, "wp_pitlane", &i)) w.pitLane = i;
}

// Turns the stored indices into pointers once all records are in, then computes the deltas. All
// links are set before the first delta, since a waypoint may link to one later in the array.
void AIDatabase::FinishRead(bool countRead, int completed) {
  if (!countRead) {
    // No path in the file: two waypoints, each the other's neighbour both ways.
    waypoints_.assign(2, Waypoint());
    waypointCount = 2;
    Waypoint& a = waypoints_[0];
    Waypoint& b = waypoints_[1];
    a.prevIndex = a.nextIndex = 1;
    b.prevIndex = b.nextIndex = 0;
    a.prev = a.next = &b;
    b.prev = b.next = &a;
    b.racingPoint = Vec3f(0.0f, 0.0f, 1.0f);
    a.ComputeDelta();
    b.ComputeDelta();
    return;
  }
  const int n = waypointCount;
  auto resolve = [&](int32_t* index) -> Waypoint* {
    // Index and pointer are kept in agreement: with 100 waypoints an index of 100 becomes -1 with
    // a null pointer. A bad link in the file thus reads as no link.
    if (*index < 0 || *index >= n) {
      *index = -1;
      return nullptr;
    }
    return &waypoints_[static_cast<size_t>(*index)];
  };
  for (Waypoint& w : waypoints_) {
    w.prev = resolve(&w.prevIndex);
    w.next = resolve(&w.nextIndex);
    w.branch = resolve(&w.branchIndex);
  }
  // Records the file never completed keep their default delta.
  for (int i = 0; i < completed && i < n; ++i) waypoints_[static_cast<size_t>(i)].ComputeDelta();
}
