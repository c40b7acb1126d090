// "Career.ini": the career in progress written and read block by block: the season's top
// level, the awards, and each participant with its year statistics and, for the player,
// the team (bank, messages, sponsors, research and cars).
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/file_names.h"
#include "engine/util/lasting_file.h"
#include "engine/util/line_parser.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/plrfile.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr char kSaveFileName[] = "Career.ini";
constexpr size_t kNameText = 256;  // names and messages read from the file

// One line at a time through the shared line parser: lines of up to 383 characters,
// upper-cased outside double quotes, comments dropped.
class CareerIniReader {
 public:
  explicit CareerIniReader(DataFile& file) : file_(file) {}

  // The next line, prepared; false at the end of the file.
  bool Next() {
    if (file_.ReadLine(parser_.RawLine(), LineParser::kLineSize) == nullptr) return false;
    class_ = parser_.Prepare();
    return true;
  }
  int Class() const { return class_; }
  bool ClosesBlock() const { return class_ == LineParser::kCloseBrace; }
  // The whole line is the block name `name` (case ignored).
  bool Is(const char* name) const { return AsciiEqualNoCase(parser_.RawLine(), name); }
  // KEY=n, limited to low..high (a damaged or edited file must not wrap a byte field).
  bool Int(const char* key, int low, int high, int* out) {
    int value = 0;
    if (!parser_.GetInts(key, &value)) return false;
    *out = std::clamp(value, low, high);
    return true;
  }
  template <class T>
  bool Byte(const char* key, int low, int high, T* out) {
    int value = 0;
    if (!Int(key, low, high, &value)) return false;
    *out = static_cast<T>(value);
    return true;
  }
  // `unquoted`: the value is written without quotes, so blanks at its end cannot come back
  // from the file and are cut here as well.
  bool Text(const char* key, DynString* out, bool unquoted = false) {
    char text[kNameText];
    if (!parser_.GetQuoted(key, text, sizeof text)) return false;
    // A value whose quote is never closed keeps the line end: it is not part of the text.
    size_t length = std::strcspn(text, "\r\n");
    if (unquoted) {
      while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    }
    text[length] = '\0';
    if (text[0] == '\0') return false;  // as an empty value: not given
    out->Assign(text);
    return true;
  }
  DataFile& File() { return file_; }

 private:
  DataFile& file_;
  LineParser parser_;
  int class_ = LineParser::kEmpty;
};

// Reads the lines of a block up to its "}" and hands each other line to `line`; false when
// the file ended first (what was read is kept).
template <class Fn>
bool ReadBlock(CareerIniReader& in, Fn line) {
  while (in.Next()) {
    if (in.ClosesBlock()) return true;
    if (in.Class() != LineParser::kData || in.Is("{")) continue;
    line();
  }
  return false;
}

std::unique_ptr<CareerYearStats> ReadStats(CareerIniReader& in) {
  auto year = std::make_unique<CareerYearStats>();
  int qualifying = 0;
  int finishing = 0;
  // Positions are written compactly, one line per race with a position, and read back in
  // order; the arrays are made at the first position line and grow when a later NumRaces
  // line raises the count of races.
  auto position = [&](std::vector<int8_t>& positions, int& count, int value) {
    if (year->NumRaces == 0 || count >= year->NumRaces) return;
    if (positions.size() < year->NumRaces) positions.resize(year->NumRaces, -1);
    positions[count++] = static_cast<int8_t>(value);
  };
  ReadBlock(in, [&] {
    int value = 0;
    if (in.Byte("Year", 0, 65535, &year->Year) || in.Byte("NumRaces", 0, 255, &year->NumRaces) ||
        in.Int("Points", INT_MIN, INT_MAX, &year->Points) || in.Byte("Standing", 0, 255, &year->Standing) ||
        in.Int("Earnings", INT_MIN, INT_MAX, &year->Earnings) || in.Int("LapsLed", INT_MIN, INT_MAX, &year->LapsLed)) {
      return;
    }
    if (in.Int("QualifyingPos", -128, 127, &value)) {
      position(year->qualifying, qualifying, value);
    } else if (in.Int("FinishPos", -128, 127, &value)) {
      position(year->finishing, finishing, value);
    }
  });
  // A NumRaces line after the positions must not leave more entries than races.
  if (year->qualifying.size() > year->NumRaces) year->qualifying.resize(year->NumRaces);
  if (year->finishing.size() > year->NumRaces) year->finishing.resize(year->NumRaces);
  return year;
}

bool WriteStats(DataFile& f, const CareerYearStats& y) {
  bool ok = f.Printf("  Stats\n  {\n    Year=%d\n    NumRaces=%d\n    Points=%d\n    Standing=%d\n"
                     "    Earnings=%d\n    LapsLed=%d\n",
                     y.Year, y.NumRaces, y.Points, y.Standing, y.Earnings, y.LapsLed);
  for (int8_t p : y.qualifying) ok = ok && (p <= 0 || f.Printf("    QualifyingPos=%d\n", p));
  for (int8_t p : y.finishing) ok = ok && (p <= 0 || f.Printf("    FinishPos=%d\n", p));
  return ok && f.Printf("  }\n");
}

std::unique_ptr<RaceAwards> ReadAwards(CareerIniReader& in) {
  auto a = std::make_unique<RaceAwards>();
  ReadBlock(in, [&] {
    in.Text("Track", &a->Track) || in.Text("Pole", &a->Pole) || in.Text("RaceWinner", &a->RaceWinner) ||
        in.Text("LedMostLaps", &a->LedMostLaps) || in.Text("BestLap", &a->BestLap) ||
        in.Text("BestRookie", &a->BestRookie) || in.Text("MostImprovement", &a->MostImprovement) ||
        in.Int("PoleBonus", INT_MIN, INT_MAX, &a->PoleBonus) ||
        in.Int("RaceWinnerBonus", INT_MIN, INT_MAX, &a->RaceWinnerBonus) ||
        in.Int("LedMostLapsBonus", INT_MIN, INT_MAX, &a->LedMostLapsBonus) ||
        in.Int("BestLapBonus", INT_MIN, INT_MAX, &a->BestLapBonus) ||
        in.Int("BestRookieBonus", INT_MIN, INT_MAX, &a->BestRookieBonus) ||
        in.Int("MostImprovementBonus", INT_MIN, INT_MAX, &a->MostImprovementBonus);
  });
  return a;
}

bool WriteAwards(DataFile& f, const RaceAwards& a) {
  return f.Printf("Awards\n{\n  Track=\"%s\"\n  Pole=\"%s\"\n  RaceWinner=\"%s\"\n  LedMostLaps=\"%s\"\n"
                  "  BestLap=\"%s\"\n  BestRookie=\"%s\"\n  MostImprovement=\"%s\"\n",
                  a.Track.CStr(), a.Pole.CStr(), a.RaceWinner.CStr(), a.LedMostLaps.CStr(), a.BestLap.CStr(),
                  a.BestRookie.CStr(), a.MostImprovement.CStr()) &&
         f.Printf("  PoleBonus=%d\n  RaceWinnerBonus=%d\n  LedMostLapsBonus=%d\n  BestLapBonus=%d\n"
                  "  BestRookieBonus=%d\n  MostImprovementBonus=%d\n}\n",
                  a.PoleBonus, a.RaceWinnerBonus, a.LedMostLapsBonus, a.BestLapBonus, a.BestRookieBonus,
                  a.MostImprovementBonus);
}

std::unique_ptr<CareerParticipant> ReadParticipant(CareerIniReader& in) {
  auto p = std::make_unique<CareerParticipant>();
  ReadBlock(in, [&] {
    if (in.Is("Stats")) {
      p->years.Append(ReadStats(in));  // after the years read: the file's newest-first order stays
    } else if (in.Is("CareerData")) {
      p->career = CreateCareer(0);  // a second block replaces the first career
      p->career->Read(&in.File());
    } else {
      int player = 0;
      if (in.Int("IsPlayer", INT_MIN, INT_MAX, &player)) {
        p->IsPlayer = player != 0 ? 1 : 0;  // any value but 0 marks the player
      } else {
        in.Text("VehicleFile", &p->VehicleFile, true) || in.Byte("Place", 0, 255, &p->Place);
      }
    }
  });
  return p;
}

// Whether KEY=value written without quotes reads back as `value`. A path read from quotes
// may hold what an unquoted line loses: small letters, a closing "}" at its end, a "//"
// comment, blanks inside parentheses.
bool ReadsBackUnquoted(const char* key, const char* value) {
  LineParser parser;
  parser.SetLine((std::string(key) + "=" + value).c_str());
  if (parser.Prepare() != LineParser::kData) return false;
  char text[kNameText];
  return parser.GetQuoted(key, text, sizeof text) && std::strcmp(text, value) == 0;
}

bool WriteParticipant(DataFile& f, const CareerParticipant& p) {
  // Saves write the path unquoted; one that would not come back so is quoted instead.
  const char* path = p.VehicleFile.CStr();
  const char* quote = ReadsBackUnquoted("VehicleFile", path) ? "" : "\"";
  bool ok = f.Printf("Participant\n{\n  VehicleFile=%s%s%s\n", quote, path, quote) &&
            (p.IsPlayer == 0 || f.Printf("  IsPlayer=1\n")) && f.Printf("  Place=%d\n", p.Place);
  for (int i = 0; ok && i < p.years.Count(); ++i) ok = WriteStats(f, *p.years.At(i));
  if (ok && p.career != nullptr) ok = p.career->Write(&f);
  return ok && f.Printf("}\n");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The team's block.

namespace {

std::unique_ptr<CareerSponsor> ReadSponsor(CareerIniReader& in) {
  auto s = std::make_unique<CareerSponsor>();
  ReadBlock(in, [&] {
    if (in.Text("Name", &s->Name) || in.Int("Income", INT_MIN, INT_MAX, &s->Income) ||
        in.Byte("Reputation", 0, 255, &s->Reputation) || in.Byte("ContractLength", 0, 255, &s->ContractLength) ||
        in.Byte("TimeLeftInContract", 0, 255, &s->TimeLeftInContract)) {
      return;
    }
    // The key's presence sets the placement, whatever its value.
    for (int n = 0; n < CareerSponsor::kPlacements; ++n) {
      int value = 0;
      const std::string key = "Level" + std::to_string(n);
      if (in.Int(key.c_str(), INT_MIN, INT_MAX, &value)) s->placements[n] = 1;
    }
  });
  return s;
}

bool WriteSponsor(DataFile& f, const CareerSponsor& s) {
  bool ok = f.Printf("    Sponsor\n    {\n      Name=\"%s\"\n      Income=%d\n      Reputation=%d\n"
                     "      ContractLength=%d\n      TimeLeftInContract=%d\n",
                     s.Name.CStr(), s.Income, s.Reputation, s.ContractLength, s.TimeLeftInContract);
  for (int n = 0; ok && n < CareerSponsor::kPlacements; ++n) {
    if (s.placements[n] != 0) ok = f.Printf("      Level%d=1\n", n);
  }
  return ok && f.Printf("    }\n");
}

std::unique_ptr<CareerCar> ReadCar(CareerIniReader& in) {
  auto car = std::make_unique<CareerCar>();
  ReadBlock(in, [&] {
    if (in.Text("Name", &car->Name) || in.Byte("Condition", 0, 100, &car->Condition)) return;
    for (int n = 0; n < CareerCar::kLevels; ++n) {
      const std::string key = "Level" + std::to_string(n);
      if (in.Byte(key.c_str(), 0, 255, &car->Level[n])) return;
    }
  });
  return car;
}

bool WriteCar(DataFile& f, const CareerCar& car) {
  return f.Printf("      Car\n      {\n        Name=\"%s\"\n", car.Name.CStr()) &&
         f.Printf("        Level0=%d\n        Level1=%d\n        Level2=%d\n        Level3=%d\n", car.Level[0],
                  car.Level[1], car.Level[2], car.Level[3]) &&
         f.Printf("        Condition=%d\n      }\n", car.Condition);
}

}  // namespace

bool Career::Read(DataFile* file) {
  if (file == nullptr) return false;
  CareerIniReader in(*file);
  DynString currentCarName;
  ReadBlock(in, [&] {
    int value = 0;
    DynString text;
    if (in.Is("Sponsor")) {
      sponsors_.Append(ReadSponsor(in));
    } else if (in.Is("ResearchData")) {
      ReadBlock(in, [&] {
        for (int t = 0; t < kResearchTypes; ++t) {
          const std::string key = "ResearchLevel" + std::to_string(t);
          if (in.Byte(key.c_str(), 0, 255, &researchLevel_[t])) return;
        }
        if (in.Int("CurrentType", INT_MIN, INT_MAX, &value)) {
          // A type outside the four would index past the levels: no research then.
          currentResearchType_ = value >= 0 && value < kResearchTypes ? value : -1;
        } else {
          in.Byte("CurrentLevel", 0, 255, &currentResearchLevel_) ||
              in.Byte("CurrentNumRacesTillBreakthrough", 0, 255, &racesTillBreakthrough_) ||
              in.Byte("CurrentNumRacesTotal", 0, 255, &researchRacesTotal_) ||
              in.Int("CurrentCost", INT_MIN, INT_MAX, &researchCost_);
        }
      });
    } else if (in.Is("CarData")) {
      ReadBlock(in, [&] {
        if (in.Is("Car")) {
          cars_.Append(ReadCar(in));
        } else {
          in.Text("CurrentCar", &currentCarName);
        }
      });
    } else if (in.Text("Message", &text)) {
      messages_.Append(std::make_unique<DynString>(text));
    } else if (in.Text("BootedSponsor", &text)) {
      bootedSponsors_.Append(std::make_unique<DynString>(text));
    } else if (in.Int("Bank", INT_MIN, INT_MAX, &bank_)) {
    } else if (in.Byte("Reputation", 0, 100, &reputation_)) {
    } else {
      in.Byte("CarNumber", 0, 255, &carNumber_);
    }
  });
  currentCar_ = nullptr;
  if (!currentCarName.Empty()) {
    for (int i = 0; i < cars_.Count() && currentCar_ == nullptr; ++i) {
      if (AsciiEqualNoCase(cars_.At(i)->Name.CStr(), currentCarName.CStr())) currentCar_ = cars_.At(i);
    }
  }
  ApplyCurrentCarSkin();
  return true;
}

bool Career::Write(DataFile* file) {
  if (file == nullptr) return false;
  DataFile& f = *file;
  bool ok = f.Printf("  CareerData\n  {\n    Bank=%d\n    Reputation=%d\n    CarNumber=%d\n", bank_, reputation_,
                     carNumber_);
  for (int i = 0; ok && i < messages_.Count(); ++i) ok = f.Printf("    Message=\"%s\"\n", messages_.At(i)->CStr());
  ok = ok && f.Printf("\n");
  for (int i = 0; ok && i < sponsors_.Count(); ++i) ok = WriteSponsor(f, *sponsors_.At(i));
  for (int i = 0; ok && i < bootedSponsors_.Count(); ++i) {
    ok = f.Printf("      BootedSponsor=\"%s\"\n", bootedSponsors_.At(i)->CStr());
  }
  ok = ok && f.Printf("    \n    ResearchData\n    {\n");
  for (int t = 0; ok && t < kResearchTypes; ++t) ok = f.Printf("      ResearchLevel%d=%d\n", t, researchLevel_[t]);
  ok = ok && f.Printf("      CurrentType=%d\n      CurrentLevel=%d\n      CurrentNumRacesTillBreakthrough=%d\n"
                      "      CurrentNumRacesTotal=%d\n      CurrentCost=%d\n    }\n",
                      currentResearchType_, currentResearchLevel_, racesTillBreakthrough_, researchRacesTotal_,
                      researchCost_);
  ok = ok && f.Printf("    \n    CarData\n    {\n");
  if (ok && currentCar_ != nullptr) ok = f.Printf("      CurrentCar=\"%s\"\n", currentCar_->Name.CStr());
  for (int i = 0; ok && i < cars_.Count(); ++i) ok = WriteCar(f, *cars_.At(i));
  return ok && f.Printf("    }\n  }\n");
}

// ---------------------------------------------------------------------------------------
// The season's file.

namespace {
// The current profile's folder, or "" when it has none.
std::string CurrentProfileFolder() {
  char folder[DataFile::kNameSize];
  return GetPlayerFile().GetProfileFolder(folder, sizeof folder) == 0 ? std::string(folder) : std::string();
}
}  // namespace

void CareerSeason::RenumberPlaces() {
  const int count = participants_.Count();
  bool twice = false;
  std::vector<int> held(static_cast<size_t>(count) + 1, 0);
  for (int i = 0; i < count; ++i) {
    const int place = participants_.At(i)->Place;
    if (place >= 1 && place <= count && ++held[place] > 1) twice = true;
  }
  if (twice) {
    for (int i = 0; i < count; ++i) participants_.At(i)->Place = static_cast<uint8_t>(std::min(i + 1, 255));
  }
  if (GetGame().GetPhase() != kPhaseFrame) return;
  // During a race the places follow the running order.
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < count; ++i) {
    CareerParticipant* p = participants_.At(i);
    for (int s = 0; s < dyn.GetVehicleCount(); ++s) {
      VehicleSlot* slot = dyn.GetSlot(s);
      if (slot != nullptr && AsciiEqualNoCase(slot->GetVehicleFile(), p->VehicleFile.CStr())) {
        p->Place = static_cast<uint8_t>(std::clamp(slot->GetStatus().GetPlace(), 0, 255));
        break;
      }
    }
  }
}

bool CareerSeason::WriteSaveText(DataFile& f) {
  bool ok = f.Printf("SeasonType=%d\nRaceIndex=%d\nSession=%d\n\n", seasonType_, raceIndex_, session_);
  for (int i = 0; ok && i < awards_.Count(); ++i) ok = WriteAwards(f, *awards_.At(i));
  ok = ok && f.Printf("\n");
  RenumberPlaces();
  for (int i = 0; ok && i < participants_.Count(); ++i) ok = WriteParticipant(f, *participants_.At(i)) && f.Printf("\n");
  return ok;
}

bool CareerSeason::Save() { return SaveTo(CurrentProfileFolder().c_str()); }

bool CareerSeason::SaveTo(const char* profileFolder) {
  if (!IsActive() || profileFolder == nullptr) return false;
  const std::string path = std::string(profileFolder) + kSaveFileName;
  if (!WriteLastingFile(path.c_str(), [this](DataFile& f) { return WriteSaveText(f); })) {
    TRACE(1, "Career save file %s not written; the old one is kept", path.c_str());
    return false;
  }
  return true;
}

void CareerSeason::ReadSaveText(DataFile& file) {
  CareerIniReader in(file);
  while (in.Next()) {
    if (in.ClosesBlock() || in.Class() == LineParser::kNoWord) break;
    if (in.Class() != LineParser::kData) continue;
    if (in.Is("Participant")) {
      participants_.Append(ReadParticipant(in));
    } else if (in.Is("Awards")) {
      awards_.Append(ReadAwards(in));
    } else {
      in.Int("SeasonType", INT_MIN, INT_MAX, &seasonType_) || in.Byte("RaceIndex", 0, 255, &raceIndex_) ||
          in.Byte("Session", -1, 127, &session_);
    }
  }
}

bool CareerSeason::Load() { return LoadFrom(CurrentProfileFolder().c_str()); }

bool CareerSeason::LoadFrom(const char* profileFolder) {
  Reset();
  LoadGameData();
  DataFile file;
  const std::string path = std::string(profileFolder != nullptr ? profileFolder : "") + kSaveFileName;
  if (profileFolder == nullptr || !file.OpenRead(path.c_str(), true)) {
    Reset();
    return false;
  }
  ReadSaveText(file);
  file.Close();
  LoadSeasonTypeData(seasonType_);
  active_ = 1;
  if (CareerParticipant* player = GetPlayerParticipant(); player != nullptr && player->career != nullptr) {
    player->career->RefreshSponsorOffers();
    player->career->RebuildStatusMessages();
  }
  return true;
}

int CareerSeason::DeleteSaveFile() {
  Reset();
  const std::string path = CurrentProfileFolder() + kSaveFileName;
  return DeleteFileForced(path.c_str()) ? 0 : -1;
}

// The profile's load and save steps for the career: the file in this profile's folder.
namespace {
// The program's season when it is this module's own and the profile has a folder, which is
// then written to `folder`; otherwise null.
CareerSeason* SeasonForProfile(const PlayerFile& profile, char* folder, size_t size) {
  auto* own = dynamic_cast<CareerSeason*>(&GetCareerSeason());
  return own != nullptr && profile.GetProfileFolder(folder, size) == 0 ? own : nullptr;
}
}  // namespace

void PlayerFile::LoadCareerSeason() {
  char folder[DataFile::kNameSize];
  if (CareerSeason* season = SeasonForProfile(*this, folder, sizeof folder)) {
    season->LoadFrom(folder);
  } else {
    GetCareerSeason().Load();
  }
}

void PlayerFile::SaveCareerSeason() {
  char folder[DataFile::kNameSize];
  if (CareerSeason* season = SeasonForProfile(*this, folder, sizeof folder)) {
    season->SaveTo(folder);
  } else {
    GetCareerSeason().Save();
  }
}
