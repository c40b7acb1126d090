/*
 * Builds the list of track scenes from the scene files on disk and keeps one of them as the
 * current choice. LoadFrom scans a folder, folds files with the same scene name into one entry,
 * merges each scene's database text into the game database and then sorts the entries by race
 * order. The Select methods move the current index, and a failed selection leaves it where it was.
 * ApplyCurrent then copies the chosen entry's names into this object and the player's profile, so
 * it has to run after a selection for that selection to take effect there.
 */
#include "vehicles/scene_list.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "engine/util/file_names.h"
#include "engine/util/safe_snprintf.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"

namespace {

template <size_t N>
void CopyCut(char (&out)[N], const char* text) {
  SafeSnprintf(out, N - 1, "%s", text != nullptr ? text : "");
}

// Returns the index just after the last separator of either kind, or 0 without one: "a\b\c.scn"
// gives 4. For a path ending in a separator it is the length, so the name is empty.
size_t NameStart(const char* path) {
  size_t start = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  }
  return start;
}

// The file name of a path without folder and extension.
std::string BaseName(const char* path) {
  std::string name = path + NameStart(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The scene name: the first blank-separated word of the file name (a trailing blank
// removed), cut at the first comma; and the text after that comma, one blank skipped.
void SceneNames(const std::string& base, SceneEntry* entry) {
  // The comma counts only inside the first word, but the text after it runs to the end of the
  // name. "Oval,Short Night" gives "Oval" and "Short Night"; "Oval Short,Night" gives "Oval" and
  // nothing.
  std::string word = base.substr(0, base.find(' '));
  const size_t comma = word.find(',');
  std::string after;
  if (comma != std::string::npos) {
    after = base.substr(comma + 1);
    if (!after.empty() && after[0] == ' ') after.erase(0, 1);
    word.erase(comma);
  }
  CopyCut(entry->name, word.c_str());
  CopyCut(entry->afterComma, after.c_str());
}

// The scene's position among "RaceOrder"'s children, or the largest value when missing.
int RaceOrderPosition(const char* name) {
  const RecordNode* order = GetGameDatabase().Find("RaceOrder");
  int position = 0;
  for (const RecordNode* child = order != nullptr ? order->FirstChild() : nullptr; child != nullptr;
       child = child->NextSibling(), ++position) {
    if (AsciiEqualNoCase(child->GetName(), name)) return position;
  }
  return std::numeric_limits<int>::max();
}

// Makes an empty "SeasonRaces" record when the database has none, so the scenes' own records have
// a parent to go under. The second search can still fail, and the caller checks for null.
RecordNode* SeasonRaces() {
  RecordTree& tree = GetGameDatabase();
  RecordNode* races = tree.Find("SeasonRaces");
  if (races == nullptr) {
    tree.LoadText("SeasonRaces\n{\n}\n", "SeasonRaces");
    races = tree.Find("SeasonRaces");
  }
  return races;
}

}  // namespace

SceneList& GetSceneList() {
  static SceneList list;
  return list;
}

int SceneList::LoadAll() { return LoadFrom(GetConfig().GetTracksDir()); }

int SceneList::LoadFrom(const char* folder) {
  entries_.clear();
  // An index from the previous list would point at some other scene, so the choice returns to the
  // first.
  current_ = 0;
  std::string base = folder != nullptr ? folder : "";
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  DirList files;
  files.Scan("*.scn", true, base.empty() ? "." : base.c_str(), true);
  const std::string prefix = base.empty() ? std::string() : base + "\\";
  // Looked up when the first usable scene turns up and then kept for the rest of the scan.
  RecordNode* races = nullptr;
  for (bool more = files.First(); more; more = files.Next()) {
    const std::string file = prefix + files.GetFullPath();
    FILE* probe = os::OpenFile(file.c_str(), "rb");
    if (probe == nullptr) continue;  // a file is taken when it opens
    std::fclose(probe);
    const std::string path = file.substr(0, file.rfind('.'));
    // The length is tested before an entry is made, so a refused scene leaves no half-filled entry
    // behind.
    if (path.size() >= sizeof(SceneEntry::path)) {
      TRACE(1, "Scene path too long: %s", file.c_str());
      continue;
    }
    SceneEntry named;
    SceneNames(BaseName(file.c_str()), &named);
    SceneEntry* entry = nullptr;
    // A later file with a known scene name takes over that entry's path, comma text and checksum,
    // but adds no second entry.
    for (SceneEntry& e : entries_) {
      if (AsciiEqualNoCase(e.name, named.name)) entry = &e;
    }
    if (entry == nullptr) {
      entries_.push_back(named);
      // This pointer holds only until the next push_back, which may move the vector; each round
      // finds its own.
      entry = &entries_.back();
    } else {
      CopyCut(entry->afterComma, named.afterComma);
    }
    CopyCut(entry->path, path.c_str());
    const std::string gdb = path + ".gdb";
    if (races == nullptr) races = SeasonRaces();
    // The merge comes before the road-course question, because per-track lookups read what is
    // stored under "SeasonRaces".
    if (races != nullptr) GetGameDatabase().Load(gdb.c_str(), races);
    entry->roadCourse = GameDatabase::IsRoadCourse(entry->name);
    uint32_t sum = 0;
    entry->checksum = FileChecksum(gdb.c_str(), 115, 211, &sum) ? static_cast<int32_t>(sum) : -1;
  }
  // Selection sort by the position in "RaceOrder"; scenes missing there go last.
  const size_t count = entries_.size();
  // Each position is looked up once and then swapped together with its entry, so both vectors must
  // stay in step.
  std::vector<int> positions(count);
  for (size_t i = 0; i < count; ++i) {
    positions[i] = RaceOrderPosition(entries_[i].name);
    if (positions[i] == std::numeric_limits<int>::max()) {
      TRACE(1, "Scenefile not listed among game.gdb season races: \"%s\" ", entries_[i].name);
    }
  }
  // Equal positions need not keep their scan order. With A and B unlisted and C at 1, the first
  // swap exchanges A and C, and the result is C, B, A.
  for (size_t i = 0; i < count; ++i) {
    size_t smallest = i;
    for (size_t j = i + 1; j < count; ++j) {
      if (positions[j] < positions[smallest]) smallest = j;
    }
    if (smallest != i) {
      std::swap(entries_[i], entries_[smallest]);
      std::swap(positions[i], positions[smallest]);
    }
  }
  return GetCount();
}

const SceneEntry* SceneList::GetEntry(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

bool SceneList::SelectByName(const char* name) {
  if (name == nullptr) return false;
  for (int i = 0; i < GetCount(); ++i) {
    if (AsciiEqualNoCase(entries_[static_cast<size_t>(i)].name, name)) {
      current_ = i;
      return true;
    }
  }
  return false;
}

// Only as many characters as the entry's own base name has are compared, so "oval_night" finds an
// entry "oval". The first match in list order wins, even if a later entry fits exactly.
int SceneList::FindIndexByFile(const char* path) const {
  if (path == nullptr) return -1;
  const std::string wanted = BaseName(path);
  for (int i = 0; i < GetCount(); ++i) {
    const std::string base = BaseName(entries_[static_cast<size_t>(i)].path);
    if (AsciiCompareNoCaseN(wanted.c_str(), base.c_str(), base.size()) == 0) return i;
  }
  return -1;
}

bool SceneList::SelectByFile(const char* path) {
  const int index = FindIndexByFile(path);
  if (index < 0) return false;
  current_ = index;
  return true;
}

bool SceneList::SelectByIndex(int index) {
  if (index < 0 || index >= GetCount()) return false;
  current_ = index;
  return true;
}

// A failed search gives -1, which GetEntry turns into null.
const SceneEntry* SceneList::FindByFile(const char* path) const { return GetEntry(FindIndexByFile(path)); }

bool SceneList::IsListed(const char* name) const {
  if (name == nullptr) return false;
  for (const SceneEntry& e : entries_) {
    if (AsciiEqualNoCase(e.name, name)) return true;
  }
  return false;
}

// The result 0 stands both for the first scene and for no match, so a caller that must tell them
// apart has to check the event name itself.
int SceneList::FindByEventName(const char* text) const {
  if (text == nullptr) return 0;
  for (int i = 0; i < GetCount(); ++i) {
    char event[256];
    if (GameDatabase::GetSeasonRaceValue(event, sizeof event, "EventName", entries_[static_cast<size_t>(i)].name) == 0 &&
        std::strcmp(event, text) == 0) {
      return i;
    }
  }
  return 0;
}

// With an empty list there is no current entry, and the previous names and the profile stay
// unchanged.
void SceneList::ApplyCurrent() {
  const SceneEntry* entry = GetCurrent();
  if (entry == nullptr) return;
  CopyCut(currentName_, entry->name);
  SafeSnprintf(sceneFile_, sizeof sceneFile_ - 1, "%s.SCN", entry->path);
  SafeSnprintf(waypointFile_, sizeof waypointFile_ - 1, "%s.AIW", entry->path);
  PlayerFile& profile = GetPlayerFile();
  profile.scene.sceneFile.Set(sceneFile_);
  profile.scene.sceneDescription.Set(entry->name);
  // For a scene path "T\Oval\Short\oval" without its own waypoint file, the folder is
  // "T\Oval\Short" and its parent "T\Oval", which gives "T\Oval\Oval.AIW". That second path is not
  // tested for existence.
  if (!os::FileExists(waypointFile_)) {
    // Without one: the folder above the scene's folder, joined with its own name.
    std::string folder(entry->path, NameStart(entry->path));
    if (!folder.empty()) folder.pop_back();
    std::string parent = folder.substr(0, NameStart(folder.c_str()));
    if (!parent.empty()) parent.pop_back();
    const std::string parentName = parent.substr(NameStart(parent.c_str()));
    SafeSnprintf(waypointFile_, sizeof waypointFile_ - 1, "%s\\%s.AIW", parent.c_str(), parentName.c_str());
  }
  // Set last, once the choice between the two waypoint paths has been made.
  profile.scene.aiDatabaseFile.Set(waypointFile_);
}
