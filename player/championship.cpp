// The profile's championship: "Championship.bch" read and written with the profile, and the
// standings of a championship session that has run far enough to count.
#include "engine/util/data_file.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "shell/game.h"

namespace {
constexpr int kChampionshipMode = 4;
constexpr int kQualifySession = 5;
constexpr int kRaceSession = 7;
}  // namespace

void PlayerFile::LoadChampionshipHistory() {
  char path[DataFile::kNameSize];
  if (GetChampionshipPath(path, sizeof path) != 0) {
    careerHistory_.Clear();
    return;
  }
  careerHistory_.Load(path);
}

void PlayerFile::SaveChampionshipHistory() {
  char path[DataFile::kNameSize];
  if (GetChampionshipPath(path, sizeof path) == 0) careerHistory_.Save(path);
}

void PlayerFile::FinishSeasonIfOver() {
  const int session = GetGame().GetSession();
  if (session != kQualifySession && session != kRaceSession) return;
  if (game.settingsType.Get() != kChampionshipMode || !GetSeasonRaceControl().IsEventComplete()) return;
  careerHistory_.ComputeCurrentStandings();
}
