// SceneList: the track scenes the player can choose, from the "*.scn" files of the tracks
// folder (Config TRACKSDIR) and its subfolders.
// Least form: counts the scene files; the vehicles subsystem puts the real list here.
#pragma once

class SceneList {
 public:
  void LoadAll();
  int GetCount() const { return count_; }

 private:
  int count_ = 0;
};

SceneList& GetSceneList();
