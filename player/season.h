// Season: one championship. Its events are run in the game database's "RaceOrder"; the
// player and up to nine computer opponents keep their results and points per race, and the
// season walks each race through its sessions (docs/championship.md).
#pragma once

#include <string>
#include <vector>

// One competitor of a season.
struct SeasonEntrant {
  static constexpr int kRaces = 48;

  std::string name;
  std::string vehFile;
  std::string modFile;
  std::string rcdFile;
  // Per race, by the race's "RaceOrder" position: 1 classified as finished, else 0; the
  // finishing place and the points (-1 when not run).
  int finishResult[kRaces] = {};
  int finishPosition[kRaces] = {};
  int finishPoints[kRaces] = {};
  int seasonPoints = 0;
  int pointsPosition = 0;  // 0 = the leader
  int polesTaken = 0;
  int lapsLead = 0;
  int lapsCompleted = 0;
  int originalGridPosition = 0;  // the vehicle slot, also the entrant's order in the field
  int currentGridPosition = 0;   // starting place (from 0) of the next race
  int controlType = -1;          // 0 the player, 1 a computer driver, -1 cleared
  bool active = false;

  SeasonEntrant() { Clear(); }
  // Every result not run, every count 0, control type -1, inactive, texts empty.
  void Clear();
  // The vehicle slot the entrant drives in: its OriginalGridPosition when that is one of the
  // ten race slots, else -1 (a number read from a file may be anything).
  int GetSlot() const;
};

class Season {
 public:
  static constexpr int kOpponents = 9;
  static constexpr int kRaces = SeasonEntrant::kRaces;
  // A calendar holds at most this many events; more are not added.
  static constexpr int kMaxEvents = 256;
  // SeasonStatus.
  static constexpr int kStatusNone = 0;
  static constexpr int kStatusRunning = 2;
  static constexpr int kStatusFinished = 3;
  // RaceSession: the profile's "Race Session" numbers.
  static constexpr int kBeforeQualifying = 4;
  static constexpr int kQualifying = 5;
  static constexpr int kWarmup = 6;
  static constexpr int kRace = 7;

  // The race as prepared: its scene's name and file, the "SeasonRaces" entry's laps and
  // times (-1 each when the entry has none) and the player's place (-1 when not yet run).
  struct RaceInfo {
    std::string trackName;
    std::string trackFile;
    int qualifyLaps = -1;
    int qualifyTime = -1;
    int raceLaps = -1;
    int raceTime = -1;
    int playerPosition = -1;
  };

  Season() = default;

  // Appends `name` once per "SeasonRaces" entry of that name (case ignored, as every name
  // comparison of the season), then restarts the season. Nothing for a null name.
  void AddEvent(const char* name);
  // Appends an event as it is (the championship file's reader); nothing beyond kMaxEvents.
  void AppendEvent(const char* name);
  // A season in progress from its first race: the player from the profile and the
  // championship's opponents from the field selection (docs/championship.md).
  void Restart();

  // The first "RaceOrder" position after CurrentRace whose race is one of the events; -1.
  int FindNextRace() const;
  int GetEventCount() const { return static_cast<int>(events_.size()); }
  // Event n's name; null outside the list.
  const char* GetEventName(int n) const;
  // The "RaceOrder" position of event n; -1 when it has none or n is outside the list.
  int FindRaceInOrder(int n) const;
  // The position in the event list of the race at CurrentRace; -1.
  int FindCurrentEventIndex() const;

  int GetStatus() const { return status_; }
  int GetCurrentRace() const { return currentRace_; }
  int GetRaceSession() const { return raceSession_; }
  bool IsRaceOver() const { return raceOver_; }
  // The championship file's reader restores these as written.
  void SetStatus(int status) { status_ = status; }
  void SetCurrentRace(int race) { currentRace_ = race; }
  void SetRaceSession(int session) { raceSession_ = session; }
  void SetRaceOver(bool over) { raceOver_ = over; }

  int CountActiveOpponents() const;
  SeasonEntrant* GetPlayerEntrant() { return &player_; }
  const SeasonEntrant* GetPlayerEntrant() const { return &player_; }
  // Opponent n (0..8); null outside.
  SeasonEntrant* GetOpponent(int n);
  const SeasonEntrant* GetOpponent(int n) const;
  // True when the entrant finished race `race` classified (false outside 0..47).
  bool IsFinished(const SeasonEntrant& entrant, int race) const;

  // Fills the current race info for "RaceOrder" position `race` and makes its scene the
  // scene list's current one.
  const RaceInfo& GetRaceInfo(int race);
  const RaceInfo& GetCurrentRaceInfo() const { return info_; }
  // Sets the current race up: its scene applied, every active entrant in its vehicle slot,
  // the slots after the last one up to slot 8 switched off, the race lengths, "Race Session"
  // and "Modification File". False without a current race.
  bool PrepareCurrentRace();

  // The entrant's result of the profile's "Race Session" from the car in its vehicle slot:
  // qualifying gives the grid and the pole, the race the finish, points and laps.
  void RecordEntrantResult(SeasonEntrant& entrant, int race);
  // Records every active entrant's result for the current race and, after a race, the
  // standings; nothing once RaceOver is set.
  void ComputeStandings();
  // The next session of the race; after the race its standings and the next race.
  void AdvanceSession();
  // After the standings of a race: the next race, or the season finished.
  void NextRace();

  // The entrant with the most points (the earlier one on a tie, the player first).
  const SeasonEntrant* GetPointsLeader() const;
  // Points of the entrants whose vehicle label contains `text` (case ignored), and that
  // label's place among the labels of the field (1 = most points); -1 for a null text.
  int GetLabelPoints(const char* text) const;
  int GetLabelPosition(const char* text) const;
  // The entrant's vehicle label: the vehicle list's "Manufacturer" of its vehicle file ("" when
  // the list has no such vehicle).
  static std::string LabelOf(const SeasonEntrant& entrant);

  // The points of finishing place `place` by the game database's "SeasonScoringInfo" (0 when
  // it lists no such place), with 5 for leading a lap and 5 for leading the most laps.
  static int RacePoints(int place, bool ledALap, bool ledMost);
  // The last "RaceOrder" position whose name is `name`; -1 when none.
  static int FindLastInRaceOrder(const char* name);

 private:
  // Whether `j` ranks ahead of `i` in the standings over the races run.
  bool IsAhead(const SeasonEntrant& j, const SeasonEntrant& i) const;

  std::vector<std::string> events_;
  SeasonEntrant opponents_[kOpponents];
  SeasonEntrant player_;
  RaceInfo info_;
  int status_ = kStatusNone;
  int currentRace_ = -1;
  int raceSession_ = kBeforeQualifying;
  bool raceOver_ = false;
};
