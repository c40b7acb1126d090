// Loading of the game database and its merged season files.
#include "shell/game_database.h"

#include <string>

#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "engine/util/safe_snprintf.h"
#include "shell/config.h"
#include "shell/trace_log.h"
#include "vehicles/scene_list.h"

// Fills one process-wide record tree from the season folder and answers questions about a scene's
// race data from it. LoadGameDatabase sends the main file and then each season file through
// LoadOne, which logs a failure and lets the remaining files load. The lookups walk that same tree
// through GetSeasonRaceValue, so they find the files' records only after loading. The tree is
// created on the first call and lives until the program ends.
RecordTree& GetGameDatabase() {
  static RecordTree tree;
  return tree;
}

namespace {

void LoadOne(RecordTree& tree, const char* path) {
  if (!tree.Load(path)) {
    TRACE(1, "Could not read game database file %s", path);
  } else if (tree.LastLoadTooDeep()) {
    TRACE(1, "Game database file %s nests deeper than %d levels; the rest is ignored", path,
          RecordTree::kMaxDepth);
  }
}

void MergeSeasonFiles(RecordTree& tree, const char* seasonDir, const char* pattern) {
  DirList list;
  list.Scan(pattern, true, seasonDir, false);
  if (list.First()) {
    do {
      if (const char* path = list.GetFullPath()) LoadOne(tree, path);
    } while (list.Next());
  }
}

}  // namespace

void LoadGameDatabase() {
  RecordTree& tree = GetGameDatabase();
  const Config& config = GetConfig();
  // The two settings are joined as they stand, so any separator between them has to come from the
  // settings themselves.
  const std::string gdb = std::string(config.GetSeasonDir()) + config.GetGameDatabase();
  LoadOne(tree, gdb.c_str());
  MergeSeasonFiles(tree, config.GetSeasonDir(), "*.rcd");
  MergeSeasonFiles(tree, config.GetSeasonDir(), "*.pit");
}

namespace GameDatabase {

int GetSeasonRaceValue(char* out, size_t size, const char* key, const char* scene) {
  if (out == nullptr || size == 0) return 1;
  out[0] = '\0';
  // With no scene given and none current the name stays empty, and the empty name ends the search
  // before FindChild.
  char name[64] = {};
  if (scene != nullptr) {
    SafeSnprintf(name, sizeof name - 1, "%s", scene);
  } else if (const SceneEntry* current = GetSceneList().GetCurrent()) {
    SafeSnprintf(name, sizeof name - 1, "%s", current->name);
  }
  const RecordNode* races = GetGameDatabase().Find("SeasonRaces");
  const RecordNode* race = races != nullptr && name[0] != '\0' ? races->FindChild(name) : nullptr;
  const RecordNode* value = race != nullptr && key != nullptr ? race->FindChild(key) : nullptr;
  if (value == nullptr) return 1;
  // A key that exists without a value counts as found: the text is empty but the result is 0.
  SafeSnprintf(out, size - 1, "%s", value->HasValue() ? value->GetValue() : "");
  return 0;
}

int GetEventName(char* out, size_t size) { return GetSeasonRaceValue(out, size, "EventName"); }
int GetLocation(char* out, size_t size) { return GetSeasonRaceValue(out, size, "Location"); }
int GetTrackName(char* out, size_t size) { return GetSeasonRaceValue(out, size, "TrackName"); }
int GetVenueName(char* out, size_t size) { return GetSeasonRaceValue(out, size, "VenueName"); }

bool IsRoadCourse(const char* scene) {
  char type[64];
  // A null scene is refused here because GetSeasonRaceValue would take it to mean the current
  // scene.
  if (scene == nullptr || GetSeasonRaceValue(type, sizeof type, "Track Type", scene) != 0) return false;
  return AsciiEqualNoCase(type, "road course");
}

}  // namespace GameDatabase
