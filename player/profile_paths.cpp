// Where the profile lives: its file, its folder (the setup library's "Settings\" and the
// auto-load rules lie there) and the track it races on.
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/safe_snprintf.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "vehicles/scene_list.h"

namespace {
// The track of a profile before any scene is chosen: the demo's oval.
constexpr char kDefaultTrack[] = "Oval";
}  // namespace

int PlayerFile::GetFilePath(char* out, size_t size) const {
  if (out == nullptr || size < 1) return -1;
  std::string path = path_.CStr();
  if (path.empty()) {
    // A new profile: "<save folder><name>\<name>.PLR".
    path = std::string(GetConfig().GetSaveDir()) + profileName_ + "\\" + profileName_ + ".PLR";
  }
  return SafeSnprintf(out, size - 1, "%s", path.c_str()) < 0 ? -1 : 0;
}

int PlayerFile::GetProfileFolder(char* out, size_t size) const {
  if (out == nullptr || size < 1) return -1;
  char file[DataFile::kNameSize];
  if (GetFilePath(file, sizeof file) != 0) return -1;
  std::string folder = file;
  const size_t slash = folder.find_last_of("/\\");
  folder.resize(slash == std::string::npos ? 0 : slash + 1);
  return SafeSnprintf(out, size - 1, "%s", folder.c_str()) < 0 ? -1 : 0;
}

const char* PlayerFile::GetCurrentTrackName() const {
  const SceneEntry* scene = GetSceneList().GetCurrent();
  return scene != nullptr && scene->name[0] != '\0' ? scene->name : kDefaultTrack;
}
