// The career season the tests work on: reset and filled with the generated game data or
// with a small text of records.
#pragma once

#include <string>

#include "player/career_season.h"
#include "shell/config.h"

inline CareerSeason& TestSeason() { return static_cast<CareerSeason&>(GetCareerSeason()); }

// The season reset with the demo's season folder and "Career.gdb" loaded.
inline CareerSeason& SeasonWithDemoData() {
  GetConfig().SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
  CareerSeason& season = TestSeason();
  season.Reset();
  season.LoadGameData();
  return season;
}

// The season reset with only `records` in its tree.
inline CareerSeason& SeasonWithRecords(const std::string& records) {
  CareerSeason& season = TestSeason();
  season.Reset();
  season.GetDatabase().LoadText(records.c_str(), "test.gdb");
  return season;
}
