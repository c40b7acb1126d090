/*
 * Turns per-car session records into a finishing order with a gap text for each car. ResultLineOf
 * copies what the ordering needs out of a VehicleStatus, and ClassifySession sorts a copy of those
 * records with RaceAhead or LapAhead, then measures each car against the one sorted first. Both
 * orderings put disqualified cars last and fall back to the grid order when times cannot separate
 * two cars. Nothing is kept between calls.
 */
#include "race/session_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "race/vehicle_status.h"

namespace {

constexpr const char* kDisqualifiedGap = "DQ";

bool Disqualified(const ResultLine& c) { return c.finishState == VehicleStatus::kDisqualified; }

// A car without a start place goes after every placed one; then the slot identity.
bool AheadOnGrid(const ResultLine& a, const ResultLine& b) {
  if ((a.startPlace > 0) != (b.startPlace > 0)) return a.startPlace > 0;
  if (a.startPlace != b.startPlace) return a.startPlace < b.startPlace;
  return a.id < b.id;
}

// When the car completed its lap n (1-based), -1 when unknown.
float LapEnd(const ResultLine& c, int n) {
  if (n < 1 || n > c.laps) return -1.0f;
  if (n <= static_cast<int>(c.lapEnds.size())) return c.lapEnds[static_cast<size_t>(n - 1)];
  // ResultLineOf stores one end fewer than the laps run, so with 3 laps, laps 1 and 2 come from
  // lapEnds and lap 3 from lastLapEnd.
  return n == c.laps ? c.lastLapEnd : -1.0f;
}

bool Retired(const ResultLine& c) { return c.finishState == VehicleStatus::kRetired; }

bool RaceAhead(const ResultLine& a, const ResultLine& b) {
  if (Disqualified(a) != Disqualified(b)) return Disqualified(b);
  // A retired car is classed behind every car that ran on to the end, as race control and
  // the session simulation place it.
  if (Retired(a) != Retired(b)) return Retired(b);
  if (a.laps != b.laps) return a.laps > b.laps;
  if (a.laps > 0) {
    const float ea = LapEnd(a, a.laps), eb = LapEnd(b, b.laps);
    // A known crossing before an unknown one, then the earlier crossing.
    if ((ea >= 0.0f) != (eb >= 0.0f)) return ea >= 0.0f;
    if (ea != eb) return ea < eb;
  }
  return AheadOnGrid(a, b);
}

bool HasLap(const ResultLine& c) { return c.bestLap > 0.0f; }

bool LapAhead(const ResultLine& a, const ResultLine& b) {
  if (Disqualified(a) != Disqualified(b)) return Disqualified(b);
  if (HasLap(a) != HasLap(b)) return HasLap(a);
  if (HasLap(a) && a.bestLap != b.bestLap) return a.bestLap < b.bestLap;
  return AheadOnGrid(a, b);
}

std::string RaceGap(const ResultLine& c, const ResultLine& leader) {
  // Negative when a retired car ran more laps than the leader; LapEnd then finds no such lap for
  // the leader and the gap stays empty.
  const int down = leader.laps - c.laps;
  if (down > 0) return LapsDownText(down);
  const float mine = LapEnd(c, c.laps), theirs = LapEnd(leader, c.laps);
  if (c.laps < 1 || mine < 0.0f || theirs < 0.0f) return "";
  // A retired car level on laps may have crossed before the leader, so the difference is held at
  // zero.
  return GapTimeText(std::max(0.0, double(mine) - double(theirs)));
}

std::string LapGap(const ResultLine& c, const ResultLine& leader) {
  if (!HasLap(c) || !HasLap(leader)) return "";
  return GapTimeText(std::max(0.0, double(c.bestLap) - double(leader.bestLap)));
}

}  // namespace

ResultLine ResultLineOf(const VehicleStatus& status, int id) {
  ResultLine line;
  line.id = id;
  line.finishState = status.finishState;
  line.laps = status.laps;
  line.bestLap = status.bestLap;
  line.startPlace = status.GetStartPlace();
  line.lastLapEnd = status.laps > 0 ? status.GetLapStart() : -1.0f;
  // Lap n ended when lap n + 1 began.
  for (int n = 1; n < status.laps; ++n) line.lapEnds.push_back(status.GetLapStartTime(n + 1));
  return line;
}

std::vector<ClassifiedLine> ClassifySession(const std::vector<ResultLine>& field, bool race) {
  std::vector<ResultLine> cars = field;
  std::stable_sort(cars.begin(), cars.end(), race ? RaceAhead : LapAhead);
  std::vector<ClassifiedLine> out;
  for (const ResultLine& c : cars) {
    ClassifiedLine line;
    line.id = c.id;
    // Tested before the leader check, so a disqualified car sorted first, as when the whole field
    // is disqualified, still shows the mark.
    if (Disqualified(c)) {
      line.gap = kDisqualifiedGap;
    } else if (&c != &cars.front()) {
      line.gap = race ? RaceGap(c, cars.front()) : LapGap(c, cars.front());
    }
    out.push_back(line);
  }
  return out;
}

void SplitMinutes(double seconds, int* minutes, double* rest) {
  double m = std::floor(seconds / 60.0);
  double s = seconds - m * 60.0;
  // For 119.9996 s, m is 1 and s is 59.9996, which would print as 60.000; the carry gives 2
  // minutes and 0 seconds.
  if (s >= 59.9995) {
    m += 1.0;
    s = 0.0;
  }
  *minutes = static_cast<int>(m);
  *rest = s;
}

std::string GapTimeText(double seconds) {
  int minutes = 0;
  double rest = 0.0;
  SplitMinutes(seconds, &minutes, &rest);
  char text[48];
  // The width of 6 counts the point and decimals, so 65.25 s gives "+1:05.250".
  std::snprintf(text, sizeof text, "+%d:%06.3f", minutes, rest);
  return text;
}

std::string LapsDownText(int laps) {
  char text[32];
  std::snprintf(text, sizeof text, laps == 1 ? "+%d Lap" : "+%d Laps", laps);
  return text;
}
