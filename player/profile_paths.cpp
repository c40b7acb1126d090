// Where the profile lives: its file and folder under the save folder, the championship
// history and the vehicle settings inside it, the names derived from "Vehicle File", and
// the track the profile races on.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/dir_list.h"
#include "engine/util/file_names.h"
#include "engine/util/safe_snprintf.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "vehicles/scene_list.h"

namespace {
// The track of a profile before any scene is chosen: the demo's oval.
constexpr char kDefaultTrack[] = "Oval";
constexpr char kProfileExtension[] = ".PLR";
constexpr char kSettingsFolder[] = "Settings";
constexpr size_t kShortNameLength = 4;

// The part of `path` after its last "\" or "/" (game paths hold both).
const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

// Copies `text` into `out`, at most size - 1 characters; 0, or -1 when it did not fit.
int CopyOut(char* out, size_t size, const std::string& text) {
  return SafeSnprintf(out, size - 1, "%s", text.c_str()) < 0 ? -1 : 0;
}
}  // namespace

bool PlayerFile::IsSafeProfileName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "\\/:") == nullptr;
}

std::string PlayerFile::ProfileFilePath(const char* name) {
  return std::string(GetConfig().GetSaveDir()) + name + "\\" + name + kProfileExtension;
}

int PlayerFile::GetFilePath(char* out, size_t size) const {
  if (out == nullptr || size < 1) return -1;
  return CopyOut(out, size, path_.Empty() ? ProfileFilePath(kDefaultProfileName) : std::string(path_.CStr()));
}

int PlayerFile::GetProfileFolder(char* out, size_t size) const {
  if (out == nullptr || size < 1) return -1;
  char file[DataFile::kNameSize];
  char escaped[DataFile::kNameSize];
  if (GetFilePath(file, sizeof file) != 0 || !SanitizePath(file, escaped, sizeof escaped)) return -1;
  std::string folder = escaped;
  folder.resize(static_cast<size_t>(FileNamePart(escaped) - escaped));
  return CopyOut(out, size, folder);
}

int PlayerFile::GetChampionshipPath(char* out, size_t size) const {
  if (out == nullptr || size < 1) return -1;
  char folder[DataFile::kNameSize];
  if (GetProfileFolder(folder, sizeof folder) != 0) return -1;
  return CopyOut(out, size, std::string(folder) + "Championship.bch");
}

void PlayerFile::GetSettingsSubfolder(char* out, size_t size) const {
  if (out == nullptr || size < 1) return;
  if (game.playerCarEqual.Get()) {
    CopyOut(out, size, kSettingsFolder);
    return;
  }
  char shortName[kShortNameLength + 1];
  GetVehicleShortName(shortName, sizeof shortName);
  CopyOut(out, size, std::string(kSettingsFolder) + "\\" + shortName);
}

int PlayerFile::GetSettingsFolder(char* out, size_t size) const {
  if (out == nullptr || size < 1) return -1;
  char folder[DataFile::kNameSize];
  char sub[DataFile::kNameSize];
  if (GetProfileFolder(folder, sizeof folder) != 0) return -1;
  GetSettingsSubfolder(sub, sizeof sub);
  return CopyOut(out, size, std::string(folder) + sub + "\\");
}

bool PlayerFile::GetVehicleShortName(char* out, size_t size) const {
  if (out == nullptr || size < 1) return false;
  const char* name = FileNamePart(driver.vehicleFile.Get());
  const size_t length = std::min(std::strlen(name), kShortNameLength);
  CopyOut(out, size, std::string(name, length));
  return name[0] != '\0';
}

void PlayerFile::GetVehicleFileName(char* out, size_t size) const {
  if (out == nullptr || size < 1) return;
  CopyOut(out, size, FileNamePart(driver.vehicleFile.Get()));
}

void PlayerFile::GetProfileName(char* out, size_t size) const {
  if (out == nullptr || size < 1) return;
  const char* multiplayerName = GetNetComm().GetMultiplayerName();
  if (multiplayerName[0] != '\0') {
    CopyOut(out, size, multiplayerName);
    return;
  }
  char file[DataFile::kNameSize];
  if (GetFilePath(file, sizeof file) != 0) file[0] = '\0';
  std::string name = FileNamePart(file);
  // The extension is found without regard to case ("PLAYER.plr").
  const char* extension = FindNoCase(name.c_str(), kProfileExtension);
  if (extension != nullptr) name.resize(static_cast<size_t>(extension - name.c_str()));
  CopyOut(out, size, name);
}

const char* PlayerFile::GetCurrentTrackName() const {
  const SceneEntry* scene = GetSceneList().GetCurrent();
  return scene != nullptr && scene->name[0] != '\0' ? scene->name : kDefaultTrack;
}
