// The in-race display's value formatters: the viewed car's state turned into the texts
// the info pages, the HUD pages and the cockpit read-out show, and the small conversions
// they share (time splits, ordinals, gears, units, the shift-light level, the blink colour).
// Every formatter writes into a caller's buffer of n bytes and never fails: a value that is
// not available gives "--:--.---" (times) or "--------" (texts).
#pragma once

#include <cstddef>
#include <cstdint>

// Every lap or session time is printed "%.2d:%06.3f" from these two splits.
void SplitMinutesSeconds(float seconds, int* minutes, float* rest);
void SplitHoursMinutesSeconds(float seconds, int* hours, int* minutes, float* rest);

// "%.2d:%06.3f", or "--:--.---" for a negative time.
void FormatLapClock(float seconds, char* out, size_t n);
// "st", "nd", "rd" for places ending in 1, 2, 3 (not 11-13, 111-113), else "th".
const char* OrdinalSuffix(int place);
// 'R', 'N' or '1'..'7' for gear -1..7; anything else 'N'.
char GearLetter(int gear);
// Whole mph (m/s x 2.2369363), or km/h (mph x 1.609344) with `kph`.
int SpeedForDisplay(float metresPerSecond, bool kph);
// rad/s to rpm.
float EngineRpm(float radiansPerSecond);
// -1 below 0.9 of the rev limit, 0 below 0.93, 1 below 0.96, 2 below 0.977, else 3.
int ShiftLightLevel(float rpm, float revLimit);
// Each byte of a and b mixed by a one-second triangle: p = fmod(clock + phase, 1).
uint32_t DisplayBlink(uint32_t a, uint32_t b, float phase, double clock);

// True when a session's lap count is no count: none given (0 or less) or the steward's
// "no lap limit" (practice, a timed race). The read-outs then show the open form ("3/--").
bool LapCountIsOpen(int laps);

// What the formatters read of the viewed car and its session, gathered once a frame.
struct DisplayCarValues {
  bool present = false;  // there is a viewed car
  int sessionType = 0;
  int sessionPhase = 0;
  double now = 0.0;  // session clock
  bool unlimitedRace = false;
  int raceLength = 0;  // laps
  int carCount = 0;

  // Timing.
  int timingState = 0;
  float lapStart = 0.0f;
  int finishState = 0;
  bool notYetCrossed = false;
  float lastLap = -1.0f;  // VehicleStatus::GetLapTime of the last recorded lap
  float bestLap = -1.0f;
  float leaderBestLap = -1.0f;
  bool compareWithLeader = false;  // "Split Times Comparison"
  int sector = 0;                  // 0..2, the sector now being run
  float sectorTime = -1.0f;        // this sector's time so far on the current lap
  float bestSector = -1.0f;        // the car's best time for the current sector
  float leaderBestSector = -1.0f;
  const char* bestHolder = nullptr;  // the car holding the session's best time

  // Neighbours on track (names null when none) and the gaps OnScreen::GetGap gives.
  const char* carAhead = nullptr;
  int gapAheadLaps = 0;
  float gapAheadSeconds = 0.0f;
  const char* carBehind = nullptr;
  int gapBehindLaps = 0;
  float gapBehindSeconds = 0.0f;

  int lapsCompleted = 0;
  int place = 0;  // 0: none

  float fuelLitres = 0.0f;
  float fuelLapFactor = 0.0f;  // laps per litre; not positive: unknown
  bool usUnits = false;        // "Measurement Units" 1

  int plannedStop = 0;
  float sessionEnd = 0.0f;
  bool sessionStarted = false;
  bool testingMode = false;

  // Flag conditions.
  bool leaderFinished = false;
  bool penaltyPending = false;
  bool blueFlag = false;
  bool cautionOut = false;
  bool lastLapRunning = false;

  int gear = 0;
};

enum class DisplayValue {
  kCurrentLapLabel,
  kCurrentLapTime,
  kLastLapTime,
  kBestLapLabel,
  kBestLapTime,
  kSplitLabel,
  kSplit,
  kSectorLabel,
  kSectorBest,
  kSectorTime,
  kLeaderName,
  kCarAhead,
  kGapAhead,
  kCarBehind,
  kGapBehind,
  kLapLabel,
  kLap,
  kLapsCompleted,
  kPositionLabel,
  kPosition,
  kFuelLabel,
  kFuel,
  kPitLabel,
  kPlannedStop,
  kTimeLabel,
  kSessionTimeLeft,
  kFlagText,
  kGear,
  kCount
};

// Writes the value's text for the car into out (n bytes, always terminated).
void FormatDisplayValue(DisplayValue value, const DisplayCarValues& car, char* out, size_t n);
