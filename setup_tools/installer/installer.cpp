// The installer's steps. Each failure writes one line to standard error, "vortrek_inst: "
// and what failed (the archive, the folder or the file) and why; what was to be installed
// and was not marks the installation incomplete, which the exit status reports.
#include "setup_tools/installer/installer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "platform/os/os_confine.h"
#include "platform/os/os_path.h"
#include "platform/os/os_registry.h"
#include "setup_tools/install_record.h"
#include "setup_tools/installer/menu_entries.h"

namespace setup {
namespace {

// Files of a language folder that belong to the medium, not to the installation.
bool IsMediumFile(const char* name) {
  static const char* const kNames[] = {"00000001.tmp", "00000002.tmp", "AutoRun.exe", "AutoRun.inf"};
  for (const char* n : kNames) {
    if (AsciiCompareNoCase(name, n) == 0) return true;
  }
  return false;
}

bool HasControlCharacter(const char* name) {
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

constexpr size_t kCopyPiece = 512;

// The archive layer's last report, for the failure line of the archive it concerns.
std::string g_archiveError;
void KeepArchiveError(const char* message) { g_archiveError = message != nullptr ? message : ""; }

std::string ArchiveError() { return g_archiveError.empty() ? std::string("unknown error") : g_archiveError; }

std::string SystemError(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

// A path as the lines name it: its spelling on disk.
std::string Disk(const std::string& path) { return os::ResolvePath(path.c_str()); }

std::string Quoted(const char* name) { return std::string("\"") + name + "\""; }

}  // namespace

void Installer::Fail(const std::string& line) {
  std::fprintf(stderr, "vortrek_inst: %s\n", line.c_str());
  std::fflush(stderr);
}

int Installer::Run() {
  const InstallLocations l = ReadInstallLocations();
  for (const auto& [name, value] : {std::pair{"Install Dir", &l.installDir}, std::pair{"Installed From", &l.installedFrom}}) {
    if (value->empty()) {
      Fail(Quoted(name) + " is empty or cannot be read: key HKEY_LOCAL_MACHINE\\" + InstallKeyPath() + " in " +
           os::RegistryFilePath() + "; nothing installed");
      return kInstallNoLocations;
    }
  }
  // The install folder is this process's while it installs: names it has not made and did not
  // find are taken as missing, without reading their folder again for each one.
  os::ExclusiveTree tree(l.installDir.c_str());
  UseRecordFolder(l.installDir);
  const int extracted = ExtractArchives(l.installedFrom.c_str(), l.installDir.c_str(), "*.dmp");
  // Menu entries point at programs of a whole installation only.
  if (extracted == 0 && !incomplete_) MakeMenuEntries(l);
  CopyLanguageFiles(l);
  if (extracted == 1) return kInstallNoArchiveLibrary;
  return incomplete_ ? kInstallIncomplete : kInstallOk;
}

// The record lies in the install folder; its manifests are this installation's.
void Installer::UseRecordFolder(const std::string& folder) {
  if (!recordFolder_.empty()) return;
  recordFolder_ = folder;
  std::vector<std::string> manifests;
  ReadInstallRecord(folder, "vortrek_inst", &manifests);
  for (const std::string& m : manifests) {
    recorded_.insert(PathKey(m));
    LearnManifest(JoinPath(folder, m));
  }
}

// Every file and folder a manifest lists is the installation's own: a new installation
// may replace it.
void Installer::LearnManifest(const std::string& manifest) {
  if (!learned_.insert(PathKey(manifest)).second) return;
  const size_t cut = manifest.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : manifest.substr(0, cut + 1);
  ForEachListLine(manifest, [&](const char* line, bool tooLong) {
    if (tooLong || LeavesFolder(line)) return;
    std::string path = JoinPath(folder, line);
    while (!path.empty() && IsPathSeparator(path.back())) path.pop_back();
    own_.insert(PathKey(path));
  });
}

// The folders above `path` that are still to be made are made by this installation: they are
// its own when an archive lists them later (a folder's archive may come after its
// subfolders').
void Installer::NoteFoldersToMake(const std::string& path) {
  const size_t first = path.find_last_of("\\/");
  if (first == std::string::npos || first == 0) return;
  // Most entries share the last one's folder, which is there by then.
  if (path.compare(0, first, lastFolder_) == 0 && lastFolder_.size() == first) return;
  lastFolder_ = path.substr(0, first);
  std::string folder = path;
  for (;;) {
    const size_t cut = folder.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return;
    folder.erase(cut);
    if (folder.empty() || os::DirectoryExists(folder.c_str())) return;
    own_.insert(PathKey(folder));
  }
}

bool Installer::IsOwn(const std::string& path) const { return own_.count(PathKey(path)) != 0; }

// A file may be written where nothing stands, or over a file of this installation. Whatever
// else stands there was in the folder before (the user's) and is kept.
bool Installer::CanInstallFile(const std::string& path) {
  if (!os::PathExists(path.c_str()) || IsOwn(path)) return true;
  Fail(Disk(path) + ": kept, not replaced by the archive's copy: it was there before the installation and is in none of its manifests");
  return false;
}

// Opens a manifest for appending and puts it in the installation's record.
FILE* Installer::OpenManifest(const std::string& manifest) {
  const size_t cut = manifest.find_last_of("\\/");
  const std::string folder = manifest.substr(0, cut + 1);
  const std::string name = manifest.substr(cut + 1);
  if (!os::PathStaysInside(folder.c_str(), name.c_str(), false)) {
    Fail(Disk(manifest) + ": cannot write the install manifest: it is a link leading out of its folder");
    return nullptr;
  }
  FILE* list = os::OpenFile(manifest.c_str(), "a+");
  if (list == nullptr) {
    const int error = errno;
    Fail(Disk(manifest) + ": cannot write the install manifest: " + SystemError(error));
    return nullptr;
  }
  const std::string root = recordFolder_.empty() ? folder : recordFolder_;
  if (manifest.compare(0, root.size(), root) == 0) {
    std::string relative = manifest.substr(root.size());
    while (!relative.empty() && IsPathSeparator(relative.front())) relative.erase(0, 1);
    if (recorded_.insert(PathKey(relative)).second && !AddToInstallRecord(root, relative)) {
      const int error = errno;
      Fail(Disk(JoinPath(root, kInstallRecord)) + ": cannot write the installation's record: " + SystemError(error));
      incomplete_ = true;
    }
  }
  return list;
}

int Installer::ExtractArchives(const char* source, const char* destination, const char* pattern) {
  if (!arc::ArchiveReader(backEnd_).Available()) {
    Fail("no archive library: nothing extracted");
    return 1;
  }
  if (source == nullptr || destination == nullptr || pattern == nullptr) {
    incomplete_ = true;
    return 0;
  }
  UseRecordFolder(destination);
  os::ExclusiveTree tree(destination);
  // The scan hands out paths relative to the folder as it is given here, so it is given
  // with exactly one trailing "\".
  std::string scanFolder = source;
  while (!scanFolder.empty() && IsPathSeparator(scanFolder.back())) scanFolder.pop_back();
  scanFolder += "\\";
  std::vector<os::FileInfo> top;
  errno = 0;
  if (!os::ListDirectory(scanFolder.c_str(), &top)) {
    const int error = errno;
    Fail(Disk(source) + ": cannot read the install medium: " + SystemError(error));
    incomplete_ = true;
    return 0;
  }
  DirList list;
  list.Scan(pattern, true, scanFolder.c_str(), true);
  if (list.WasCut()) {
    Fail(Disk(source) + ": the install medium has too many folders; archives below the limit are not installed");
    incomplete_ = true;
  }
  std::vector<ArchiveJob> jobs;
  bool found = false;
  if (list.First()) {
    do {
      const char* relative = list.GetFullPath();
      if (relative == nullptr) {
        Fail(Disk(source) + ": an archive's path is too long");
        incomplete_ = true;
        continue;
      }
      found = true;
      const std::string r = relative;
      const std::string destinationPath = destination + r;
      const size_t cut = destinationPath.find_last_of("\\/");
      if (cut == std::string::npos || cut == 0) continue;  // no destination folder
      // The archive's own folder below the destination must not lead out of it either.
      const size_t relativeCut = r.find_last_of("\\/");
      if (relativeCut != std::string::npos &&
          !os::PathStaysInside(destination, r.substr(0, relativeCut).c_str(), false)) {
        Fail(Disk(JoinPath(source, r)) + ": not extracted: its folder in the install folder is a link leading out of it");
        incomplete_ = true;
        continue;
      }
      const size_t dot = destinationPath.find_last_of('.');
      jobs.push_back({JoinPath(source, r), destinationPath.substr(0, cut), destinationPath.substr(0, dot) + ".rmp"});
    } while (list.Next());
  }
  if (!found) {
    Fail(Disk(source) + ": no archive (" + pattern + ") on the install medium");
    incomplete_ = true;
  }
  // What every manifest of the installation lists is known before anything is written, as an
  // archive may now hold a file that another listed before.
  for (const ArchiveJob& job : jobs) LearnManifest(job.manifest);
  for (const ArchiveJob& job : jobs) {
    if (!CheckArchive(job) || !ExtractArchive(job)) incomplete_ = true;
  }
  return 0;
}

// A damaged archive, or one with an entry that may not be extracted, is not extracted at
// all: nothing half-extracted reaches the disk.
bool CheckArchiveEntries(arc::ArchiveReader* reader, const char* folder, std::string* why) {
  arc::EntryHeader entry;
  int result;
  auto fail = [&](const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
  };
  while ((result = reader->ReadHeader(&entry)) == arc::kHeaderEntry) {
    if (!entry.Extractable()) {
      return fail(entry.name + ": " + (entry.nameSafe ? "neither a file nor a folder" : "an unsafe name"));
    }
    if (!os::PathStaysInside(folder, entry.name.c_str(), false)) {
      return fail(entry.name + ": its path in the install folder runs through a link leading out of it");
    }
    if (reader->ProcessFile(arc::Operation::kSkip, folder) != arc::kProcessOk) return fail(ArchiveError());
  }
  if (result != arc::kHeaderEnd) return fail(ArchiveError());
  return true;
}

bool Installer::CheckArchive(const ArchiveJob& job) {
  arc::ArchiveReader reader(backEnd_);
  reader.SetErrorHook(KeepArchiveError);
  g_archiveError.clear();
  if (reader.Open(job.archive.c_str(), arc::OpenMode::kList) != arc::kOpenOk) {
    Fail(Disk(job.archive) + ": cannot open the archive: " + ArchiveError());
    return false;
  }
  std::string why;
  if (!CheckArchiveEntries(&reader, job.folder.c_str(), &why)) {
    Fail(Disk(job.archive) + ": not extracted, the archive failed its check: " + why);
    return false;
  }
  return true;
}

bool Installer::ExtractArchive(const ArchiveJob& job) {
  arc::ArchiveReader reader(backEnd_);
  reader.SetErrorHook(KeepArchiveError);
  g_archiveError.clear();
  if (reader.Open(job.archive.c_str(), arc::OpenMode::kExtract) != arc::kOpenOk) {
    Fail(Disk(job.archive) + ": cannot open the archive: " + ArchiveError());
    return false;
  }
  FILE* list = nullptr;
  bool ok = true;
  arc::EntryHeader entry;
  int result;
  while ((result = reader.ReadHeader(&entry)) == arc::kHeaderEntry) {
    const std::string target = JoinPath(job.folder, entry.name);
    NoteFoldersToMake(target);
    // A folder that stood there before stays out of the manifest, so that uninstalling
    // never removes it; a file that stood there is not replaced.
    const bool listed = entry.IsFolder() ? (!os::DirectoryExists(target.c_str()) || IsOwn(target))
                                         : CanInstallFile(target);
    const arc::Operation operation = entry.IsFolder() || listed ? arc::Operation::kExtract : arc::Operation::kSkip;
    if (reader.ProcessFile(operation, job.folder.c_str()) != arc::kProcessOk) {
      Fail(Disk(job.archive) + ": extraction stopped at " + entry.name + ": " + ArchiveError());
      ok = false;
      break;
    }
    if (!listed) continue;
    own_.insert(PathKey(target));
    if (list == nullptr && (list = OpenManifest(job.manifest)) == nullptr) {
      ok = false;
      break;
    }
    if (std::fprintf(list, entry.IsFolder() ? "%s\\\n" : "%s\n", entry.name.c_str()) < 0) ok = false;
  }
  if (ok && result != arc::kHeaderEnd) {
    Fail(Disk(job.archive) + ": extraction stopped: " + ArchiveError());
    ok = false;
  }
  if (list != nullptr && std::fclose(list) != 0) {
    const int error = errno;
    Fail(Disk(job.manifest) + ": cannot write the install manifest: " + SystemError(error));
    ok = false;
  }
  return ok;
}

// Copies one file in pieces; a copy that fails is removed.
bool Installer::CopyFile(const std::string& from, const std::string& to) {
  FILE* in = os::OpenFile(from.c_str(), "rb");
  if (in == nullptr) {
    const int error = errno;
    Fail(Disk(from) + ": cannot read the language file: " + SystemError(error));
    return false;
  }
  FILE* out = os::OpenFile(to.c_str(), "wb");
  if (out == nullptr) {
    const int error = errno;
    std::fclose(in);
    Fail(Disk(from) + ": cannot copy to " + Disk(to) + ": " + SystemError(error));
    return false;
  }
  char piece[kCopyPiece];
  int error = 0;
  for (;;) {
    const size_t n = std::fread(piece, 1, sizeof piece, in);
    if (n > 0 && std::fwrite(piece, 1, n, out) != n) {
      error = errno != 0 ? errno : EIO;
      break;
    }
    if (n < sizeof piece) {
      if (std::ferror(in)) error = errno != 0 ? errno : EIO;
      break;
    }
  }
  std::fclose(in);
  if (std::fclose(out) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) {
    os::RemoveFile(to.c_str());
    Fail(Disk(from) + ": cannot copy to " + Disk(to) + ": " + SystemError(error));
    return false;
  }
  return true;
}

bool Installer::CopyFolderFiles(const char* source, const char* destination) {
  if (source == nullptr || destination == nullptr) return false;
  UseRecordFolder(destination);
  const std::string manifestPath = JoinPath(destination, "_inst.rmp");
  LearnManifest(manifestPath);
  DirList list;
  list.Scan("*", false, source, false);
  FILE* manifest = nullptr;
  bool ok = true;
  if (list.First()) {
    do {
      const char* path = list.GetFullPath();
      if (path == nullptr) {
        Fail(Disk(source) + ": a language file's path is too long");
        ok = false;
        continue;
      }
      const std::string from = path;
      const std::string name = list.GetFileName();
      if (IsMediumFile(name.c_str())) continue;
      // A name the manifest cannot hold on one line, or a target that is a link leading
      // out of the destination, is not copied.
      if (HasControlCharacter(name.c_str()) || !os::PathStaysInside(destination, name.c_str(), false)) {
        Fail(Disk(from) + ": not copied: its name or its place in " + Disk(destination) + " is unsafe");
        ok = false;
        continue;
      }
      const std::string to = JoinPath(destination, name);
      if (!CanInstallFile(to)) continue;
      if (manifest == nullptr && (manifest = OpenManifest(manifestPath)) == nullptr) {
        ok = false;
        break;
      }
      if (std::fprintf(manifest, "%s\n", name.c_str()) < 0) ok = false;
      own_.insert(PathKey(to));
      if (!CopyFile(from, to)) ok = false;
    } while (list.Next());
  }
  if (manifest != nullptr && std::fclose(manifest) != 0) {
    const int error = errno;
    Fail(Disk(manifestPath) + ": cannot write the install manifest: " + SystemError(error));
    ok = false;
  }
  return ok;
}

void Installer::MakeMenuEntries(const InstallLocations& l) {
  // An entry that cannot be written is told and passed over: the game is installed without
  // it. Entries go only to programs that are there.
  const std::string menu = MenuFolderPath(l.folder);
  if (menu.empty()) return;
  const std::string icon = l.installDir + kLobbyIcon;
  const std::string display = l.installDir + kDisplaySetupProgram;
  const std::string server = l.installDir + kDedicatedServerProgram;
  const bool lobby = FileExists(icon.c_str());
  const bool hasDisplay = FileExists(display.c_str());
  const bool hasServer = FileExists(server.c_str());
  if (!lobby && !hasDisplay && !hasServer) return;  // no menu folder without an entry
  errno = 0;
  if (!os::MakeDirectories(menu.c_str())) {
    const int error = errno;
    Fail(Disk(menu) + ": cannot make the menu folder: " + SystemError(error));
    return;
  }
  auto written = [&](bool ok, const char* entry) {
    if (ok) return;
    const int error = errno;
    Fail(Disk(menu + entry) + ": cannot write the menu entry: " + SystemError(error));
  };
  if (lobby) written(WriteInternetShortcut(LobbyUrl().c_str(), (menu + kLobbyEntry).c_str(), icon.c_str(), 0), kLobbyEntry);
  if (hasDisplay) {
    written(CreateShellLink(display.c_str(), (menu + kDisplaySetupEntry).c_str(), nullptr, nullptr, 0,
                            l.installDir.c_str()),
            kDisplaySetupEntry);
  }
  if (hasServer) {
    written(CreateShellLink(server.c_str(), (menu + kDedicatedServerEntry).c_str(), nullptr, nullptr, 0,
                            l.installDir.c_str()),
            kDedicatedServerEntry);
  }
}

void Installer::CopyLanguageFiles(const InstallLocations& l) {
  std::string language;
  if (!ReadInstallValue("Language", &language) || language.empty()) return;
  if (language != "French" && language != "German" && language != "Italian") return;
  const std::string from = l.installedFrom + language + "\\";
  const std::string pairs[][2] = {
      {from, l.installDir},
      {from + "Options\\", l.installDir + "Options\\"},
      {from + "\\Audio\\Commentary\\Pws\\", l.installDir + "Audio\\Commentary\\Pws\\"},
      {from + "\\Audio\\Commentary\\Tv\\", l.installDir + "Audio\\Commentary\\Tv\\"},
  };
  for (const auto& pair : pairs) {
    if (!CopyFolderFiles(pair[0].c_str(), pair[1].c_str())) incomplete_ = true;
  }
}

}  // namespace setup
