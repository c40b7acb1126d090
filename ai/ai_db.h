// AIDatabase: the track's waypoint file (racing lines, pit lanes, grid and pit spots).
// Least form: the pit table and the track values the car services read, with a setter for
// the spots; until the waypoint file is read they lie 8 m apart along the world x axis.
// The AI subsystem puts the real database here.
#pragma once

#include <vector>

#include "engine/math/math_types.h"

class Vehicle;

// A place on the track a car can be put: its reference point and its orientation (body to
// world, the car looking down its -z axis).
struct TrackSpot {
  Vec3f position;
  Mat3f orientation;
  bool operator==(const TrackSpot&) const = default;
};

class AIDatabase {
 public:
  // Pit spots of the pit table (the pace car takes the last).
  static constexpr int kPitSpots = 44;
  // The distance between two spots of the stand-in table.
  static constexpr float kDefaultSpotSpacing = 8.0f;

  AIDatabase();

  // Init empties the per-lap speed total: the first car restarted computes a new profile.
  void Init();
  void Restart();
  void Update();
  void Post();

  // --- Pit table ----------------------------------------------------------------------
  // The grid spot of a starting place (1 = pole); places outside the grid give spot 1.
  TrackSpot GetGridSpot(int startingPlace) const;
  // The pit spot and the garage spot of a pit-spot index (0..43); outside: spot 0.
  TrackSpot GetPitSpot(int index) const;
  TrackSpot GetGarageSpot(int index) const;
  int GetPitSpotCount() const { return kPitSpots; }
  // Replaces the table: grid spots by starting place from 1, pit and garage spots by index.
  // Missing entries keep the stand-in spots.
  void SetSpots(const std::vector<TrackSpot>& grid, const std::vector<TrackSpot>& pits,
                const std::vector<TrackSpot>& garages);
  // Back to the stand-in spots.
  void ResetSpots();

  // --- Track values -------------------------------------------------------------------
  float GetLapLength() const { return lapLength_; }
  int GetWaypointCount() const { return waypointCount_; }
  // The per-lap total of the path reference value; 0 until a speed profile exists.
  float GetPathTotal() const { return pathTotal_; }
  // The track's "FuelUse", the integer factor of the cars' fuel-use estimates; 0 until a
  // waypoint file gives it.
  int GetFuelUse() const { return fuelUse_; }
  void SetFuelUse(int fuelUse) { fuelUse_ = fuelUse; }
  void SetTrackValues(float lapLength, int waypointCount) {
    lapLength_ = lapLength;
    waypointCount_ = waypointCount;
  }
  // The speed limits of every waypoint for one car. Least form: only makes the per-lap
  // total positive.
  void ComputeSpeedProfile(Vehicle& vehicle);
  int GetSpeedProfileCount() const { return speedProfiles_; }
  // Lays the racing-groove strips along the whole waypoint loop (the effects manager asks
  // once its reactions exist). Least form: counts the requests.
  void LayGrooveStrips() { ++grooveStripRequests_; }
  int GetGrooveStripRequests() const { return grooveStripRequests_; }

 private:
  static TrackSpot SpotAt(int i);
  std::vector<TrackSpot> grid_;
  std::vector<TrackSpot> pits_;
  std::vector<TrackSpot> garages_;
  float lapLength_ = 0.0f;
  int waypointCount_ = 0;
  float pathTotal_ = 0.0f;
  int speedProfiles_ = 0;
  int fuelUse_ = 0;
  int grooveStripRequests_ = 0;
};

AIDatabase& GetAIDatabase();
