// SceneList, least form: the number of scene files is all the lifecycle needs yet.
#include "vehicles/scene_list.h"

#include "shell/config.h"
#include "vehicles/data_file_count.h"

SceneList& GetSceneList() {
  static SceneList list;
  return list;
}

void SceneList::LoadAll() { count_ = CountDataFiles(GetConfig().GetTracksDir(), ".scn"); }
