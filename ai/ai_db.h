// AIDatabase: the track's AI data for the session, read from its waypoint file (".AIW"):
// the waypoint paths (main path, pit lanes, grid paths, pit-spot paths), the grid,
// teleport, pit and garage spots and the per-track tuning values. Read in Init, derived
// again for the track's wetness in Restart and re-blended a little at every whole-field tick
// while the grip changes (docs/waypoint-file.md).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/waypoint.h"
#include "engine/math/math_types.h"

class LineParser;
class Vehicle;

// A place on the track a car can be put: its reference point and its orientation (body to
// world, the car looking down its -z axis).
struct TrackSpot {
  Vec3f position;
  Mat3f orientation;
  bool operator==(const TrackSpot&) const = default;
};

// One record of the spot tables: position, Euler angles and one further word.
struct SpotRecord {
  Vec3f position;
  Vec3f orientation;
  int32_t extra = 0;
};

class AIDatabase {
 public:
  // Pit spots of the pit table at least (the pace car takes the last).
  static constexpr int kPitSpots = 44;
  static constexpr int kMinGridSpots = 10;
  // Counts refused from a file (docs/waypoint-file.md).
  static constexpr int kMaxWaypoints = 100000;
  static constexpr int kMaxPitLanes = 8;
  static constexpr int kMaxGridSpots = 64;
  static constexpr int kMaxPitSpotCount = 256;
  static constexpr int kMaxGarageSpots = 8;
  static constexpr int kPathSize = 200;
  // Waypoints handled per field tick by each pass of the re-blend.
  static constexpr int kBlendStep = 20;
  // A grip change that does not start a re-blend (with room for the rounding of a change
  // written as 0.05).
  static constexpr float kGripTolerance = 0.05f + 1e-6f;

  AIDatabase();
  ~AIDatabase();
  AIDatabase(const AIDatabase&) = delete;
  AIDatabase& operator=(const AIDatabase&) = delete;

  // Defaults, the profile's waypoint file, the skill multiplier.
  void Init();
  void Restart();
  void Update();
  void Post();

  // Reads a waypoint file (also used by tests and the fuzz target); false when it cannot be
  // opened. Init calls it with the profile's path.
  bool ReadWaypointFile(const char* path);
  // The defaults of every value, no waypoints and no tables.
  void SetDefaults();
  // The skill multiplier for an AI driver strength.
  float SkillForStrength(int strength) const;
  // The grip the weather gives (1 dry).
  static float ComputeGrip();
  // Restart with a given grip and track type (Restart takes both from Weather and TrackInfo).
  void RestartWith(float grip, int trackType);
  // The re-blend of one field tick for a grip.
  void UpdateWith(float grip);

  // --- Waypoint lookups -------------------------------------------------------------------
  Waypoint* GetWaypoint(int index);
  const Waypoint* GetWaypoint(int index) const;
  int IndexOf(const Waypoint* w) const;
  Waypoint* FindNearestWaypoint(const Vec3f& position, const Waypoint* hint = nullptr);
  Waypoint* FindWaypointOnBranch(const Vec3f& position, int branchId);
  Waypoint* TrackWaypointOnBranch(const Vec3f& position, int branchId, const Waypoint* hint);
  bool IsPlayerPitOnLeft() const;
  void ComputePlayerPitEntryDistance();
  float GetPlayerPitEntryDistance() const { return playerPitEntryDistance_; }
  bool HasPlayerPitEntryDistance() const { return hasPlayerPitEntry_; }

  // --- Spots --------------------------------------------------------------------------------
  // The Part's lookups by grid slot (0-based) and team slot; false (zeros) without a record.
  bool GetGridSpot(int slot, Vec3f* position, Vec3f* orientation) const;
  bool GetTeleportSpot(int slot, Vec3f* position, Vec3f* orientation) const;
  bool GetPitSpot(int team, Vec3f* position, Vec3f* orientation) const;
  bool GetGarageSpot(int team, int garage, Vec3f* position, Vec3f* orientation) const;
  // The spots as the car services read them: grid spot by starting place (1 = pole; a place
  // outside the grid, as of a car not placed yet, gives the pole's), pit and garage spots by
  // pit-spot index.
  TrackSpot GetGridSpot(int startingPlace) const;
  TrackSpot GetPitSpot(int index) const;
  TrackSpot GetGarageSpot(int index) const;
  int GetPitSpotCount() const { return pitSpotCount; }
  // How far `point` lies past pit spot `index` along the spot's heading (its forward axis,
  // -z, in the ground plane): positive beyond the spot, negative short of it, 0 without a
  // record or with a vertical heading.
  float OffsetAlongPitHeading(int index, const Vec3f& point) const;
  // Replaces the tables' records (tests and the harness): grid spots by starting place from
  // 1, pit and garage spots by index; the tables are made when there are none.
  void SetSpots(const std::vector<TrackSpot>& grid, const std::vector<TrackSpot>& pits,
                const std::vector<TrackSpot>& garages);
  // Tables remade, zeroed, from the counts.
  void ResetSpots();

  // --- Track values -------------------------------------------------------------------
  float GetLapLength() const { return lapLength; }
  int GetWaypointCount() const { return waypointCount; }
  // The per-lap total of the path reference value: the reference lap time, not positive
  // until a speed profile exists.
  float GetPathTotal() const { return referenceLapTime; }
  // "FuelUse" as the integer factor of the cars' fuel-use estimates.
  int GetFuelUse() const { return static_cast<int>(fuelUse); }
  void SetFuelUse(int value) { fuelUse = static_cast<float>(value); }
  void SetTrackValues(float lap, int count) {
    lapLength = lap;
    if (waypoints_.empty()) waypointCount = count;
  }
  int GetFirstGridBranch() const { return firstGridBranch; }
  int GetFirstPitSpotBranch() const { return firstPitSpotBranch; }
  const char* GetWaypointFilePath() const { return path_; }
  // The highest speed the car can carry at every waypoint (cornering, then limited by the
  // braking ahead and the acceleration behind), the reference time of each waypoint and
  // the reference lap time, on the car's planning tables; the racing line refined first.
  void ComputeSpeedProfile(Vehicle& vehicle);
  // Tries the racing-line point of every waypoint a few centimetres either side of its dry
  // line and keeps the fastest.
  void RefineRacingLine(Vehicle& vehicle);
  // Curvature, grade and gravity of a waypoint's racing line from its neighbours, on the
  // height tree's surface; null: every waypoint, then the curvatures of lanes 0 and 1.
  void ComputeCurvatures(Waypoint* waypoint);
  int GetSpeedProfileCount() const { return speedProfiles_; }
  // Lays the racing-groove strips along the whole waypoint loop (the effects manager asks
  // once the height tree is built).
  void LayGrooveStrips() {
    ++grooveStripRequests_;
    DrawWaypointPath(0, -1);
  }
  // A cross-track strip of a waypoint fitted to the surface: mode 0 the groove (groove
  // lateral + dry lateral, "GrooveWidth"), 1 the wet line ("GrooveWidthWet"), 2 the dry line.
  struct GrooveStrip {
    Vec3f centre;
    Vec3f halfExtent;  // the right end is centre + halfExtent
    float fraction[2] = {0.0f, 1.0f};  // moved where an end was pulled in
  };
  void GetGrooveStrip(const Waypoint& w, GrooveStrip* out, int mode) const;
  // Lays the strips of the waypoint loop from `first` to `last` (the whole loop when last
  // lies below first) with the effects manager, with "Race Groove" on.
  void DrawWaypointPath(int first, int last);
  int GetGrooveStripRequests() const { return grooveStripRequests_; }
  // The pass (0..2) and the cursor (-1 idle) of the re-blend.
  int GetUpdatePhase() const { return updatePhase; }
  int GetUpdateCursor() const { return updateCursor; }

  // --- Values of the file (read directly by the pace car, pit, rule and driver code) ----
  float paceCarRelease[2];
  float outsideAdjustment;
  float insideAdjustment;
  float grooveHeight;
  float trackTypeFactor;
  float slowCarFloor;
  int32_t ruleCheck;
  int32_t delayPitCrewLoad;
  int32_t fileTrackType;
  float speedOffset;
  float tireWearMulti;
  float grooveWidth;
  float grooveWidthWet;
  int32_t firstPitLaneBranch;
  int32_t firstGridBranch;
  int32_t firstPitSpotBranch;
  int32_t branchEnd;
  float aiRange;
  float skill;
  float worstAdjust, midAdjust, bestAdjust;
  int32_t waypointCount;
  float lapLength;
  float sector1Length, sector2Length;
  float referenceLapTime;
  float fuelUse;
  int32_t pitLaneCount;
  int32_t startingGridCount;
  int32_t pitSpotCount;
  int32_t garageSpotCount;
  int32_t pitLanePaths[2];
  bool leftHandedPits;
  int32_t updatePhase;
  float appliedGrip;
  int32_t updateCursor;

 private:
  void FreeTables();
  void MakeTables();
  void SetBranchRanges();
  void ReadLines(class DataFile& file);
  bool ReadTrackKey(LineParser& p);
  void ReadWaypointKeys(LineParser& p, Waypoint& w);
  void FinishRead(bool countRead, int completed);
  void ComputeBranchDistances();
  void LinkPitSpots();
  void LinkPitLaneToMain();
  void FindCarsPitSpotWaypoints();
  // True when w lies on the main path or pit lanes 1 (and 2 with two or more pit lanes),
  // the branches the nearest-waypoint scan looks at.
  bool IsScanned(const Waypoint& w) const;
  bool LookUp(const std::vector<SpotRecord>& table, int slot, Vec3f* position, Vec3f* orientation,
              const char* what) const;
  static TrackSpot ToTrackSpot(const Vec3f& position, const Vec3f& orientation);
  static SpotRecord FromTrackSpot(const TrackSpot& spot);

  // The racing-line values of one waypoint (lane -1) or one lane's curvature.
  void ComputeCurvatureOf(Waypoint& w, int lane);
  float CornerSpeedOf(const Vehicle& vehicle, const Waypoint& w) const;
  void BrakingPass(const Vehicle& vehicle);
  void AccelerationPass(const Vehicle& vehicle);
  void ComputeReferenceTimes();

  std::vector<Waypoint> waypoints_;
  // The last surface the curvature passes found, where the next query starts.
  const struct HatPoly* surfaceHint_ = nullptr;
  std::vector<SpotRecord> grid_, pits_, garages_, teleports_;
  char path_[kPathSize + 1] = {};
  float playerPitEntryDistance_ = 0.0f;
  bool hasPlayerPitEntry_ = false;
  int speedProfiles_ = 0;
  int grooveStripRequests_ = 0;
};

AIDatabase& GetAIDatabase();
