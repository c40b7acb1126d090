// SceneList: the track scenes the game can load, one entry per scene name found among the
// "*.scn" files of the tracks folder (Config TRACKSDIR) and its subfolders, ordered by the
// game database's "RaceOrder". Each scene's own ".gdb" is merged into the game database
// under "SeasonRaces", where the per-track lookups find it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SceneEntry {
  char path[256] = {};       // the scene file's path without extension
  char name[64] = {};        // first word of the file name, cut at a comma
  char afterComma[64] = {};  // the text after that comma
  bool roadCourse = false;
  int32_t checksum = -1;  // of the scene's ".gdb"; -1 without one
};

class SceneList {
 public:
  // Reads every scene below the tracks folder; returns the number of entries.
  int LoadAll();
  // The same below `folder` (tests; LoadAll passes TRACKSDIR).
  int LoadFrom(const char* folder);
  int GetCount() const { return static_cast<int>(entries_.size()); }
  const SceneEntry* GetEntry(int index) const;
  int GetCurrentIndex() const { return current_; }
  const SceneEntry* GetCurrent() const { return GetEntry(current_); }

  // The entry with this scene name (case ignored); false when none.
  bool SelectByName(const char* name);
  // The first entry whose base name begins the base name of `path` (case ignored).
  bool SelectByFile(const char* path);
  bool SelectByIndex(int index);
  const SceneEntry* FindByFile(const char* path) const;
  bool IsListed(const char* name) const;
  // The first scene whose "EventName" equals `text` exactly, else 0.
  int FindByEventName(const char* text) const;
  // Makes the current entry the scene to load: the profile's scene file, folder, name and
  // AI waypoint file.
  void ApplyCurrent();
  const char* GetCurrentName() const { return currentName_; }
  const char* GetSceneFile() const { return sceneFile_; }
  const char* GetWaypointFile() const { return waypointFile_; }

 private:
  int FindIndexByFile(const char* path) const;

  std::vector<SceneEntry> entries_;
  int current_ = 0;
  char currentName_[64] = {};
  char sceneFile_[260] = {};
  char waypointFile_[260] = {};
};

SceneList& GetSceneList();
