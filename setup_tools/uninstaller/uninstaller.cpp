// The uninstaller's steps. Deletions that fail because the file is gone or the folder still
// holds something are passed over; any other failure writes one line to standard error
// ("vortrek_uninst: " and what failed and why), and so does a manifest line that would
// delete outside the manifest's folder.
#include "setup_tools/uninstaller/uninstaller.h"

#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/util/dir_list.h"
#include "platform/os/os_confine.h"
#include "platform/os/os_path.h"
#include "platform/os/os_registry.h"
#include "platform/window/message_box.h"
#include "setup_tools/install_record.h"
#include "setup_tools/install_values.h"
#include "setup_tools/installer/installer.h"
#include "setup_tools/installer/menu_entries.h"

namespace setup {
namespace {

constexpr const char* kProgram = "vortrek_uninst";

void Fail(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
  std::fflush(stderr);
}

void Skipped(const std::string& manifest, const char* line, const char* why) {
  Fail(os::ResolvePath(manifest.c_str()) + ": line skipped (" + why + "): " + line);
}

// Deletes a file (a link itself, never its target); tells of any failure but a file that is
// gone already.
void DeleteFile(const std::string& path) {
  if (os::RemoveLink(path.c_str())) return;
  errno = 0;
  if (os::RemoveFile(path.c_str())) return;
  const int error = errno != 0 ? errno : EIO;
  if (error == ENOENT || error == ENOTDIR) return;
  Fail(os::ResolvePath(path.c_str()) + ": cannot delete: " + std::strerror(error));
}

// Removes an empty folder; one that still holds files (the player's) or is gone is passed over.
void DeleteFolder(const std::string& path) {
  errno = 0;
  if (os::RemoveDirectory(path.c_str())) return;
  const int error = errno != 0 ? errno : EIO;
  if (error == ENOENT || error == ENOTEMPTY || error == EEXIST || error == ENOTDIR) return;
  Fail(os::ResolvePath(path.c_str()) + ": cannot remove the folder: " + std::strerror(error));
}

size_t Depth(const std::string& path) {
  return static_cast<size_t>(std::count_if(path.begin(), path.end(), IsPathSeparator));
}

// The home folders: $HOME and every home of the user database, as real paths.
bool IsHomeFolder(const std::string& realPath) {
  if (const char* home = std::getenv("HOME")) {
    if (home[0] != '\0' && os::RealPath(home) == realPath) return true;
  }
  bool found = false;
  ::setpwent();
  while (const passwd* entry = ::getpwent()) {
    if (entry->pw_dir != nullptr && entry->pw_dir[0] != '\0' && os::RealPath(entry->pw_dir) == realPath) {
      found = true;
      break;
    }
  }
  ::endpwent();
  return found;
}

// A session that can show a window. Without one the window layer is not asked at all: its
// probe for a display makes the display libraries complain on standard error.
bool HasDesktopSession() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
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

const char* RefusedFolder(const std::string& realPath) {
  if (realPath == "/") return "it is the root folder";
  if (IsHomeFolder(realPath)) return "it is a home folder";
  return nullptr;
}

int Uninstaller::Run() {
  const InstallLocations l = ReadInstallLocations();
  if (l.installDir.empty()) {
    Fail("\"Install Dir\" is empty or cannot be read: key HKEY_LOCAL_MACHINE\\" + InstallKeyPath() + " in " +
         os::RegistryFilePath() + "; nothing removed");
    return kUninstallNoInstallDir;
  }
  const std::string real = os::RealPath(l.installDir.c_str());
  if (const char* why = real.empty() ? nullptr : RefusedFolder(real)) {
    Fail(real + ": refused, " + why + "; nothing removed");
    return kUninstallNoInstallDir;
  }
  // The folder is this process's while it uninstalls: a name it removed, or listed twice, is
  // not looked for again on the disk.
  os::ExclusiveTree tree(l.installDir.c_str());
  if (RemoveByManifests(l.installDir.c_str(), true, "*.rmp") <= 0) {
    Fail(os::ResolvePath(l.installDir.c_str()) + ": refused, it holds no install manifest of " + kTitle +
         "; nothing removed");
    return kUninstallNoInstallDir;
  }
  // A manifest that stayed keeps the record, so that another run can finish the work.
  if (manifestsLeft_ == 0) DeleteFile(JoinPath(l.installDir, kInstallRecord));
  // No "sysinfo.txt": nothing of the game writes one, so one in the folder is another's.
  const std::string menu = MenuFolderPath(l.folder);
  if (!menu.empty()) {
    for (const char* entry : {kLobbyEntry, kDisplaySetupEntry, kDedicatedServerEntry}) DeleteFile(menu + entry);
    // A relative "Folder" names the game's own menu folder, which the installer made: it goes
    // when empty. An absolute one may be any folder of the user's and stays.
    if (!IsPathSeparator(l.folder[0])) DeleteFolder(menu);
  }
  const std::string note = ClosingNote(LongPathName(l.installDir));
  if (HasDesktopSession()) {
    wnd::ShowMessageBox(kNoteCaption, note.c_str(), wnd::MessageBoxKind::kInformation);
  } else {
    std::fprintf(stderr, "%s: %s\n", kNoteCaption, note.c_str());
  }
  return kUninstallOk;
}

int Uninstaller::RemoveByManifests(const char* root, bool recursive, const char* pattern) {
  if (root == nullptr || pattern == nullptr) return -1;
  std::vector<std::string> manifests;
  if (!ReadInstallRecord(root, kProgram, &manifests)) return -1;
  std::vector<std::string> chosen;
  for (const std::string& m : manifests) {
    const size_t cut = m.find_last_of("\\/");
    if (cut != std::string::npos && !recursive) continue;
    if (!WildcardMatch(pattern, m.c_str() + (cut == std::string::npos ? 0 : cut + 1))) continue;
    const std::string path = JoinPath(root, m);
    if (os::PathExists(path.c_str())) chosen.push_back(path);
  }
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
  for (const std::string& manifest : chosen) {
    if (!RemoveManifest(manifest)) ++manifestsLeft_;
  }
  return static_cast<int>(chosen.size());
}

bool Uninstaller::RemoveManifest(const std::string& manifest) {
  const size_t cut = manifest.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : manifest.substr(0, cut + 1);
  std::vector<std::string> folders;
  errno = 0;
  const bool read = ForEachListLine(manifest, [&](const char* line, bool tooLong) {
    if (tooLong) {
      Skipped(manifest, line, "too long");
      return;
    }
    if (LeavesFolder(line)) {
      Skipped(manifest, line, "outside the folder");
      return;
    }
    // The line's path must stay in the manifest's folder with links followed; a line that
    // names a link itself removes the link.
    if (!os::PathStaysInside(folder.c_str(), line, true)) {
      Skipped(manifest, line, "leads out of the folder");
      return;
    }
    if (IsPathSeparator(line[std::strlen(line) - 1])) {
      folders.emplace_back(line);
    } else {
      DeleteFile(folder + line);
    }
  });
  if (!read) {
    const int error = errno != 0 ? errno : EIO;
    Fail(os::ResolvePath(manifest.c_str()) + ": cannot read the install manifest, it stays: " + std::strerror(error));
    return false;
  }
  DeleteFile(manifest);
  // Innermost first: the folders were listed before what they hold.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) DeleteFolder(folder + *it);
  return true;
}

}  // namespace setup
