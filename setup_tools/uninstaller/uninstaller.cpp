// The uninstaller's steps. Every failed deletion is passed over; a manifest line that
// would delete outside the manifest's folder is skipped with a line on standard error.
#include "setup_tools/uninstaller/uninstaller.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/util/data_file.h"
#include "engine/util/dir_list.h"
#include "platform/os/os_confine.h"
#include "platform/os/os_path.h"
#include "platform/window/message_box.h"
#include "setup_tools/install_values.h"
#include "setup_tools/installer/installer.h"
#include "setup_tools/installer/menu_entries.h"

namespace setup {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void Skipped(const std::string& manifest, const char* line, const char* why) {
  std::fprintf(stderr, "vortrek_uninst: %s: line skipped (%s): %s\n", manifest.c_str(), why, line);
}

// A line that names a path outside its folder by itself: absolute, or with a ".."
// component.
bool LeavesFolder(const char* line) {
  if (IsSeparator(line[0])) return true;
  if (line[0] != '\0' && line[1] == ':') return true;  // a drive
  const char* component = line;
  for (const char* p = line;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return true;
      if (*p == '\0') break;
      component = p + 1;
    }
  }
  return false;
}

}  // namespace

std::string LongPathName(const std::string& folder) {
  const std::string real = os::RealPath(folder.c_str());
  if (real.size() + 1 > kLongPathSize) return std::string();
  return real;
}

std::string ClosingNote(const std::string& longPath) {
  if (longPath.empty()) {
    return "Certain files, including player profiles, saved games, car setups and replays will be left on your "
           "hard drive in the Korvan Vortrek TM 2004 installation folder.  You may delete these files at your "
           "discretion after this uninstall process has finished.";
  }
  return "Certain files, including player profiles, saved games, car setups and replays will be left on your hard "
         "drive at " +
         longPath +
         " .  You may delete these files at your discretion after this uninstall process has finished.";
}

int Uninstaller::Run() {
  const InstallLocations l = ReadInstallLocations();
  if (l.installDir.empty()) return kUninstallNoInstallDir;
  RemoveByManifests(l.installDir.c_str(), true, "*.rmp");
  os::RemoveFile((l.installDir + "sysinfo.txt").c_str());
  const std::string menu = MenuFolderPath(l.folder);
  if (!menu.empty()) {
    for (const char* entry : {kLobbyEntry, kDisplaySetupEntry, kDedicatedServerEntry}) {
      os::RemoveFile((menu + entry).c_str());
    }
  }
  const std::string note = ClosingNote(LongPathName(l.installDir));
  wnd::ShowMessageBox(kNoteCaption, note.c_str(), wnd::MessageBoxKind::kInformation);
  return kUninstallOk;
}

void Uninstaller::RemoveByManifests(const char* root, bool recursive, const char* pattern) {
  if (root == nullptr || pattern == nullptr) return;
  DirList list;
  list.Scan(pattern, recursive, root, false);
  std::vector<std::string> manifests;
  if (list.First()) {
    do {
      if (const char* path = list.GetFullPath()) manifests.emplace_back(path);
    } while (list.Next());
  }
  for (const std::string& manifest : manifests) RemoveManifest(manifest);
}

void Uninstaller::RemoveManifest(const std::string& manifest) {
  const size_t cut = manifest.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : manifest.substr(0, cut + 1);
  DataFile file;
  if (!file.OpenRead(manifest.c_str(), true)) return;  // stays for another attempt
  // Two bytes more than a line may hold, so that a longer line is seen (and skipped) rather
  // than cut into another path.
  char buffer[kManifestLineSize + 2];
  std::vector<std::string> folders;
  while (file.ReadLine(buffer, sizeof buffer) != nullptr) {
    // Every carriage return and line feed goes, wherever it stands.
    char* write = buffer;
    for (const char* read = buffer; *read != '\0'; ++read) {
      if (*read != '\r' && *read != '\n') *write++ = *read;
    }
    *write = '\0';
    const size_t length = static_cast<size_t>(write - buffer);
    if (length == 0) continue;
    if (length > kManifestLineSize - 1) {
      Skipped(manifest, buffer, "too long");
      continue;
    }
    if (LeavesFolder(buffer)) {
      Skipped(manifest, buffer, "outside the folder");
      continue;
    }
    const bool isFolder = buffer[length - 1] == '\\';
    // The line's path must stay in the manifest's folder with links followed; a line that
    // names a link itself removes the link.
    if (!os::PathStaysInside(folder.c_str(), buffer, true)) {
      Skipped(manifest, buffer, "leads out of the folder");
      continue;
    }
    if (isFolder) {
      folders.emplace_back(buffer);
      continue;
    }
    const std::string path = folder + buffer;
    if (!os::RemoveLink(path.c_str())) os::RemoveFile(path.c_str());
  }
  file.Close();
  os::RemoveFile(manifest.c_str());
  // Innermost first: the folders were listed before what they hold.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) os::RemoveDirectory((folder + *it).c_str());
}

}  // namespace setup
