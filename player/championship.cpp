// The profile's championship: "Championship.bch" read and written with the profile, and the
// standings of a championship session that has run far enough to count.
#include "engine/util/data_file.h"
#include "player/plrfile.h"
#include "platform/os/os_path.h"
#include "player/season_race_control.h"
#include "shell/damaged_file.h"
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
  if (!careerHistory_.Load(path) && os::FileExists(path)) {
    KeepDamagedFile(path, "championship history", "nothing in it reads as a championship history");
    careerHistory_.Clear();
  }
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
