// The career season: its field, awards, game data and the holder the profile keeps.
#include "player/career_season.h"

#include <string>

#include "player/career_messages.h"
#include "shell/config.h"
#include "shell/trace_log.h"

// Keeps the season's state and fills one record tree in two steps: the general game data first,
// then the season-type file, whose name is looked up in what the first step loaded. Reset empties
// the lists and the tree and leaves the season inactive.
CareerSeason::~CareerSeason() { Reset(); }

// The year is not touched here, so it outlasts a reset.
void CareerSeason::Reset() {
  database_.Clear();
  participants_.Clear();
  awards_.Clear();
  seasonType_ = kDefaultSeasonType;
  raceIndex_ = 0;
  session_ = -1;
  active_ = 0;
}

CareerParticipant* CareerSeason::GetPlayerParticipant() const {
  for (int i = 0; i < participants_.Count(); ++i) {
    CareerParticipant* p = participants_.At(i);
    if (p->IsPlayer != 0) return p;
  }
  return nullptr;
}

void CareerSeason::AppendParticipant(std::unique_ptr<CareerParticipant> participant) {
  participants_.Append(std::move(participant));
}

void CareerSeason::AppendAwards(std::unique_ptr<RaceAwards> awards) { awards_.Append(std::move(awards)); }

bool CareerSeason::LoadGameData() {
  const std::string path = std::string(GetConfig().GetSeasonDir()) + "Career.gdb";
  const bool read = database_.Load(path.c_str());
  if (!read) TRACE(1, "Career game data %s not read", path.c_str());
  return read;
}

void CareerSeason::SeasonTypeFileName(int seasonType, char* out, size_t size) const {
  if (out == nullptr || size == 0) return;
  // Any type but 0 and 1 gives "Long": the default 2, but also -1 from an edited save.
  const char* child = seasonType == 0 ? "Short" : seasonType == 1 ? "Medium" : "Long";
  const char* name = "Career_Short.gdb";
  if (const RecordNode* types = database_.Find("SeasonTypes")) {
    // A child without a value keeps the fallback name too.
    if (const RecordNode* node = types->FindChild(child); node != nullptr && node->HasValue()) {
      name = node->GetValue();
    }
  }
  // The name may point into the tree; the copy stays valid when the tree is cleared or loaded
  // again.
  CopyCareerText(out, size, name);
}

bool CareerSeason::LoadSeasonTypeData(int seasonType) {
  char name[256];
  SeasonTypeFileName(seasonType, name, sizeof name);
  const std::string path = std::string(GetConfig().GetSeasonDir()) + name;
  const bool read = database_.Load(path.c_str());
  if (!read) TRACE(1, "Career season-type file %s not read", path.c_str());
  return read;
}

std::unique_ptr<CareerSeasonBase> CreateCareerSeason() { return std::make_unique<CareerSeason>(); }

CareerSeasonBase& GetCareerSeason() {
  // The static pointer owns the season until the program exits.
  static std::unique_ptr<CareerSeasonBase> season = CreateCareerSeason();
  return *season;
}
