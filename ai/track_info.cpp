// TrackInfo: track type, oval segments, timing sectors and the pit-lane start.
#include "ai/track_info.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "ai/ai_db.h"
#include "shell/game_database.h"

namespace {
// The longest "Track Type" text compared.
constexpr size_t kTypeTextSize = 65;
constexpr size_t kValueSize = 64;
}  // namespace

const char* const TrackInfo::kSegmentKeys[kSegments] = {"Turn 1", "Turn 2", "Back Straight",
                                                        "Turn 3", "Turn 4", "Front Straight"};
const float TrackInfo::kDefaultFractions[kSegments] = {0.125f, 0.25f, 0.375f, 0.625f, 0.75f, 0.875f};

// Built on the first call and shared by every later caller.
TrackInfo& GetTrackInfo() {
  static TrackInfo manager;
  return manager;
}

TrackInfo::TrackInfo() {
  for (int i = 0; i < kSectors; ++i) sectorStart_[i] = sectorEnd_[i] = 0.0f;
  // A start of -1 marks the segments as unset, and GetSegmentIndex then answers -1 for every
  // distance.
  for (int i = 0; i < kSegments; ++i) segmentStart_[i] = segmentEnd_[i] = -1.0f;
}

int TrackInfo::LookUpTrackType() {
  char text[kTypeTextSize] = {};
  if (GameDatabase::GetSeasonRaceValue(text, sizeof text, "Track Type") != 0) return kSpeedway;
  static const struct {
    const char* name;
    int type;
  } kNames[] = {{"Superspeedway", kSuperspeedway}, {"Speedway", kSpeedway}, {"Short Track", kShortTrack},
                {"Road Course", kRoadCourse}};
  // The whole text must match a name, ignoring case; a partial match falls through to speedway.
  for (const auto& n : kNames) {
    if (strcasecmp(text, n.name) == 0) return n.type;
  }
  return kSpeedway;
}

void TrackInfo::SetSegments(int type, float lapLength, const float fractions[kSegments]) {
  trackType_ = type;
  lapLength_ = lapLength;
  // One negative or non-finite fraction, a road course or a lap that is not above 0 sets all six
  // segments to -1, so the table is never half filled.
  bool usable = type >= kSpeedway && type <= kShortTrack && lapLength > 0.0f;
  for (int i = 0; i < kSegments && usable; ++i) usable = fractions[i] >= 0.0f && std::isfinite(fractions[i]);
  for (int i = 0; i < kSegments; ++i) {
    segmentStart_[i] = usable ? fractions[i] * lapLength : -1.0f;
  }
  for (int i = 0; i < kSegments; ++i) {
    // Each segment ends where the next starts, and the modulo closes the ring: with the default
    // fractions and a lap of 1000 the last one runs from 875 to 125, its end below its start.
    segmentEnd_[i] = usable ? segmentStart_[(i + 1) % kSegments] : -1.0f;
  }
}

void TrackInfo::ReadTrackType() {
  const AIDatabase& db = GetAIDatabase();
  // (1) Sectors, each named after the line that ends it.
  sectorStart_[0] = db.sector2Length;
  sectorEnd_[0] = db.lapLength;
  sectorStart_[1] = 0.0f;
  sectorEnd_[1] = db.sector1Length;
  sectorStart_[2] = db.sector1Length;
  sectorEnd_[2] = db.sector2Length;
  // (2)-(4) Type and segments.
  const int type = LookUpTrackType();
  float fractions[kSegments];
  for (int i = 0; i < kSegments; ++i) {
    fractions[i] = kDefaultFractions[i];
    char value[kValueSize] = {};
    // A road course skips the lookup, since SetSegments rejects its type anyway.
    if (type <= kShortTrack && GameDatabase::GetSeasonRaceValue(value, sizeof value, kSegmentKeys[i]) == 0) {
      fractions[i] = std::strtof(value, nullptr);
    }
  }
  SetSegments(type, db.lapLength, fractions);
  // (5) The pit-lane start: pit lane 1, or the last pit lane of a short track with more than
  // two.
  int lane = 1;
  if (type == kShortTrack && db.pitLaneCount > 2) lane = db.firstGridBranch - 1;
  pitLaneStart_ = 0.0f;
  // The first waypoint of the lane in database order gives the start; without one it stays 0.
  for (int i = 0; i < db.GetWaypointCount(); ++i) {
    const Waypoint* w = db.GetWaypoint(i);
    if (w->branchId == lane) {
      pitLaneStart_ = w->pathDistance;
      break;
    }
  }
}

float TrackInfo::Wrap(float distance) const {
  if (!(lapLength_ > 0.0f) || !std::isfinite(distance)) return -1.0f;
  if (distance > lapLength_) {
    const float r = std::fmod(distance, lapLength_);
    // An exact multiple of the lap maps to the lap length, not 0, to agree with one full lap: for
    // a lap of 1000, 2000 gives 1000 and 2300 gives 300.
    return r == 0.0f ? lapLength_ : r;
  }
  if (distance < 0.0f) {
    float r = std::fmod(distance, lapLength_);
    // fmod keeps the sign of the distance, so -300 on a lap of 1000 becomes 700.
    if (r < 0.0f) r += lapLength_;
    return r;
  }
  return distance;
}

int TrackInfo::GetSegmentIndex(float distance) const {
  const float d = Wrap(distance);
  if (d < 0.0f || trackType_ < kSpeedway || trackType_ > kShortTrack || !(segmentStart_[0] > 0.0f)) return -1;
  // The last segment spans the line, so it is tested before the loop, whose end comparison cannot
  // handle the wrap.
  if (d < segmentStart_[0] || d >= segmentStart_[kSegments - 1]) return kSegments - 1;
  // The first end beyond d wins, which relies on ascending starts: with ends at 250 and 375, 300
  // gives segment 1.
  for (int i = 0; i < kSegments - 1; ++i) {
    if (segmentEnd_[i] > d) return i;
  }
  return -1;
}

float TrackInfo::GetSegmentFraction(float distance, int* segment) const {
  const int i = GetSegmentIndex(distance);
  if (segment != nullptr) *segment = i;
  if (i < 0) return -1.0f;
  const float d = Wrap(distance);
  if (i == kSegments - 1) {
    const float last = segmentStart_[kSegments - 1];
    const float length = segmentStart_[0] + (lapLength_ - last);
    if (!(length > 0.0f)) return -1.0f;
    // With starts at 125 and 875 on a lap of 1000 the length is 250: 950 gives 75 / 250 = 0.3, and
    // 50, past the line, gives 175 / 250 = 0.7.
    return d >= last ? (d - last) / length : (lapLength_ - last + d) / length;
  }
  const float length = segmentEnd_[i] - segmentStart_[i];
  return length > 0.0f ? (d - segmentStart_[i]) / length : 0.0f;
}
