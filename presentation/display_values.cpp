// The in-race display's value formatters and the conversions they share.
#include "presentation/display_values.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "engine/util/safe_snprintf.h"
#include "race/race_control.h"
#include "shell/dictionary.h"

namespace {

// Turns a snapshot of the viewed car and its session into the short texts the display shows, one
// value per call. FormatDisplayValue rejects a null or zero-sized buffer, empties it, then picks
// the case that chooses the inputs and hands them to a small helper for labels, clocks, gaps or
// names. Lap and session times that must not be shown are passed on as -1, which FormatLapClock
// turns into dashes. Nothing is kept between calls, and the conversions further down depend on
// their arguments alone.
constexpr const char* kNoTime = "--:--.---";
constexpr const char* kNoText = "--------";
constexpr int kSessionRace = 7;
constexpr int kPhaseCountdown = 4;
constexpr int kPhaseGreen = 5;
constexpr int kTimingOn = 2;
// US gallons, not imperial ones: 50 litres give 13.2.
constexpr float kLitresToGallons = 0.26417205f;

void Write(char* out, size_t n, const char* text) {
  // The zero test must come before n - 1, which would wrap round to the largest size_t. The text
  // is an argument of %s, so a percent sign in it is printed as it stands.
  if (n == 0) return;
  SafeSnprintf(out, n - 1, "%s", text);
}

// The dictionary's text of a key (the key itself when it has none).
void Label(const char* key, char* out, size_t n) {
  if (n == 0) return;
  GetDictionary().Translate(key, out, n);
}

void UpperCase(char* text) {
  // toupper is undefined for negative values other than EOF, so a char above 127 has to pass
  // through unsigned char first.
  for (; *text != '\0'; ++text) *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// A signed time: "+" or "-" before the clock of its magnitude.
void SignedClock(char sign, float seconds, char* out, size_t n) {
  int minutes = 0;
  float rest = 0.0f;
  // The sign is printed apart, so the split gets the magnitude: -61.5 with '-' gives "-01:01.500".
  // n is not tested here and must be at least 1, which FormatDisplayValue has checked.
  SplitMinutesSeconds(std::fabs(seconds), &minutes, &rest);
  SafeSnprintf(out, n - 1, "%c%.2d:%06.3f", sign, minutes, static_cast<double>(rest));
}

// A neighbour's gap: whole laps when it is a lap or more away, else the time.
void Gap(char sign, const char* neighbour, int laps, float seconds, char* out, size_t n) {
  if (neighbour == nullptr) {
    Write(out, n, kNoTime);
  } else if (laps > 0) {
    // Singular and plural are separate dictionary keys. Untranslated, one lap with '-' gives " -1
    // LAP" and two give " -2 LAPS"; the seconds are ignored in this branch.
    char word[16];
    Label(laps == 1 ? "LAP" : "LAPS", word, sizeof(word));
    SafeSnprintf(out, n - 1, " %c%d %s", sign, laps, word);
  } else {
    SignedClock(sign, seconds, out, n);
  }
}

void Neighbour(const DisplayCarValues& car, const char* name, char* out, size_t n) {
  // A non-zero finish state of the viewed car hides the name even when there is a neighbour.
  if (name == nullptr || car.finishState != 0) {
    Write(out, n, kNoText);
    return;
  }
  SafeSnprintf(out, n - 1, "%s:", name);
  UpperCase(out);
}

const char* FlagKey(const DisplayCarValues& car) {
  // The order of the tests is the priority, as several conditions can hold at once: a pending
  // penalty during a caution gives "Black", not "Yellow". Green comes last because it depends on
  // the phase alone and would hide the others.
  if (car.sessionType == kSessionRace && car.leaderFinished) return "Checkered";
  if (car.penaltyPending) return "Black";
  if (car.blueFlag) return "Blue";
  if (car.cautionOut) return "Yellow";
  if (car.lastLapRunning) return "White";
  if (car.sessionPhase >= kPhaseGreen) return "Green";
  return nullptr;
}

}  // namespace

// The fraction is dropped before the division, and the remainder is taken from the full value, so
// it keeps the thousandths: 83.456 gives 83 / 60 = 1 minute and 23.456 seconds.
void SplitMinutesSeconds(float seconds, int* minutes, float* rest) {
  *minutes = static_cast<int>(static_cast<float>(static_cast<int>(seconds)) * 0.016666668f);
  *rest = seconds - static_cast<float>(*minutes) * 60.0f;
}

void SplitHoursMinutesSeconds(float seconds, int* hours, int* minutes, float* rest) {
  *hours = static_cast<int>(static_cast<float>(static_cast<int>(seconds)) * 0.00027777778f);
  // With the whole hours taken off first, the minutes stay below 60: 3725.5 gives 1 hour, then
  // 125.5 splits into 2 minutes and 5.5 seconds.
  SplitMinutesSeconds(seconds - static_cast<float>(*hours) * 3600.0f, minutes, rest);
}

void FormatLapClock(float seconds, char* out, size_t n) {
  if (n == 0) return;
  // Written as a negated comparison so that NaN, which fails every ordering test, gets the dashes
  // along with negative times. Zero is a valid time here.
  if (!(seconds >= 0.0f)) {
    Write(out, n, kNoTime);
    return;
  }
  int minutes = 0;
  float rest = 0.0f;
  SplitMinutesSeconds(seconds, &minutes, &rest);
  SafeSnprintf(out, n - 1, "%.2d:%06.3f", minutes, static_cast<double>(rest));
}

const char* OrdinalSuffix(int place) {
  const int hundred = place % 100;
  // The teens must be caught before the last digit is looked at: 112 would otherwise give "nd".
  // 121 passes this test and gets "st".
  if (hundred >= 11 && hundred <= 13) return "th";
  switch (place % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

char GearLetter(int gear) {
  if (gear == -1) return 'R';
  if (gear >= 1 && gear <= 7) return static_cast<char>('0' + gear);
  return 'N';
}

int SpeedForDisplay(float metresPerSecond, bool kph) {
  float speed = metresPerSecond * 2.2369363f;
  if (kph) speed *= 1.609344f;
  // The cast truncates: 20.1 m/s is 44.96 mph and shows 44, or 72.36 km/h and shows 72.
  return static_cast<int>(speed);
}

// The factor is 60 / (2 pi), seconds per minute over radians per turn.
float EngineRpm(float radiansPerSecond) { return static_cast<float>(radiansPerSecond * 9.549296585513721); }

int ShiftLightLevel(float rpm, float revLimit) {
  // Each test relies on the ones before it having failed, so the limits must stay in rising order.
  // With a limit of 8000 the steps lie at 7200, 7440, 7680 and 7816, and 7500 rpm gives 1.
  if (rpm < revLimit * 0.9f) return -1;
  if (rpm < revLimit * 0.93f) return 0;
  if (rpm < revLimit * 0.96f) return 1;
  if (rpm < revLimit * 0.977f) return 2;
  return 3;
}

uint32_t DisplayBlink(uint32_t a, uint32_t b, float phase, double clock) {
  const double p = std::fmod(clock + phase, 1.0);
  // The weight of b rises from 0 to 1 in the first half second and falls back in the second: p =
  // 0.25 and p = 0.75 both give 0.5.
  double t = p < 0.5 ? 2.0 * p : 1.0 - 2.0 * (p - 0.5);
  // fmod keeps the sign of its first argument, so a negative sum makes t negative; the clamp then
  // holds the colour at a and keeps each mixed byte within 0..255.
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double from = static_cast<double>((a >> shift) & 0xFFu);
    const double to = static_cast<double>((b >> shift) & 0xFFu);
    result |= static_cast<uint32_t>(from * (1.0 - t) + to * t) << shift;
  }
  return result;
}

bool LapCountIsOpen(int laps) { return laps <= 0 || laps >= race::kNoLapLimit; }

void FormatDisplayValue(DisplayValue value, const DisplayCarValues& car, char* out, size_t n) {
  if (out == nullptr || n == 0) return;
  // A value that matches no writing case, such as kCount, leaves this empty string.
  out[0] = '\0';
  switch (value) {
    case DisplayValue::kCurrentLapLabel:
      return Label("CURRENT:", out, n);
    case DisplayValue::kCurrentLapTime: {
      const float time = static_cast<float>(car.now) - car.lapStart;
      const bool timed = car.timingState == kTimingOn && time >= 0.0f && car.finishState == 0 &&
                         !car.notYetCrossed && car.sessionPhase >= kPhaseCountdown;
      return FormatLapClock(timed ? time : -1.0f, out, n);
    }
    case DisplayValue::kLastLapTime:
      return FormatLapClock(car.lastLap, out, n);
    case DisplayValue::kBestLapLabel:
      return Label("BEST:", out, n);
    case DisplayValue::kBestLapTime: {
      const float best = car.compareWithLeader ? car.leaderBestLap : car.bestLap;
      // Zero counts as no best lap here, whereas the last lap's time is passed on unchanged.
      return FormatLapClock(best > 0.0f ? best : -1.0f, out, n);
    }
    case DisplayValue::kSplitLabel:
      return Label("SPLIT:", out, n);
    case DisplayValue::kSplit: {
      const float reference = car.compareWithLeader ? car.leaderBestSector : car.bestSector;
      // A difference needs both a running sector time and a positive reference. 31.25 against 30.0
      // gives "+00:01.250"; equal times also get the plus sign.
      if (car.timingState != kTimingOn || car.sectorTime < 0.0f || reference <= 0.0f) return Write(out, n, kNoTime);
      const float difference = car.sectorTime - reference;
      return SignedClock(difference < 0.0f ? '-' : '+', difference, out, n);
    }
    case DisplayValue::kSectorLabel: {
      static const char* const kKeys[3] = {"SECTOR 1:", "SECTOR 2:", "SECTOR 3:"};
      // % keeps the sign of a negative number, so 3 is added and the remainder taken again to stay
      // inside the table: -1 becomes 2.
      return Label(kKeys[((car.sector % 3) + 3) % 3], out, n);
    }
    case DisplayValue::kSectorBest:
      return FormatLapClock(car.compareWithLeader ? car.leaderBestSector : car.bestSector, out, n);
    case DisplayValue::kSectorTime:
      return FormatLapClock(car.bestSector, out, n);
    case DisplayValue::kLeaderName:
      if (car.bestHolder == nullptr) return Write(out, n, kNoText);
      SafeSnprintf(out, n - 1, " %s", car.bestHolder);
      return UpperCase(out);
    case DisplayValue::kCarAhead:
      return Neighbour(car, car.carAhead, out, n);
    case DisplayValue::kGapAhead:
      return Gap('-', car.carAhead, car.gapAheadLaps, car.gapAheadSeconds, out, n);
    case DisplayValue::kCarBehind:
      return Neighbour(car, car.carBehind, out, n);
    case DisplayValue::kGapBehind:
      return Gap('+', car.carBehind, car.gapBehindLaps, car.gapBehindSeconds, out, n);
    case DisplayValue::kLapLabel:
      return Label("LAP:", out, n);
    case DisplayValue::kLap: {
      // The lap being run is one more than those completed. The cap stops a finished 10-lap race
      // from showing 11/10, and the first lap shows as 0 until the green phase.
      int lap = car.lapsCompleted + 1;
      if (!car.unlimitedRace && lap > car.raceLength) lap = car.raceLength;
      if (lap < 1 || (lap == 1 && car.sessionPhase < kPhaseGreen)) lap = 0;
      if (car.unlimitedRace) return static_cast<void>(SafeSnprintf(out, n - 1, "%d/--", lap));
      SafeSnprintf(out, n - 1, "%d/%d", lap, car.raceLength);
      return;
    }
    case DisplayValue::kLapsCompleted:
      if (car.unlimitedRace) {
        if (car.lapsCompleted < 1) return Write(out, n, "-/--");
        return static_cast<void>(SafeSnprintf(out, n - 1, "%d/--", car.lapsCompleted));
      }
      if (car.lapsCompleted < 1) return static_cast<void>(SafeSnprintf(out, n - 1, "-/%d", car.raceLength - 1));
      SafeSnprintf(out, n - 1, "%d/%d", car.lapsCompleted, car.raceLength - 1);
      return;
    case DisplayValue::kPositionLabel:
      return Label("POSITION:", out, n);
    case DisplayValue::kPosition:
      if (car.place < 1) return static_cast<void>(SafeSnprintf(out, n - 1, "-/%d", car.carCount));
      SafeSnprintf(out, n - 1, "%d/%d", car.place, car.carCount);
      return;
    case DisplayValue::kFuelLabel:
      return Label("FUEL:", out, n);
    case DisplayValue::kFuel: {
      char unit[16];
      char amount[32];
      if (car.usUnits) {
        Label("gal", unit, sizeof(unit));
        SafeSnprintf(amount, sizeof(amount) - 1, "%.1f%s", static_cast<double>(car.fuelLitres * kLitresToGallons), unit);
      } else {
        Label("L", unit, sizeof(unit));
        SafeSnprintf(amount, sizeof(amount) - 1, "%d%s", static_cast<int>(std::lround(car.fuelLitres)), unit);
      }
      // The factor is in laps per litre, so the laps left come from the litres in either unit. 50
      // litres at 0.45 give 22.5, cut to 22 whole laps: "50L/22", or "13.2gal/22" in US units.
      if (car.fuelLapFactor > 0.0f) {
        SafeSnprintf(out, n - 1, "%s/%d", amount, static_cast<int>(car.fuelLitres * car.fuelLapFactor));
      } else {
        SafeSnprintf(out, n - 1, "%s/-", amount);
      }
      return;
    }
    case DisplayValue::kPitLabel:
      return Label("PIT:", out, n);
    case DisplayValue::kPlannedStop:
      if (car.plannedStop > 0) return static_cast<void>(SafeSnprintf(out, n - 1, "%d", car.plannedStop));
      return Write(out, n, "-");
    case DisplayValue::kTimeLabel:
      return Label("TIME:", out, n);
    case DisplayValue::kSessionTimeLeft: {
      const float left = car.sessionEnd - static_cast<float>(car.now);
      // A session without a time limit ends "never": nothing to count down.
      const bool shown = left > 0.0f && car.sessionEnd < race::kNever && car.sessionStarted && car.sessionType != kSessionRace && !car.testingMode;
      // The clock has no hours field, so 5400 seconds left show as "90:00.000".
      return FormatLapClock(shown ? left : -1.0f, out, n);
    }
    case DisplayValue::kFlagText: {
      const char* key = FlagKey(car);
      return key != nullptr ? Label(key, out, n) : Write(out, n, "");
    }
    case DisplayValue::kGear: {
      const char letter[2] = {GearLetter(car.gear), '\0'};
      return Write(out, n, letter);
    }
    case DisplayValue::kCount:
      break;
  }
}
