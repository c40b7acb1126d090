// The installer's steps. What fails is skipped without a word; what was to be installed and
// was not marks the installation incomplete, which the exit status reports.
#include "setup_tools/installer/installer.h"

#include <cstdio>
#include <cstring>

#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "platform/os/os_confine.h"
#include "platform/os/os_path.h"
#include "setup_tools/installer/menu_entries.h"

namespace setup {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// `folder` + `name`, with a "\" between them unless the folder is empty or ends in one.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + "\\" + name;
}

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

}  // namespace

int Installer::Run() {
  const InstallLocations l = ReadInstallLocations();
  if (l.installDir.empty() || l.installedFrom.empty()) return kInstallNoLocations;
  const int extracted = ExtractArchives(l.installedFrom.c_str(), l.installDir.c_str(), "*.dmp");
  MakeMenuEntries(l);
  CopyLanguageFiles(l);
  if (extracted == 1) return kInstallNoArchiveLibrary;
  return incomplete_ ? kInstallIncomplete : kInstallOk;
}

int Installer::ExtractArchives(const char* source, const char* destination, const char* pattern) {
  if (!arc::ArchiveReader(backEnd_).Available()) return 1;
  if (source == nullptr || destination == nullptr || pattern == nullptr) {
    incomplete_ = true;
    return 0;
  }
  // The scan hands out paths relative to the folder as it is given here, so it is given
  // with exactly one trailing "\".
  std::string scanFolder = source;
  while (!scanFolder.empty() && IsSeparator(scanFolder.back())) scanFolder.pop_back();
  scanFolder += "\\";
  DirList list;
  list.Scan(pattern, true, scanFolder.c_str(), true);
  bool found = false;
  if (list.First()) {
    do {
      const char* relative = list.GetFullPath();
      if (relative == nullptr) {
        incomplete_ = true;
        continue;
      }
      found = true;
      const std::string r = relative;
      const std::string archive = Join(source, r);
      const std::string destinationPath = destination + r;
      const size_t dot = destinationPath.find_last_of('.');
      const std::string manifest = destinationPath.substr(0, dot) + ".rmp";
      const size_t cut = destinationPath.find_last_of("\\/");
      if (cut == std::string::npos || cut == 0) continue;  // no destination folder
      const std::string folder = destinationPath.substr(0, cut);
      // The archive's own folder below the destination must not lead out of it either.
      const size_t relativeCut = r.find_last_of("\\/");
      if (relativeCut != std::string::npos &&
          !os::PathStaysInside(destination, r.substr(0, relativeCut).c_str(), false)) {
        incomplete_ = true;
        continue;
      }
      if (!CheckArchive(archive, folder) || !ExtractArchive(archive, folder, manifest)) incomplete_ = true;
    } while (list.Next());
  }
  if (!found) incomplete_ = true;
  return 0;
}

// A damaged archive, or one with an entry that may not be extracted, is not extracted at
// all: nothing half-extracted reaches the disk.
bool CheckArchiveEntries(arc::ArchiveReader* reader, const char* folder) {
  arc::EntryHeader entry;
  int result;
  while ((result = reader->ReadHeader(&entry)) == arc::kHeaderEntry) {
    if (!entry.Extractable() || !os::PathStaysInside(folder, entry.name.c_str(), false)) return false;
    if (reader->ProcessFile(arc::Operation::kSkip, folder) != arc::kProcessOk) return false;
  }
  return result == arc::kHeaderEnd;
}

bool Installer::CheckArchive(const std::string& source, const std::string& folder) {
  arc::ArchiveReader reader(backEnd_);
  if (reader.Open(source.c_str(), arc::OpenMode::kList) != arc::kOpenOk) return false;
  return CheckArchiveEntries(&reader, folder.c_str());
}

bool Installer::ExtractArchive(const std::string& source, const std::string& folder, const std::string& manifest) {
  arc::ArchiveReader reader(backEnd_);
  if (reader.Open(source.c_str(), arc::OpenMode::kExtract) != arc::kOpenOk) return false;
  const std::string manifestName = manifest.substr(folder.size() + 1);
  FILE* list = nullptr;
  bool ok = true;
  arc::EntryHeader entry;
  int result;
  while ((result = reader.ReadHeader(&entry)) == arc::kHeaderEntry) {
    if (reader.ProcessFile(arc::Operation::kExtract, folder.c_str()) != arc::kProcessOk) {
      ok = false;
      break;
    }
    if (list == nullptr) {
      if (os::PathStaysInside(folder.c_str(), manifestName.c_str(), false)) list = os::OpenFile(manifest.c_str(), "a+");
      if (list == nullptr) {
        ok = false;
        break;
      }
    }
    if (std::fprintf(list, entry.IsFolder() ? "%s\\\n" : "%s\n", entry.name.c_str()) < 0) ok = false;
  }
  if (ok && result != arc::kHeaderEnd) ok = false;
  if (list != nullptr && std::fclose(list) != 0) ok = false;
  return ok;
}

bool Installer::CopyFolderFiles(const char* source, const char* destination) {
  if (source == nullptr || destination == nullptr) return false;
  DirList list;
  list.Scan("*", false, source, false);
  FILE* manifest = nullptr;
  bool ok = true;
  if (list.First()) {
    do {
      const char* path = list.GetFullPath();
      if (path == nullptr) {
        ok = false;
        continue;
      }
      const std::string from = path;
      const std::string name = list.GetFileName();
      FILE* in = os::OpenFile(from.c_str(), "rb");
      if (in == nullptr) {
        ok = false;
        continue;
      }
      if (IsMediumFile(name.c_str())) {
        std::fclose(in);
        continue;
      }
      // A name the manifest cannot hold on one line, or a target that is a link leading
      // out of the destination, is not copied.
      if (HasControlCharacter(name.c_str()) || !os::PathStaysInside(destination, name.c_str(), false)) {
        std::fclose(in);
        ok = false;
        continue;
      }
      if (manifest == nullptr) {
        manifest = os::OpenFile(Join(destination, "_inst.rmp").c_str(), "a+");
        if (manifest == nullptr) {
          std::fclose(in);
          ok = false;
          break;
        }
      }
      if (std::fprintf(manifest, "%s\n", name.c_str()) < 0) ok = false;
      const std::string to = Join(destination, name);
      FILE* out = os::OpenFile(to.c_str(), "wb");
      if (out == nullptr) {
        std::fclose(in);
        ok = false;
        continue;
      }
      char piece[kCopyPiece];
      bool copied = true;
      for (;;) {
        const size_t n = std::fread(piece, 1, sizeof piece, in);
        if (n > 0 && std::fwrite(piece, 1, n, out) != n) {
          copied = false;
          break;
        }
        if (n < sizeof piece) {
          if (std::ferror(in)) copied = false;
          break;
        }
      }
      std::fclose(in);
      if (std::fclose(out) != 0) copied = false;
      if (!copied) {
        os::RemoveFile(to.c_str());
        ok = false;
      }
    } while (list.Next());
  }
  if (manifest != nullptr && std::fclose(manifest) != 0) ok = false;
  return ok;
}

void Installer::MakeMenuEntries(const InstallLocations& l) {
  // Entries that cannot be written are skipped: the game is installed without them.
  const std::string menu = MenuFolderPath(l.folder);
  if (menu.empty()) return;
  os::MakeDirectories(menu.c_str());
  const std::string icon = l.installDir + kLobbyIcon;
  if (FileExists(icon.c_str())) WriteInternetShortcut(LobbyUrl().c_str(), (menu + kLobbyEntry).c_str(), icon.c_str(), 0);
  CreateShellLink((l.installDir + kDisplaySetupProgram).c_str(), (menu + kDisplaySetupEntry).c_str(), nullptr,
                  nullptr, 0, l.installDir.c_str());
  const std::string server = l.installDir + kDedicatedServerProgram;
  if (FileExists(server.c_str())) {
    CreateShellLink(server.c_str(), (menu + kDedicatedServerEntry).c_str(), nullptr, nullptr, 0, l.installDir.c_str());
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
