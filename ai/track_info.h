// TrackInfo: the session's track description: its type (speedway, superspeedway, short
// track or road course), the six named segments of an oval lap as distances along the lap,
// the three timing sectors and the distance at which the pit lane begins. Filled at
// Restart from the season race and the AI database.
#pragma once

#include <cmath>

class TrackInfo {
 public:
  enum TrackType : int { kSpeedway = 0, kSuperspeedway = 1, kShortTrack = 2, kRoadCourse = 3 };
  static constexpr int kSegments = 6;
  static constexpr int kSectors = 3;
  // The season-race keys of the segments and their default start fractions of the lap.
  static const char* const kSegmentKeys[kSegments];
  static const float kDefaultFractions[kSegments];

  TrackInfo();

  // Sector tables, track type, segments and the pit-lane start.
  void ReadTrackType();
  // The type named by the current season race's "Track Type" (speedway when absent or
  // unknown). AIDatabase::Restart reads it before ReadTrackType runs.
  static int LookUpTrackType();
  // Segment 0..5 of a distance, or -1.
  int GetSegmentIndex(float distance) const;
  // How far through its segment the distance lies (0..1), or -1.
  float GetSegmentFraction(float distance, int* segment = nullptr) const;

  int GetTrackType() const { return trackType_; }
  void SetTrackType(int type) { trackType_ = type; }
  float GetSegmentStart(int i) const { return segmentStart_[i]; }
  float GetSegmentEnd(int i) const { return segmentEnd_[i]; }
  float GetSectorStart(int i) const { return sectorStart_[i]; }
  float GetSectorEnd(int i) const { return sectorEnd_[i]; }
  float GetPitLaneStart() const { return pitLaneStart_; }
  // Sets the segments from fractions of a lap the way ReadTrackType does (tests).
  void SetSegments(int type, float lapLength, const float fractions[kSegments]);

 private:
  // The distance wrapped into 0..lap length (a distance equal to the lap stays); -1 for a
  // lap of 0 or less or a distance that is not finite.
  float Wrap(float distance) const;

  int trackType_ = kSpeedway;
  float segmentStart_[kSegments];
  float segmentEnd_[kSegments];
  float sectorStart_[kSectors];
  float sectorEnd_[kSectors];
  float pitLaneStart_ = 0.0f;
  float lapLength_ = 0.0f;
};

TrackInfo& GetTrackInfo();

// A gap along the lap (m) brought into [-lap/2, lap/2] (half a lap stays ahead); unchanged
// for a lap of 0 or less.
inline float WrapLapGap(float gap, float lap) {
  if (!(lap > 0.0f)) return gap;
  gap = std::fmod(gap, lap);
  if (gap > 0.5f * lap) gap -= lap;
  if (gap < -0.5f * lap) gap += lap;
  return gap;
}
