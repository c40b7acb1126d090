// CareerYearStats: one season of one entrant of the career's field: its qualifying and
// finishing position per race, points, standing, purse money and laps led, with the
// counters and averages the career screens show.
#pragma once

#include <cstdint>
#include <vector>

struct CareerYearStats {
  uint16_t Year = 1900;
  uint8_t NumRaces = 0;
  // One entry per race once made (NumRaces entries, -1 = no position); empty before.
  std::vector<int8_t> qualifying;
  std::vector<int8_t> finishing;
  int32_t Points = 0;
  uint8_t Standing = 1;
  int32_t Earnings = 0;
  int32_t LapsLed = 0;

  // Year and NumRaces set and both position arrays made with every entry -1; the totals
  // are kept. False (nothing changed) for 0 races.
  bool Init(int year, int races);
  // Records a race at the season's current race index (AddRaceAt).
  void AddRace(int qualifyingPos, int finishPos, int32_t points, int32_t earnings, int32_t lapsLed);
  // At race `raceIndex` when it is below NumRaces: the two positions stored (limited to the
  // byte's range) and points, earnings and laps led added (money and counts stop at the
  // 32-bit limits). Nothing otherwise.
  void AddRaceAt(int raceIndex, int qualifyingPos, int finishPos, int32_t points, int32_t earnings,
                 int32_t lapsLed);

  int CountStarts() const;  // finishing positions above 0
  int CountPoles() const;   // qualifying position 1
  int CountWins() const;    // finishing position 1
  int CountTop5() const;    // finishing 1..5
  int CountTop10() const;   // finishing 1..10
  // Means of the positive positions, 0.0 when there is none.
  double AverageStart() const;
  double AverageFinish() const;
};
