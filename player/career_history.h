// CareerHistory: the player's championship record kept in the profile folder's
// "Championship.bch": lifetime totals and averages, the championship seasons (the last one
// current) and one statistics record per track (docs/championship.md).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/season.h"

class DataFile;

struct TrackStat {
  std::string trackName;
  std::string trackFile;  // the record's key, compared without regard to case
  int totalNumLaps = 0;
  float bestLapTime = 0.0f;  // seconds; 0 or below: none
};

class CareerHistory {
 public:
  // Bounds of the averages.
  static constexpr float kMinStartPosition = 1.0f;
  static constexpr float kMinFinishPosition = 1.0f;
  static constexpr float kMaxFinishPosition = 10.0f;
  static constexpr float kMinRaceDistance = 3.0f;
  static constexpr float kMaxRaceDistance = 100.0f;
  static constexpr float kMinOpponentStrength = 70.0f;
  static constexpr float kMaxOpponentStrength = 120.0f;
  // Lines of the file are read up to this many characters.
  static constexpr int kLineSize = 256;
  // What one file may add: a file holds one season and one record per track as written,
  // and a damaged or hostile file must not exhaust memory or time. Beyond these, the
  // oldest season read is dropped and further track records are ignored.
  static constexpr int kMaxSeasonsRead = 16;
  static constexpr int kMaxTrackStats = 1024;

  CareerHistory() = default;
  CareerHistory(const CareerHistory&) = delete;
  CareerHistory& operator=(const CareerHistory&) = delete;

  // --- Seasons ---------------------------------------------------------------------
  // The last season (null without one); also the list's cursor.
  Season* GetCurrentSeason();
  const Season* GetCurrentSeason() const;
  int GetCurrentSeasonStatus() const;
  // A season in progress is given up (removed); a new one is restarted and appended.
  // Returns false.
  bool StartNewSeason();
  // The last season removed and destroyed, whatever its status; false without one.
  bool DeleteCurrentSeason();
  // The current season's; false without one.
  bool PrepareCurrentRace();
  void ComputeCurrentStandings();
  int GetCurrentRaceIndex() const;
  // The current season's info of "RaceOrder" position n, and of its current race; null
  // without a season.
  const Season::RaceInfo* GetRaceInfo(int n);
  const Season::RaceInfo* GetCurrentRaceInfo();
  int GetSeasonCount() const { return static_cast<int>(seasons_.size()); }
  Season* GetSeason(int n) { return n >= 0 && n < GetSeasonCount() ? seasons_[static_cast<size_t>(n)].get() : nullptr; }
  // Appends a season as it is (the file reader, tests).
  Season& AppendSeason();

  // --- Track statistics -------------------------------------------------------------
  TrackStat* FindTrackStat(const char* trackFile);
  // The record of the track file; without one, the scene of that file is made the scene
  // list's current one and a record is appended from it.
  TrackStat* GetOrCreateTrackStat(const char* trackFile);
  const std::vector<TrackStat>& GetTrackStats() const { return trackStats_; }
  // Appends the record unless one of its track file exists (that one stays); false then.
  bool AddTrackStat(const TrackStat& stat);

  // --- Results ----------------------------------------------------------------------
  // The player's laps of the session into the current track's record and the total; the
  // laps counted.
  int RecordLapStats();
  // After a session the player drove in a championship or career season (other game modes
  // leave the history as it is): the lap statistics, then, with the race-counts flag set and
  // after a race, the race's averages, wins, poles and points. The flag is cleared.
  void RecordRaceResult();
  void AddChampionship() { ++totalChampionships; }
  // Set by the front end when it starts a race that counts.
  void SetRaceCounts(bool on) { raceCounts_ = on; }
  bool GetRaceCounts() const { return raceCounts_; }

  // --- The file ---------------------------------------------------------------------
  // Empties the history: no season, no track record, every total 0.
  void Clear();
  // Clears, then reads the file (plain or gzip); false when it cannot be opened, which
  // leaves the history empty, or when it is damaged (Read).
  bool Load(const char* path);
  // Writes the file through a temporary file renamed over it; false (the old file kept)
  // when it could not be written completely.
  bool Save(const char* path);
  // The file's text (tests and fuzzing read what Save writes).
  bool Write(DataFile& file);
  // False when the file holds lines but not one of them reads as part of a history (random
  // bytes, another kind of file); an empty file reads as an empty history.
  bool Read(DataFile& file);

  int abortedSeasons = 0;
  int totalLaps = 0;
  int totalRaces = 0;
  int totalRacesWithAI = 0;
  int totalPointsScored = 0;
  int totalChampionships = 0;
  int totalWins = 0;
  int totalPoles = 0;
  int totalLapRecords = 0;
  float avgStartPosition = 0.0f;
  float avgFinishPosition = 0.0f;
  float avgRaceDistance = 0.0f;
  float avgOpponentStrength = 0.0f;

 private:
  std::vector<std::unique_ptr<Season>> seasons_;
  std::vector<TrackStat> trackStats_;
  bool raceCounts_ = false;
};
