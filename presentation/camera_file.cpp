// Camera files: the reader behind CameraManager::LoadCameraFile and the file names.
#include "presentation/camera_file.h"

#include <cstring>
#include <memory>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "shell/config.h"
#include "shell/trace_log.h"

namespace {

constexpr char kCameraKey[] = "QELCAM";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool CopyOut(const std::string& name, char* out, size_t size) {
  if (out == nullptr || name.size() >= size) return false;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

bool CameraManager::LoadCameraFile(const char* path) {
  DataFile file;
  if (path == nullptr || !file.OpenRead(path, true)) {
    TRACE(2, "No camera file %s", path != nullptr ? path : "(none)");
    return false;
  }
  LineParser parser;
  char name[LineParser::kLineSize];
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    if (parser.Prepare() != LineParser::kData) continue;
    // Only a camera's first line; the lines of a camera are read by the camera.
    if (parser.GetQuoted(kCameraKey, name, sizeof(name)) == 0) continue;
    auto camera = std::make_unique<CameraDef>();
    if (!camera->Read(name, file, parser)) {
      TRACE(1, "Camera %s in %s could not be read", name, path);
      continue;
    }
    if (camera->GetKind() == CameraDef::kUnread) TRACE(1, "Camera %s in %s has no Type and never moves", name, path);
    AddCamera(std::move(camera));
  }
  file.Close();
  return true;
}

bool GetUserCameraFilePath(char* out, size_t size) {
  return Config::MakePath(GetConfig().GetSaveDir(), kUserCameraFileName, out, size);
}

bool GetCameraFilePath(const char* sceneFile, char* out, size_t size) {
  if (sceneFile == nullptr) return false;
  const std::string scene = sceneFile;
  size_t cut = scene.size();
  while (cut > 0 && !IsSeparator(scene[cut - 1])) --cut;
  const std::string folder = scene.substr(0, cut);  // with its last separator
  std::string base = scene.substr(cut);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  const std::string own = folder + base + ".CAM";
  if (os::FileExists(own.c_str())) return CopyOut(own, out, size);

  // The folder above the scene's folder, named after itself: a track's variants in
  // folders of their own share the track's cameras.
  if (folder.empty()) return false;
  size_t end = folder.size() - 1;  // the scene folder's separator
  while (end > 0 && IsSeparator(folder[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !IsSeparator(folder[start - 1])) --start;
  // start..end is the scene's folder; the one above ends before start.
  size_t upEnd = start;
  while (upEnd > 0 && IsSeparator(folder[upEnd - 1])) --upEnd;
  if (upEnd == 0) return false;
  size_t upStart = upEnd;
  while (upStart > 0 && !IsSeparator(folder[upStart - 1])) --upStart;
  const std::string up = folder.substr(0, upEnd);
  const std::string upName = folder.substr(upStart, upEnd - upStart);
  if (upName.empty() || upName == "." || upName == "..") return false;
  return CopyOut(up + "\\" + upName + ".cam", out, size);
}

bool GetCameraFilePath(char* out, size_t size) {
  return GetCameraFilePath(GetPlayerFile().scene.sceneFile.Get(), out, size);
}
