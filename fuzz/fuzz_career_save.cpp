// Fuzzes the career save file's reader: any bytes as "Career.ini" load beside a small career
// game data without overrunning; afterwards every year's position arrays hold at most its
// races and every byte field lies within its range, and the season saved once comes back
// unchanged from a further load and save.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "fuzz/fuzz_input_file.h"
#include "player/career.h"
#include "player/career_season.h"
#include "shell/config.h"

namespace {

const TempFolder& Scratch() {
  static const TempFolder scratch;
  return scratch;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::string ReadFile(const std::string& path) { return ReadWholeFile(path); }

const char kGameData[] =
    "SeasonTypes\n{\n  Short = Career_Short.gdb\n}\n"
    "SponsorValues\n{\n  Hood = 20000\n}\n"
    "CareerMessages\n{\n  NoResearch = No research\n}\n";

bool Consistent(const CareerSeason& season) {
  if (season.GetSession() < -1 || season.GetRaceIndex() > 255) return false;
  for (int i = 0; i < season.GetParticipantCount(); ++i) {
    const CareerParticipant* p = season.GetParticipant(i);
    if (p->IsPlayer > 1) return false;
    for (int y = 0; y < p->years.Count(); ++y) {
      const CareerYearStats* year = p->years.At(y);
      if (year->qualifying.size() > year->NumRaces || year->finishing.size() > year->NumRaces) return false;
    }
    const Career* career = dynamic_cast<const Career*>(p->career.get());
    if (career == nullptr) continue;
    if (career->GetReputation() > 100) return false;
    int type = 0;
    if (career->GetCurrentResearch(&type, nullptr) && (type < 0 || type > 3)) return false;
    for (int c = 0; c < career->GetCarCount(); ++c) {
      if (career->GetCar(c)->Condition > 100) return false;
    }
    const CareerCar* current = career->GetCurrentCar();
    if (current != nullptr && career->GetCar(career->GetCurrentCarIndex()) != current) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Scratch().Path().empty()) return 0;
  const std::string folder = Scratch().Path() + "/";
  static const bool prepared = [&] {
    GetConfig().SetSeasonDir(folder.c_str());
    return WriteFile(folder + "Career.gdb", kGameData, sizeof kGameData - 1) &&
           WriteFile(folder + "Career_Short.gdb", "SeasonRaces\n{\n  Race1 = Oval\n}\n", 31);
  }();
  if (!prepared) return 0;
  const std::string first = Scratch() / "first/";
  const std::string second = Scratch() / "second/";
  static const bool folders = ::mkdir(first.c_str(), 0755) == 0 && ::mkdir(second.c_str(), 0755) == 0;
  if (!folders || !WriteFile(folder + "Career.ini", data, size)) return 0;

  // The program's season: the careers read their game data through it.
  CareerSeason& season = static_cast<CareerSeason&>(GetCareerSeason());
  if (!season.LoadFrom(folder.c_str())) __builtin_trap();
  if (!Consistent(season)) __builtin_trap();

  // The first save normalises (places, compact positions, one key a line); a second round
  // changes nothing.
  if (!season.SaveTo(first.c_str())) __builtin_trap();
  if (!season.LoadFrom(first.c_str()) || !Consistent(season)) __builtin_trap();
  if (!season.SaveTo(second.c_str())) __builtin_trap();
  if (ReadFile(first + "Career.ini") != ReadFile(second + "Career.ini")) __builtin_trap();
  return 0;
}
