// Fuzzes the championship history's reader: any "Championship.bch", plain or gzip (the first
// byte chooses), loads through CareerHistory::Load; the season's operations then work on
// what was read without leaving their arrays (the sanitizers watch), and what Save writes
// loads again.
#include <cstdint>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "fuzz/fuzz_input_file.h"
#include "player/career_history.h"

namespace {
const TempFolder& Scratch() {
  static const TempFolder scratch;
  return scratch;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every text came from one line of the file.
void CheckEntrant(const SeasonEntrant& e) {
  Check(e.name.size() < CareerHistory::kLineSize && e.vehFile.size() < CareerHistory::kLineSize);
  Check(e.modFile.size() < CareerHistory::kLineSize && e.rcdFile.size() < CareerHistory::kLineSize);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Scratch().Path().empty() || size == 0) return 0;
  const std::string input = Scratch() / "Championship.bch";
  if (!WriteFuzzInputFile(input, data, size)) return 0;

  CareerHistory history;
  history.Load(input.c_str());
  for (int n = 0; n < history.GetSeasonCount(); ++n) {
    Season& season = *history.GetSeason(n);
    CheckEntrant(*season.GetPlayerEntrant());
    for (int i = 0; i < Season::kOpponents; ++i) CheckEntrant(*season.GetOpponent(i));
    Check(season.CountActiveOpponents() <= Season::kOpponents);
    season.GetRaceInfo(season.GetCurrentRace());
    season.IsFinished(*season.GetPlayerEntrant(), season.GetCurrentRace());
    season.FindNextRace();
    season.FindCurrentEventIndex();
    Check(season.GetPointsLeader() != nullptr);
  }
  history.ComputeCurrentStandings();

  // What Save writes loads again, with the current season (a name read from the file may
  // itself look like a block header, so the count of what comes back is not fixed).
  const std::string output = Scratch() / "Written.bch";
  if (!history.Save(output.c_str())) return 0;
  CareerHistory again;
  Check(again.Load(output.c_str()));
  Check(history.GetSeasonCount() == 0 || again.GetSeasonCount() > 0);
  return 0;
}
