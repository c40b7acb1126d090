// The year statistics of the career's entrants.
#include "player/career_stats.h"

#include <algorithm>

#include "player/career_money.h"
#include "player/career_season.h"

namespace {

// Both bounds are inclusive. Races not yet run hold -1 and fall outside any range that starts at
// 1.
int CountIn(const std::vector<int8_t>& positions, int low, int high) {
  int n = 0;
  for (int8_t p : positions) n += (p >= low && p <= high) ? 1 : 0;
  return n;
}

// Averages the positions above 0, so races not yet run do not count: 3, -1 and 5 give 4.0. Without
// such a position the result is 0.0 and no division takes place.
double Mean(const std::vector<int8_t>& positions) {
  int n = 0;
  double sum = 0.0;
  for (int8_t p : positions) {
    if (p > 0) {
      sum += p;
      ++n;
    }
  }
  return n > 0 ? sum / n : 0.0;
}

int8_t ToPosition(int value) { return static_cast<int8_t>(std::clamp(value, -128, 127)); }

}  // namespace

// Prepares the record for a season by marking each race as not run. Points, earnings and laps led
// are not touched. Without races it returns false and changes nothing, the year included.
bool CareerYearStats::Init(int year, int races) {
  if (races <= 0) return false;
  Year = static_cast<uint16_t>(std::clamp(year, 0, 65535));
  NumRaces = static_cast<uint8_t>(std::min(races, 255));
  qualifying.assign(NumRaces, -1);
  finishing.assign(NumRaces, -1);
  return true;
}

void CareerYearStats::AddRace(int qualifyingPos, int finishPos, int32_t points, int32_t earnings,
                              int32_t lapsLed) {
  AddRaceAt(GetCareerSeason().GetRaceIndex(), qualifyingPos, finishPos, points, earnings, lapsLed);
}

void CareerYearStats::AddRaceAt(int raceIndex, int qualifyingPos, int finishPos, int32_t points,
                                int32_t earnings, int32_t lapsLed) {
  // An index outside the season is dropped entirely, so the totals do not change either.
  if (raceIndex < 0 || raceIndex >= NumRaces) return;
  // A record read from a save file may hold fewer positions than races.
  if (qualifying.size() < NumRaces) qualifying.resize(NumRaces, -1);
  if (finishing.size() < NumRaces) finishing.resize(NumRaces, -1);
  qualifying[raceIndex] = ToPosition(qualifyingPos);
  finishing[raceIndex] = ToPosition(finishPos);
  // Positions are replaced but totals are added to, so recording the same race twice would count
  // its points twice.
  Points = career_money::Add(Points, points);
  Earnings = career_money::Add(Earnings, earnings);
  LapsLed = career_money::Add(LapsLed, lapsLed);
}

int CareerYearStats::CountStarts() const { return CountIn(finishing, 1, 127); }
int CareerYearStats::CountPoles() const { return CountIn(qualifying, 1, 1); }
int CareerYearStats::CountWins() const { return CountIn(finishing, 1, 1); }
// The ranges include the better places: a win also counts as a top five and a top ten finish.
int CareerYearStats::CountTop5() const { return CountIn(finishing, 1, 5); }
int CareerYearStats::CountTop10() const { return CountIn(finishing, 1, 10); }
double CareerYearStats::AverageStart() const { return Mean(qualifying); }
double CareerYearStats::AverageFinish() const { return Mean(finishing); }
